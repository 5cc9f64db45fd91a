// GIF87a LZW compression of a rectangular region of pixels: the image data
// sub-blocks, the block terminator and the trailer.
//
// The compressor knows nothing of where the pixels live or where the bytes
// go: a PixelSource hands out rows of pixel values, a ByteSink takes the
// output. The screen and a DOS file are one such pair; a picture in memory
// and a byte vector are another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "formats/gif.h"
#include "platform/dos/memory.h"

namespace rastova {

namespace lzw {
// The output buffer is handed to the sink whenever, after a data byte, it
// holds out_buffer_write_level bytes or more; a sub-block may be split.
constexpr size_t out_buffer_size = 65280;
constexpr size_t out_buffer_write_level = 65264;
// A write can leave at most a count byte, a data byte and the two end bytes.
static_assert(out_buffer_size - out_buffer_write_level >= 4);
}  // namespace lzw

// Fills `values` with the pixels of row y from column x rightward.
using PixelSource = std::function<void(int x, int y, std::span<uint8_t> values)>;

struct ByteSink {
    // Appends bytes.
    std::function<void(std::span<const uint8_t> bytes)> write;
    // Replaces the byte that lies `distance` bytes before the end of what
    // has been appended so far (distance >= 1).
    std::function<void(size_t distance, uint8_t value)> rewrite;
};

// A sink that appends to the vector.
ByteSink memory_sink(std::vector<uint8_t>& bytes);

// The compressor's output buffer, of lzw::out_buffer_size bytes. It is
// written before it is read, so it comes unset; by default from the host,
// or as the caller obtains it. The string table is the compressor's own.
struct LzwMemory {
    platform::UnsetBlock<uint8_t> out_buffer = platform::UnsetBlock<uint8_t>(lzw::out_buffer_size);
};

// Compresses the region with the given minimum code size (2..8) and writes
// the sub-blocks, the terminator and the trailer to the sink. Pixel values
// the code size has no room for are coded as the string table keys them,
// in a stream that GIF readers may refuse. A region without pixels gives a
// code stream of the clear code and the end code alone.
void lzw_encode(int min_code_size, const gif::ImageRegion& region, const PixelSource& pixels, const ByteSink& sink,
                LzwMemory& memory);

}  // namespace rastova
