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
#include "platform/dos/memory.h"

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

// The string table: the code of every string (its prefix code and its last
// pixel) given since the last clear. Each slot holds a string's key beside
// its code, code | prefix << 12 | pixel << 24, so that one load tests and
// answers: a slot XOR the key of the string looked for is below code_count
// exactly when it holds that string, and is then its code. The slots come
// in pairs, 4,096 pairs for at most 4,090 strings; a string goes into the
// first free slot from its home pair on, and a lookup reads both slots of a
// pair, so that it looks past its home pair for about one pixel in twenty.
// An empty slot holds the key of the clear code, which is no string's
// prefix. The layout decides no code: the strings do.
constexpr int table_pairs = gif::code_count;
constexpr uint32_t pair_mask = table_pairs - 1;
using SlotPair = std::array<uint32_t, 2>;
struct StringTable {
    std::array<SlotPair, table_pairs> pairs;
};
static_assert(sizeof(StringTable) == 32768);

constexpr int prefix_shift = 12;
constexpr int pixel_shift = 24;

// A string's home pair is its prefix XOR a spread of its pixel (the top
// bits of a multiplicative hash): one XOR between a found code and the
// next load.
constexpr std::array<uint16_t, 256> pixel_spreads = [] {
    constexpr uint32_t golden_ratio_32 = 0x9E3779B1;
    constexpr int pair_bits = std::countr_zero(static_cast<unsigned>(table_pairs));
    std::array<uint16_t, 256> spreads{};
    for (uint32_t v = 0; v < spreads.size(); ++v)
        spreads[v] = static_cast<uint16_t>(v * golden_ratio_32 >> (32 - pair_bits));
    return spreads;
}();

// The codes of the strings ended wait here while the pixels are matched
// and are written at the rare events: a full buffer, a wider code, a clear.
constexpr int pending_capacity = 1024;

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
    std::array<uint16_t, pending_capacity> pending{};
    int pending_count = 0;
};

inline uint32_t empty_slot(const Lzw& lzw) { return static_cast<uint32_t>(lzw.clear_code) << prefix_shift; }

inline void reset(Lzw& lzw) {
    lzw.code_size = lzw.min_code_size + 1;
    lzw.clear_code = 1 << lzw.min_code_size;
    lzw.end_code = lzw.clear_code + 1;
    lzw.next_code = lzw.clear_code + 2;
    lzw.code_limit = 1 << lzw.code_size;
    lzw.table.pairs.fill(SlotPair{empty_slot(lzw), empty_slot(lzw)});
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

// Places the codes one after another, least significant bit first, after
// writing the full bytes as a sub-block whenever 254 of them are there
// before a code. Each code goes out with the bytes after it in one 4-byte
// store (which may overwrite an older sub-block's bytes); the byte being
// filled is kept in a register meanwhile, as it stands in the buffer.
int put_codes(Lzw& lzw, const PutByte auto& put_byte, std::span<const uint16_t> codes) {
    uint8_t* const buffer = lzw.block_buffer.data();
    const auto code_size = static_cast<unsigned>(lzw.code_size);
    auto filled = static_cast<unsigned>(lzw.bit_position) / 8;
    auto bit_offset = static_cast<unsigned>(lzw.bit_position) % 8;
    uint32_t filling = buffer[filled];
    for (const uint16_t code : codes) {
        if (filled >= sub_block_threshold) [[unlikely]] {
            lzw.bit_position = static_cast<int>(filled * 8 + bit_offset);
            if (int result = flush_sub_block(lzw, put_byte)) return result;
            filled = 0;
        }
        const uint32_t placed = (filling & 0xFF) | static_cast<uint32_t>(code) << bit_offset;
        const uint32_t stored = std::endian::native == std::endian::big ? __builtin_bswap32(placed) : placed;
        std::memcpy(buffer + filled, &stored, sizeof stored);
        bit_offset += code_size;
        filled += bit_offset / 8;
        filling = placed >> (bit_offset / 8 * 8);
        bit_offset %= 8;
    }
    lzw.bit_position = static_cast<int>(filled * 8 + bit_offset);
    return 0;
}

inline int put_code(Lzw& lzw, const PutByte auto& put_byte, int code) {
    const auto one = static_cast<uint16_t>(code);
    return put_codes(lzw, put_byte, std::span(&one, 1));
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

// Writes the codes waiting, whose strings took the codes from next_code
// on, then widens the codes or clears the table when the last of them took
// the code limit (past the largest code it took none, and the table is
// cleared at once).
int write_pending(Lzw& lzw, const PutByte auto& put_byte) {
    const int count = lzw.pending_count;
    lzw.pending_count = 0;
    if (int result = put_codes(lzw, put_byte, std::span(lzw.pending).first(static_cast<size_t>(count)))) return result;
    lzw.next_code += count;
    if (lzw.next_code <= lzw.code_limit) return 0;
    if (lzw.code_size < gif::largest_code_size) {
        ++lzw.code_size;
        lzw.code_limit *= 2;
        return 0;
    }
    return restart_table(lzw, put_byte);
}

// How many codes can wait before write_pending must run.
inline int pending_room(const Lzw& lzw) { return std::min(lzw.code_limit + 1 - lzw.next_code, pending_capacity); }

// Keeps a value from the optimiser's view of how it was made, so that the
// selects made with it stay selects: a branch on whether a pixel extends
// the string would be a coin toss on photo-like pictures.
template <class T>
inline T opaque(T value) {
    asm("" : "+r"(value));
    return value;
}

// Whether the pair holds two other strings: the string, if in the table,
// is in a later pair.
inline bool pair_taken(const SlotPair& slots, uint32_t key, uint32_t empty) {
    return opaque(static_cast<uint32_t>((slots[0] ^ key) >= gif::code_count) &
                  static_cast<uint32_t>((slots[1] ^ key) >= gif::code_count) &
                  static_cast<uint32_t>(slots[1] != empty)) != 0;
}

// The first pair after a taken one that holds the string or a free slot,
// and its slots.
inline uint32_t probe_pairs(const StringTable& table, uint32_t pair, uint32_t key, uint32_t empty, SlotPair& slots) {
    do {
        pair = (pair + 1) & pair_mask;
        slots = table.pairs[pair];
    } while (pair_taken(slots, key, empty));
    return pair;
}

// Extends the string matched so far, prefix, by each pixel of the row: to
// the longer string's code when the table has it; otherwise the string's
// code waits in pending, the longer string gets the next code and the
// pixel starts a new string. No branch decides which: the pair's slot is
// always stored (on a hit with the value it had), the count of codes
// advanced by 0 or 1 and the prefix chosen by a select. Returns 0 or a
// failure of the sink.
int match_pixels(Lzw& lzw, std::span<const uint8_t> row, uint32_t& prefix, const PutByte auto& put_byte) {
    // Held here: the slots stored might alias the members.
    StringTable& table = lzw.table;
    uint16_t* const pending = lzw.pending.data();
    const uint32_t empty = empty_slot(lzw);
    uint32_t string = prefix;
    uint32_t count = static_cast<uint32_t>(lzw.pending_count);
    uint32_t room = static_cast<uint32_t>(pending_room(lzw));
    uint32_t first_code = static_cast<uint32_t>(lzw.next_code);
    for (const uint8_t v : row) {
        const uint32_t key = string << prefix_shift | static_cast<uint32_t>(v) << pixel_shift;
        uint32_t pair = string ^ pixel_spreads[v];
        SlotPair slots = table.pairs[pair];
        if (pair_taken(slots, key, empty)) [[unlikely]]
            pair = probe_pairs(table, pair, key, empty, slots);
        const uint32_t first = slots[0] ^ key;
        const uint32_t second = slots[1] ^ key;
        const uint32_t missed =
            opaque(static_cast<uint32_t>(first >= gif::code_count) & static_cast<uint32_t>(second >= gif::code_count));
        // The slot that holds the string or gets it: the first unless
        // another string has it.
        const uint32_t lane =
            static_cast<uint32_t>(slots[0] != empty) & static_cast<uint32_t>(first >= gif::code_count);
        const uint32_t old = lane != 0 ? slots[1] : slots[0];
        table.pairs[pair][lane] = old ^ ((old ^ (key | (first_code + count))) & (0u - missed));
        pending[count] = static_cast<uint16_t>(string);
        count += missed;
        const uint32_t restart = opaque(static_cast<uint32_t>(v));
        const uint32_t in_second = second < gif::code_count ? second : restart;
        string = first < gif::code_count ? first : in_second;
        if (count >= room) [[unlikely]] {
            lzw.pending_count = static_cast<int>(count);
            if (int result = write_pending(lzw, put_byte)) return result;
            count = 0;
            room = static_cast<uint32_t>(pending_room(lzw));
            first_code = static_cast<uint32_t>(lzw.next_code);
        }
    }
    prefix = string;
    lzw.pending_count = static_cast<int>(count);
    return 0;
}

// A source of single pixels is matched in runs of this many.
constexpr size_t gathered_pixels = 256;

// Returns the code of the last string, end_of_pixels when there were no
// pixels, or a failure (the source's or the sink's, negative either way).
// The codes waiting are written before a failure of the source is passed
// on, so that the sink gets what it got when each code was written at once.
template <PixelSource Source>
int compress_pixels(Lzw& lzw, const Source& pixels, const PutByte auto& put_byte) {
    uint32_t prefix = 0;
    bool started = false;
    auto match = [&](std::span<const uint8_t> row) {
        if (!started && !row.empty()) {
            prefix = row.front();
            row = row.subspan(1);
            started = true;
        }
        return match_pixels(lzw, row, prefix, put_byte);
    };
    if constexpr (PixelRows<Source>) {
        for (std::span<const uint8_t> row = pixels.next_row(); !row.empty(); row = pixels.next_row()) {
            if (int result = match(row)) return result;
        }
    } else {
        std::array<uint8_t, gathered_pixels> run;
        for (;;) {
            size_t gathered = 0;
            int v = 0;
            while (gathered < run.size() && (v = pixels()) >= 0) run[gathered++] = static_cast<uint8_t>(v);
            if (int result = match(std::span<const uint8_t>(run.data(), gathered))) return result;
            if (v == end_of_pixels) break;
            if (v < 0) {
                if (int result = write_pending(lzw, put_byte)) return result;
                return v;
            }
        }
    }
    if (int result = write_pending(lzw, put_byte)) return result;
    return started ? static_cast<int>(prefix) : end_of_pixels;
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
    // Pixels are bytes, and a string's key keeps eight bits of its pixel:
    // 9-bit pixels would be coded as their low bytes, in a stream that GIF
    // readers refuse anyway. They are refused before anything is written.
    if (!gif::valid_min_code_size(bits)) return bad_bits;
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
