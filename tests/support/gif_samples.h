// GIFs made for the viewer's tests by tools other than ours (giflib's
// encoder, gifsicle, PIL), and the means to take their image data apart and
// put code streams of our own choosing into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewer_test {

struct Picture {
    int width = 0;
    int height = 0;
    int colours = 2;              // a power of two, 2..256
    std::vector<uint8_t> pixels;  // rows top to bottom
};

// Pictures whose pixel values exercise the coder: noise (few repeats, many
// table resets), gradients and a single colour (long runs).
Picture noise_picture(int width, int height, int colours, unsigned seed);
Picture gradient_picture(int width, int height, int colours);
Picture solid_picture(int width, int height, int colours, uint8_t value);

// giflib's encoder (EGifPutLine); interlaced GIFs get their rows in the
// interlaced order, as the format asks of the writer. Colour i of the table
// is (4 (i mod 64), 64 (i div 64), i): no two alike in the DAC's 6 bits. The
// local table, when asked for, repeats the global one.
std::vector<uint8_t> giflib_gif(const Picture& picture, bool interlaced, bool local_table = false);
uint8_t sample_colour(int index, int component);
// gifsicle rewrites a GIF (for instance with {"--interlace"}).
std::vector<uint8_t> gifsicle_gif(const std::vector<uint8_t>& gif, const std::vector<std::string>& options);
// PIL writes the picture; empty when PIL is not installed.
std::vector<uint8_t> pil_gif(const Picture& picture, bool interlaced);

// Where the first image's data stands in a GIF file.
struct ImageData {
    size_t descriptor = 0;  // offset of the "," separator
    int min_code_size = 0;
    size_t first_block = 0;            // offset of the first sub-block's count byte
    size_t terminator = 0;             // offset of the block terminator
    std::vector<uint8_t> code_stream;  // the sub-blocks' data, joined
};
ImageData find_image_data(const std::vector<uint8_t>& gif);

// The same GIF with its code stream cut into sub-blocks of the given sizes
// (the last size repeats), followed by the terminator and whatever the file
// had after its own terminator.
std::vector<uint8_t> reblocked(const std::vector<uint8_t>& gif, const std::vector<int>& block_sizes);
// The GIF with its image data replaced by the stream (in sub-blocks of 255).
std::vector<uint8_t> with_code_stream(const std::vector<uint8_t>& gif, const std::vector<uint8_t>& stream);

// Codes packed least significant bit first, each of its own width.
struct Code {
    int value;
    int width;
};
std::vector<uint8_t> pack_codes(const std::vector<Code>& codes);

// The codes of a string table however it is kept, worked out with a
// std::map: the clear code, each string's code as it ends with the width it
// goes out with (one more bit after the step in which code 2^width was
// given), a clear once code 4,095 has been given, then the last string and
// the end code.
std::vector<Code> string_table_codes(const std::vector<uint8_t>& pixels, int min_code_size);

// An LZW coder that never clears its table: once 4,096 codes are in use it
// goes on with 12-bit codes and makes no more entries.
std::vector<uint8_t> lzw_without_clearing(const std::vector<uint8_t>& pixels, int min_code_size);

}  // namespace viewer_test
