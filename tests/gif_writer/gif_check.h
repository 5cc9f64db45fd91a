// Strict reading of the GIF files the program writes, and the pictures that
// go in: hand-made ILBM files and the screens they give.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "support/gif_reader.h"
#include "support/ilbm_builder.h"
#include "support/picture_run.h"

namespace gif_test {

// The parts of a GIF87a file of one image without a local table, read by
// the format's rules. Failures are test failures.
struct GifLayout {
    int width = 0;
    int height = 0;
    uint8_t flags = 0;
    std::vector<uint8_t> colour_table;
    uint8_t image_packed = 0;
    int min_code_size = 0;
    size_t header_size = 0;  // up to and including the code size byte
};
GifLayout read_gif_layout(const std::vector<uint8_t>& file);

// giflib's reading of a file that must be valid GIF87a in every respect:
// the table as large as announced, sub-blocks, terminator and trailer with
// nothing after them, every pixel value inside the table.
std::optional<test_support::DecodedGif> expect_valid_gif(const std::vector<uint8_t>& file);

// An ILBM file with a plain BODY of the pixel values.
struct IlbmPicture {
    test_support::BitmapHeader header;
    std::optional<std::vector<uint8_t>> cmap;  // none: no CMAP chunk
    bool camg = false;
    std::vector<uint8_t> pixels;  // width x height colour numbers
};
std::vector<uint8_t> ilbm_file(const IlbmPicture& picture);

// Colour numbers below 2^planes, and a CMAP of the given colours.
std::vector<uint8_t> noise_pixels(int width, int height, int planes, uint32_t seed = 1);
std::vector<uint8_t> noise_cmap(int colours, uint32_t seed = 2);

// The picture read and shown on a scripted machine, then write_gif.
struct GifRun {
    GifRun(const std::vector<uint8_t>& ilbm, std::string_view display_word);

    test_support::PictureRun run;
    test_support::StepResult shown;
    test_support::StepResult written;
    std::vector<uint8_t> screen_pixels;  // what the screen held before the GIF
    platform::RgbImage seen;
    int beeps = 0;             // during write_gif
    std::vector<uint8_t> gif;  // empty when none was written
};

// A GIF of the run's screen: valid, of the picture's size, its pixels those
// on the screen and its colours those seen (CGA and Hercules, which show
// colours of their own, carry the file's colour map where it has one).
// Returns the decoded GIF.
std::optional<test_support::DecodedGif> expect_gif_of_the_screen(const std::vector<uint8_t>& gif, const GifRun& run);

// What a CMAP component shows after the round trip through the 6-bit DAC,
// and on the EGA.
uint8_t dac_round_trip(uint8_t value);
uint8_t ega_level(uint8_t value);

}  // namespace gif_test
