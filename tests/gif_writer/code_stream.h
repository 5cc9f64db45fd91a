// Test-side readers of a GIF code stream, written from the GIF87a format
// alone, and pictures to feed the encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif_writer/lzw_encoder.h"

namespace gif_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major
};

Picture flat_picture(int width, int height, uint8_t value);
// Deterministic noise of values below 2^bits.
Picture noise_picture(int width, int height, int bits, uint32_t seed = 1);
// Values rising along the rows, below 2^bits.
Picture gradient_picture(int width, int height, int bits);

rastova::PixelSource picture_source(const Picture& picture);

// The code stream (sub-blocks, terminator, trailer) of the whole picture.
std::vector<uint8_t> encode_picture(const Picture& picture, int min_code_size, bool interlaced = false);

// Records how the encoder hands its output over.
struct RecordingSink {
    std::vector<uint8_t> bytes;
    std::vector<size_t> write_sizes;
    std::vector<size_t> rewrite_distances;

    rastova::ByteSink sink();
};
RecordingSink encode_recorded(const Picture& picture, int min_code_size);

// Noise pictures of two rows whose stream's last sub-block begins before the
// first write of the output buffer and ends after it (minimum code size 8).
Picture split_test_picture(int width);
std::vector<int> widths_splitting_the_last_sub_block(int how_many);

// A complete GIF87a file around a code stream: a global grey table of
// 2^min_code_size entries and one image of the picture's size.
std::vector<uint8_t> wrap_in_gif(int width, int height, int min_code_size, bool interlaced,
                                 const std::vector<uint8_t>& code_stream);

// The sub-blocks of a stream that starts at its first count byte and must
// end with the terminator and the trailer, nothing after. Fails the current
// test (and returns what it got) when the stream is malformed.
struct SubBlocks {
    std::vector<int> counts;
    std::vector<uint8_t> data;
};
SubBlocks split_sub_blocks(const std::vector<uint8_t>& stream, size_t start = 0);

// Codes as a decoder reads them: width from min_code_size + 1, one more bit
// each time the decoder's next code passes 2^width (up to 12), back to the
// start at a clear code; stops after the end code.
struct Code {
    int value;
    int width;
};
std::vector<Code> read_codes(const std::vector<uint8_t>& data, int min_code_size);

}  // namespace gif_test
