// The converter's self-contained GIF87a encoder: it pulls pixels from a source
// and pushes bytes into a sink. Both are template parameters, so the per-pixel
// and per-byte calls inline into the coder's loop.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/gif.h"
#include "formats/lzw.h"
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

// A record's bytes in file order; the first failing write ends it.
template <class Record>
int put_record(const PutByte auto& put_byte, const Record& record) {
    for (uint8_t byte : formats::bytes_of(record)) {
        if (int result = put_byte(byte)) return result;
    }
    return 0;
}

namespace lzw_detail {

// Whole bytes cut into a sub-block before the next code once this many wait.
constexpr int sub_block_cut = 254;
// 255 whole bytes and the last one's low bits can wait at the end.
constexpr size_t block_buffer_bytes = gif::sub_block_capacity + 1;

// A source of single pixels is coded in runs of this many.
constexpr size_t gathered_pixels = 256;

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

// The converter's emitter: the whole bytes of the codes wait in a block
// and are cut into a sub-block before a code once 254 or more wait, so
// that every sub-block before the last holds 254 or 255 bytes; the bytes
// left at the end go out in sub-blocks of at most 255. The first failing
// write ends the writing, and is kept.
template <PutByte Sink>
struct CutSubBlocks {
    explicit CutSubBlocks(const Sink& sink) : sink(sink) {}

    const Sink& sink;
    std::array<uint8_t, block_buffer_bytes> block;
    int waiting = 0;  // whole bytes in the block
    int failure = 0;

    void start_code() {
        if (waiting >= sub_block_cut) [[unlikely]]
            cut_sub_block();
    }
    void put_byte(uint8_t byte) { block[static_cast<size_t>(waiting++)] = byte; }
    // After a failure the blocks go nowhere.
    [[gnu::noinline]] void cut_sub_block() {
        if (failure == 0) failure = write_sub_block(sink, block.data(), waiting);
        waiting = 0;
    }
    // The bytes waiting in sub-blocks of at most 255, and the terminator.
    int finish() {
        if (failure != 0) return failure;
        for (int start = 0; start < waiting; start += gif::sub_block_capacity) {
            const int count = std::min(gif::sub_block_capacity, waiting - start);
            if (int result = write_sub_block(sink, block.data() + start, count)) return result;
        }
        return sink(gif::block_terminator);
    }
};

// Codes the pixels; returns 0, or the first failure of the sink or of the
// source (negative either way).
template <PixelSource Source, PutByte Sink>
int code_pixels(gif::lzw::Coder<CutSubBlocks<Sink>>& coder, const CutSubBlocks<Sink>& emitter, const Source& pixels) {
    if constexpr (PixelRows<Source>) {
        for (std::span<const uint8_t> row = pixels.next_row(); !row.empty(); row = pixels.next_row()) {
            coder.add(row);
            if (emitter.failure != 0) return emitter.failure;
        }
        return 0;
    } else {
        std::array<uint8_t, gathered_pixels> run;
        for (int v = 0; v != end_of_pixels;) {
            size_t gathered = 0;
            while (gathered < run.size() && (v = pixels()) >= 0) run[gathered++] = static_cast<uint8_t>(v);
            coder.add(std::span<const uint8_t>(run.data(), gathered));
            if (emitter.failure != 0) return emitter.failure;
            if (v < end_of_pixels) return v;
        }
        return 0;
    }
}

}  // namespace lzw_detail

template <PutByte Sink>
[[nodiscard]] int lzw_compress(int bits, const PixelSource auto& next_pixel, const Sink& put_byte,
                               const platform::Memory& memory) {
    using namespace lzw_detail;
    if (bits == 1) bits = gif::smallest_min_code_size;
    // Pixels are bytes, and a string's key keeps eight bits of its pixel:
    // 9-bit pixels would be coded as their low bytes, in a stream that GIF
    // readers refuse anyway. They are refused before anything is written.
    if (!gif::valid_min_code_size(bits)) return bad_bits;
    // Unset: the coder clears the table before its first look.
    auto table = memory.try_allocate_unset<gif::lzw::StringTable>(1);
    if (!table) return no_memory;
    // Unchecked, as the converter always had it; the GIF file's output fails
    // every write after a failed one, and those are checked.
    (void)put_byte(bits);
    CutSubBlocks<Sink> emitter(put_byte);
    gif::lzw::Coder coder(table->front(), emitter, bits);
    if (int result = code_pixels(coder, emitter, next_pixel)) return result;
    coder.finish();
    return emitter.finish();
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
    if (int result = put_record(put_byte, gif::Header{})) return result;
    if (int result = put_record(put_byte, screen)) return result;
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
    if (int result = put_record(put_byte, image)) return result;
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
