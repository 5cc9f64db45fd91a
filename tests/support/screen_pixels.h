// Colour numbers read back from the emulated adapter, as the CPU sees video
// memory in each display mode (the planar modes through Read Map Select).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/video.h"

namespace test_support {

struct ScreenGeometry {
    int width = 0;
    int height = 0;
};

// Modes 4, 6, 9 (Hercules), 0x0D, 0x0E, 0x10, 0x12 and 0x13.
ScreenGeometry screen_geometry(int screen_mode);

// Every pixel's colour number, rows from the top. The adapter's register
// state is as it was afterwards.
std::vector<uint8_t> read_screen_pixels(platform::VideoAdapter& video, int screen_mode);

}  // namespace test_support
