// The converter's self-contained GIF87a encoder: it pulls pixels from a source
// and pushes bytes into a sink. Both are template parameters, so the per-pixel
// and per-byte calls inline into the compressor's loop.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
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
// Writes the low 8 bits of the value; returns 0 or write_failed.
template <class F>
concept PutByte = std::invocable<const F&, int> && std::convertible_to<std::invoke_result_t<const F&, int>, int>;
// clang-format on
// No palette: the optional colour table is left out.
using Palette = std::optional<std::span<const PaletteEntry>>;

namespace lzw_detail {

// The converter takes 9-bit pixels too, beyond the GIF's 8.
constexpr int max_min_code_size = 9;
constexpr int max_code = gif::code_count - 1;

// One slot of the hash table: the string's key (its prefix code, below 4,096,
// and its last pixel: 20 bits in 3 bytes, low byte first), then its code;
// code 0 marks an empty slot (real codes are never below clear_code + 2).
struct HashSlot {
    std::array<uint8_t, 3> key_bytes;
    formats::Little16 code;

    uint32_t key() const { return static_cast<uint32_t>(key_bytes[0] | key_bytes[1] << 8 | key_bytes[2] << 16); }
    void fill(uint32_t key, int made) {
        key_bytes = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key >> 16)};
        code = static_cast<uint16_t>(made);
    }
};
static_assert(sizeof(HashSlot) == 5);

constexpr int hash_slots = 5003;
constexpr int suffix_shift = 12;
// Distinct slots on one probe path; below it a step never exceeds the table.
constexpr int reachable_slots = (hash_slots + 1) / 2;

constexpr size_t block_buffer_bytes = 256;
constexpr int sub_block_threshold = 254;

// The compressor's state; the pixel source and byte sink travel beside it.
struct Lzw {
    std::vector<HashSlot>& table;
    int min_code_size = 0;
    int clear_code = 0;
    int end_code = 0;
    int next_code = 0;
    int code_size = 0;
    int code_limit = 0;
    std::array<uint8_t, block_buffer_bytes> block_buffer{};
    int bit_position = 0;
};

// Spreads the keys over the slots: a multiplicative hash scaled to the
// slot count, which leaves far fewer keys on one probe path than the
// pixel and prefix folded together. The layout decides no code.
inline int home_slot(uint32_t key) {
    constexpr uint32_t golden_ratio_32 = 0x9E3779B1;
    return static_cast<int>((static_cast<uint64_t>(key * golden_ratio_32) * hash_slots) >> 32);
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
    for (HashSlot& slot : lzw.table) slot.code = 0;
}

// A record's bytes in file order; the first failing write ends it.
template <class Record>
int put_record(const PutByte auto& put_byte, const Record& record) {
    for (uint8_t byte : formats::bytes_of(record)) {
        if (int result = put_byte(byte)) return result;
    }
    return 0;
}

int write_sub_block(const PutByte auto& put_byte, const uint8_t* bytes, int count) {
    if (int result = put_byte(count)) return result;
    for (int i = 0; i < count; ++i) {
        if (int result = put_byte(bytes[i])) return result;
    }
    return 0;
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
    const int byte_index = lzw.bit_position / 8;
    const int bit_offset = lzw.bit_position % 8;
    const uint32_t placed = static_cast<uint32_t>(code) << bit_offset;
    lzw.block_buffer[byte_index] |= static_cast<uint8_t>(placed);
    lzw.block_buffer[byte_index + 1] = static_cast<uint8_t>(placed >> 8);
    lzw.block_buffer[byte_index + 2] = static_cast<uint8_t>(placed >> 16);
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
int add_string(Lzw& lzw, const PutByte auto& put_byte, int h, int prefix, int v) {
    const int old = lzw.next_code;
    if (old <= max_code) {
        lzw.table[static_cast<size_t>(h)].fill(string_key(prefix, v), old);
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

int compress_pixels(Lzw& lzw, const NextPixel auto& next_pixel, const PutByte auto& put_byte) {
    int prefix = next_pixel();
    if (prefix < end_of_pixels) return prefix;
    if (prefix != end_of_pixels) {
        for (;;) {
            const int v = next_pixel();
            if (v == end_of_pixels) break;
            if (v < 0) return v;
            const uint32_t key = string_key(prefix, v);
            int h = home_slot(key);
            int step = 1;
            for (int probes = 0;; ++probes) {
                const HashSlot& slot = lzw.table[static_cast<size_t>(h)];
                const int code = slot.code.value();
                if (code == 0) {
                    if (int result = put_code(lzw, put_byte, prefix)) return result;
                    if (int result = add_string(lzw, put_byte, h, prefix, v)) return result;
                    prefix = v;
                    break;
                }
                if (slot.key() == key) {
                    prefix = code;
                    break;
                }
                // The square probes reach only (5003 + 1) / 2 slots: when all
                // of them are taken the table starts again instead of probing forever.
                if (probes == reachable_slots) {
                    if (int result = put_code(lzw, put_byte, prefix)) return result;
                    if (int result = restart_table(lzw, put_byte)) return result;
                    prefix = v;
                    break;
                }
                h += step;
                step += 2;
                if (h >= hash_slots) h -= hash_slots;
            }
        }
        if (int result = put_code(lzw, put_byte, prefix)) return result;
    }
    if (int result = put_code(lzw, put_byte, lzw.end_code)) return result;
    return finish_blocks(lzw, put_byte);
}

}  // namespace lzw_detail

[[nodiscard]] int lzw_compress(int bits, const NextPixel auto& next_pixel, const PutByte auto& put_byte,
                               const platform::Memory& memory) {
    using namespace lzw_detail;
    if (bits == 1) bits = gif::smallest_min_code_size;
    if (bits < gif::smallest_min_code_size || bits > max_min_code_size) return bad_bits;
    auto table = memory.try_allocate<HashSlot>(hash_slots);
    if (!table) return no_memory;
    Lzw lzw{*table};
    lzw.min_code_size = bits;
    // Unchecked, as the converter always had it; the GIF file's output fails
    // every write after a failed one, and those are checked.
    (void)put_byte(lzw.min_code_size);
    reset(lzw);
    if (int result = put_code(lzw, put_byte, lzw.clear_code)) return result;
    return compress_pixels(lzw, next_pixel, put_byte);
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

[[nodiscard]] int gif_encode(const NextPixel auto& next_pixel, const PutByte auto& put_byte, int width, int height,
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
