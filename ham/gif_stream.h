// The converter's self-contained GIF87a encoder: it pulls pixels from a source
// and pushes bytes into a sink. Both are template parameters, so the per-pixel
// and per-byte calls inline into the compressor's loop.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "formats/gif.h"
#include "ham/colour_reduction.h"
#include "ham/ham_picture.h"
#include "platform/memory.h"

namespace dad {

// Encoder results.
constexpr int gif_ok = 0;
constexpr int end_of_pixels = -1;
constexpr int no_memory = -2;
constexpr int bad_bits = -3;
constexpr int write_failed = -4;

// The formatter misreads concept definitions, so they keep their hand layout.
// clang-format off
// Returns the next pixel value 0..255, end_of_pixels, or another negative failure.
template <class F>
concept NextPixel = std::invocable<const F&> && std::convertible_to<std::invoke_result_t<const F&>, int>;
// Hands out the pixels a row at a time, each 0..255; an empty row after the last.
template <class F>
concept PixelRows = requires(const F& f) {
    { f.next_row() } -> std::convertible_to<std::span<const uint8_t>>;
};
template <class F>
concept PixelSource = NextPixel<F> || PixelRows<F>;
// Writes the low 8 bits of the value; returns 0 or write_failed.
template <class F>
concept PutByte = std::invocable<const F&, int> && std::convertible_to<std::invoke_result_t<const F&, int>, int>;
// A byte sink that also takes a run of bytes in one call, with the same results.
template <class F>
concept PutBytes = PutByte<F> && std::invocable<const F&, std::span<const uint8_t>>;
// clang-format on
// No palette: the optional colour table is left out.
using Palette = std::optional<std::span<const PaletteEntry>>;

namespace lzw_detail {

// The converter takes 9-bit pixels too, beyond the GIF's 8.
constexpr int max_min_code_size = 9;
constexpr int max_code = gif::code_count - 1;

// The string table: the code of every string (its prefix code and its last
// pixel) given since the last clear. Open addressing over twice as many
// slots as there are codes, so that probe paths stay short; each slot holds
// a code (0: empty, since real codes are never below clear_code + 2) and the
// key of each code is kept by the code, so that a probe is one 16-bit load
// and a clear one 16 KB fill. The layout decides no code: the strings do.
constexpr int table_slots = 2 * gif::code_count;
constexpr uint32_t slot_mask = table_slots - 1;
struct StringTable {
    std::array<uint16_t, table_slots> slot_codes;
    std::array<uint32_t, gif::code_count> code_keys;
};
static_assert(sizeof(StringTable) == 32768);

constexpr int suffix_shift = 12;

// 256 bytes can be pending at the end; a code is placed with a 4-byte store.
constexpr size_t block_buffer_bytes = 256 + 4;
constexpr int sub_block_threshold = 254;

// The compressor's state; the pixel source and byte sink travel beside it.
struct Lzw {
    StringTable& table;
    int min_code_size = 0;
    int clear_code = 0;
    int end_code = 0;
    int next_code = 0;
    int code_size = 0;
    int code_limit = 0;
    std::array<uint8_t, block_buffer_bytes> block_buffer{};
    int bit_position = 0;
};

// Spreads the keys over the slots: the top bits of a multiplicative hash.
inline uint32_t home_slot(uint32_t key) {
    constexpr uint32_t golden_ratio_32 = 0x9E3779B1;
    constexpr int slot_bits = std::countr_zero(static_cast<unsigned>(table_slots));
    return (key * golden_ratio_32) >> (32 - slot_bits);
}

inline uint32_t string_key(int prefix, int v) {
    return static_cast<uint32_t>(prefix) | static_cast<uint32_t>(v) << suffix_shift;
}

inline void reset(Lzw& lzw) {
    lzw.code_size = lzw.min_code_size + 1;
    lzw.clear_code = 1 << lzw.min_code_size;
    lzw.end_code = lzw.clear_code + 1;
    lzw.next_code = lzw.clear_code + 2;
    lzw.code_limit = 1 << lzw.code_size;
    lzw.table.slot_codes.fill(0);
}

// A record's bytes in file order; the first failing write ends it.
template <class Record>
int put_record(const PutByte auto& put_byte, const Record& record) {
    for (uint8_t byte : formats::bytes_of(record)) {
        if (int result = put_byte(byte)) return result;
    }
    return 0;
}

template <PutByte Sink>
int write_sub_block(const Sink& put_byte, const uint8_t* bytes, int count) {
    if (int result = put_byte(count)) return result;
    if constexpr (PutBytes<Sink>) {
        return put_byte(std::span<const uint8_t>(bytes, static_cast<size_t>(count)));
    } else {
        for (int i = 0; i < count; ++i) {
            if (int result = put_byte(bytes[i])) return result;
        }
        return 0;
    }
}

// Writes the full bytes of the block buffer as one sub-block and keeps the
// partial last byte. Out of line, so that emitting a code inlines.
[[gnu::noinline]] int flush_sub_block(Lzw& lzw, const PutByte auto& put_byte) {
    const int full_bytes = lzw.bit_position / 8;
    if (int result = write_sub_block(put_byte, lzw.block_buffer.data(), full_bytes)) return result;
    lzw.block_buffer[0] = lzw.block_buffer[static_cast<size_t>(full_bytes)];
    lzw.bit_position %= 8;
    return 0;
}

inline int put_code(Lzw& lzw, const PutByte auto& put_byte, int code) {
    if (lzw.bit_position / 8 >= sub_block_threshold) [[unlikely]] {
        if (int result = flush_sub_block(lzw, put_byte)) return result;
    }
    // The bits above the position are still zero; the store overwrites the
    // bytes after it, which may hold an older sub-block's bytes.
    const auto byte_index = static_cast<unsigned>(lzw.bit_position) / 8;
    const auto bit_offset = static_cast<unsigned>(lzw.bit_position) % 8;
    uint32_t placed = lzw.block_buffer[byte_index] | static_cast<uint32_t>(code) << bit_offset;
    if constexpr (std::endian::native == std::endian::big) placed = __builtin_bswap32(placed);
    std::memcpy(lzw.block_buffer.data() + byte_index, &placed, sizeof placed);
    lzw.bit_position += lzw.code_size;
    return 0;
}

// The pending bytes, in sub-blocks of at most 255 bytes, and the terminator.
int finish_blocks(Lzw& lzw, const PutByte auto& put_byte) {
    const int pending = (lzw.bit_position + 7) / 8;
    for (int start = 0; start < pending; start += gif::sub_block_capacity) {
        const int count = std::min(gif::sub_block_capacity, pending - start);
        if (int result = write_sub_block(put_byte, lzw.block_buffer.data() + start, count)) return result;
    }
    return put_byte(gif::block_terminator);
}

int restart_table(Lzw& lzw, const PutByte auto& put_byte) {
    if (int result = put_code(lzw, put_byte, lzw.clear_code)) return result;
    reset(lzw);
    return 0;
}

// Gives the string prefix + v the next code, growing the code width or
// clearing the table when the codes run out.
int add_string(Lzw& lzw, const PutByte auto& put_byte, size_t slot, uint32_t key) {
    const int old = lzw.next_code;
    if (old <= max_code) {
        lzw.table.slot_codes[slot] = static_cast<uint16_t>(old);
        lzw.table.code_keys[static_cast<size_t>(old)] = key;
        lzw.next_code = old + 1;
    }
    if (old == lzw.code_limit) {
        if (lzw.code_size < gif::largest_code_size) {
            ++lzw.code_size;
            lzw.code_limit *= 2;
        } else {
            return restart_table(lzw, put_byte);
        }
    }
    return 0;
}

// Writes the code of the string matched so far and gives the string one
// pixel longer the next code. Out of line, so that the loop over the
// pixels keeps its values in registers: about one pixel in four ends a string.
[[gnu::noinline]] int end_string(Lzw& lzw, const PutByte auto& put_byte, int prefix, size_t slot, uint32_t key) {
    if (int result = put_code(lzw, put_byte, prefix)) return result;
    return add_string(lzw, put_byte, slot, key);
}

// Extends the string matched so far by the pixel v, or, when the table has
// no such string, ends it and starts a new one with v.
inline int extend_string(Lzw& lzw, const StringTable& table, const PutByte auto& put_byte, int& prefix, int v) {
    const uint32_t key = string_key(prefix, v);
    for (size_t slot = home_slot(key);; slot = (slot + 1) & slot_mask) {
        const unsigned code = table.slot_codes[slot];
        if (code == 0) {
            if (int result = end_string(lzw, put_byte, prefix, slot, key)) return result;
            prefix = v;
            return 0;
        }
        if (table.code_keys[static_cast<size_t>(code)] == key) {
            prefix = static_cast<int>(code);
            return 0;
        }
    }
}

// Returns the code of the last string, end_of_pixels when there were no
// pixels, or a failure (the source's or the sink's, negative either way).
template <PixelSource Source>
int compress_pixels(Lzw& lzw, const Source& pixels, const PutByte auto& put_byte) {
    // Held here: the bytes the codes are placed in might alias the member.
    const StringTable& table = lzw.table;
    int prefix = end_of_pixels;
    if constexpr (PixelRows<Source>) {
        for (std::span<const uint8_t> row = pixels.next_row(); !row.empty(); row = pixels.next_row()) {
            if (prefix == end_of_pixels) {
                prefix = row.front();
                row = row.subspan(1);
            }
            for (const uint8_t v : row) {
                if (int result = extend_string(lzw, table, put_byte, prefix, v)) return result;
            }
        }
        return prefix;
    } else {
        prefix = pixels();
        if (prefix < 0) return prefix;
        for (int v = pixels(); v != end_of_pixels; v = pixels()) {
            if (v < 0) return v;
            if (int result = extend_string(lzw, table, put_byte, prefix, v)) return result;
        }
        return prefix;
    }
}

// The image data: the codes of the pixels, end_code and the last sub-blocks.
int write_image_data(Lzw& lzw, const PixelSource auto& pixels, const PutByte auto& put_byte) {
    const int last = compress_pixels(lzw, pixels, put_byte);
    if (last < end_of_pixels) return last;
    if (last != end_of_pixels) {
        if (int result = put_code(lzw, put_byte, last)) return result;
    }
    if (int result = put_code(lzw, put_byte, lzw.end_code)) return result;
    return finish_blocks(lzw, put_byte);
}

}  // namespace lzw_detail

[[nodiscard]] int lzw_compress(int bits, const PixelSource auto& next_pixel, const PutByte auto& put_byte,
                               const platform::Memory& memory) {
    using namespace lzw_detail;
    if (bits == 1) bits = gif::smallest_min_code_size;
    if (bits < gif::smallest_min_code_size || bits > max_min_code_size) return bad_bits;
    // Unset: the reset clears every slot, and a code's key is read only
    // once the code has been given.
    auto table = memory.try_allocate_unset<StringTable>(1);
    if (!table) return no_memory;
    Lzw lzw{table->front()};
    lzw.min_code_size = bits;
    // Unchecked, as the converter always had it; the GIF file's output fails
    // every write after a failed one, and those are checked.
    (void)put_byte(lzw.min_code_size);
    reset(lzw);
    if (int result = put_code(lzw, put_byte, lzw.clear_code)) return result;
    return write_image_data(lzw, next_pixel, put_byte);
}

[[nodiscard]] int write_colour_table(const PutByte auto& put_byte, int colour_resolution, int bits, bool scale,
                                     std::span<const PaletteEntry> palette) {
    const int top_level = (1 << colour_resolution) - 1;
    auto component = [&](uint8_t v) { return scale ? v * 255 / top_level : v; };
    for (int i = 0; i < 1 << bits; ++i) {
        const PaletteEntry& entry = palette[static_cast<size_t>(i)];
        for (uint8_t v : {entry.red, entry.green, entry.blue}) {
            if (int result = put_byte(component(v))) return result;
        }
    }
    return 0;
}

[[nodiscard]] int write_screen_header(const PutByte auto& put_byte, int width, int height, int colour_resolution,
                                      int background, int bits, bool scale, Palette palette) {
    const int packed =
        palette ? gif::colour_table_flag | (colour_resolution - 1) << gif::colour_resolution_shift | ((bits - 1) & 0x0F)
                : ((colour_resolution - 1) & 7) << gif::colour_resolution_shift;
    const gif::ScreenDescriptor screen{static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                       static_cast<uint8_t>(packed), static_cast<uint8_t>(background)};
    if (int result = lzw_detail::put_record(put_byte, gif::Header{})) return result;
    if (int result = lzw_detail::put_record(put_byte, screen)) return result;
    if (palette) return write_colour_table(put_byte, colour_resolution, bits, scale, *palette);
    return 0;
}

[[nodiscard]] int write_image_descriptor(const PutByte auto& put_byte, int left, int top, int width, int height,
                                         int colour_resolution, int interlaced, int bits, bool scale, Palette palette) {
    int packed = (interlaced & 1) != 0 ? gif::interlaced_flag : 0;
    if (palette) packed |= gif::colour_table_flag | ((bits - 1) & 0x0F);
    const gif::ImageDescriptor image{gif::image_separator,          static_cast<uint16_t>(left),
                                     static_cast<uint16_t>(top),    static_cast<uint16_t>(width),
                                     static_cast<uint16_t>(height), static_cast<uint8_t>(packed)};
    if (int result = lzw_detail::put_record(put_byte, image)) return result;
    if (palette) return write_colour_table(put_byte, colour_resolution, bits, scale, *palette);
    return 0;
}

[[nodiscard]] int gif_encode(const PixelSource auto& next_pixel, const PutByte auto& put_byte, int width, int height,
                             int colour_resolution, int interlaced, int bits, bool scale,
                             std::span<const PaletteEntry> palette, const platform::Memory& memory) {
    // A colour table holds 2 to 256 entries, all taken from the palette.
    if (bits < min_bits || bits > max_bits || palette.size() < (size_t{1} << bits)) return bad_bits;
    if (int result = write_screen_header(put_byte, width, height, colour_resolution, 0, bits, scale, palette)) {
        return result;
    }
    if (int result = write_image_descriptor(put_byte, 0, 0, width, height, colour_resolution, interlaced, bits, scale,
                                            std::nullopt)) {
        return result;
    }
    if (int result = lzw_compress(bits, next_pixel, put_byte, memory)) return result;
    return put_byte(gif::trailer);
}

}  // namespace dad
