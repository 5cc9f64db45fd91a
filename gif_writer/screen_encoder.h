// The GIF code stream read straight out of video memory into an open file.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace rastova {

// Failure results of encode_screen_gif.
constexpr int32_t encoder_no_memory = -1;
constexpr int32_t encoder_bad_code_size = -2;

// How a display mode keeps its pixels.
enum class PixelLayout {
    cga_4_colour,    // 2 bits a pixel, two banks, at 0xB800
    cga_2_colour,    // 1 bit a pixel, two banks, at 0xB800
    hercules,        // 1 bit a pixel, four banks, at 0xB000
    vga_256_colour,  // a byte a pixel at 0xA000
    planar,          // four bit planes at 0xA000, through Read Map Select
};

struct ScreenLayout {
    PixelLayout layout = PixelLayout::planar;
    uint16_t bytes_per_line = 0;
};

ScreenLayout screen_layout(int16_t mode);

// The values of pixels (x, y), (x + 1, y), ... as the layout holds them.
// Each byte of video memory they lie in is read once (once per plane).
void fetch_pixels(platform::VideoAdapter& video, const ScreenLayout& layout, int x, int y, std::span<uint8_t> values);

// Appends the region's code stream, the terminator and the trailer at the
// file's current position. Returns the file position after the trailer, or
// encoder_no_memory / encoder_bad_code_size (min_code_size outside 2..8)
// having written nothing.
[[nodiscard]] int32_t encode_screen_gif(platform::Machine& machine, int16_t handle, int16_t mode, int16_t min_code_size,
                                        int16_t left, int16_t top, int16_t width, int16_t height, int16_t interlaced);

}  // namespace rastova
