// The unchained 256-colour VGA screen: each pixel's byte lies in plane
// x mod 4 at offset bytes_per_row * y + x div 4.
#pragma once

#include <cstdint>

#include "platform/pc/video.h"

namespace rastova {

constexpr int unchained_bytes_per_row = platform::mode_layout::unchained.bytes_per_line;
constexpr int unchained_pixels_per_byte_step = platform::planar_planes;

// Mode 0x13 turned into 320x400 unchained: chain-4 and odd/even off, every
// row shown once, byte addressing; all four planes cleared.
void set_mode_320x400(platform::VideoAdapter& video);

// Pixels outside the 64 KB plane or past the row are neither written nor read
// (get gives 0).
void put_pixel_unchained(platform::VideoAdapter& video, uint16_t segment, int bytes_per_row, int x, int y,
                         uint8_t colour);
uint8_t get_pixel_unchained(platform::VideoAdapter& video, uint16_t segment, int bytes_per_row, int x, int y);

}  // namespace rastova
