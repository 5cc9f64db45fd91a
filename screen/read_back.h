// The screen read back: pixel values out of video memory as a display mode
// lays them out, for a writer of any picture format.
#pragma once

#include <cstdint>
#include <span>

#include "platform/pc/video.h"

namespace rastova {

// The layout that the pixels of a screen in `mode` are read with: modes 1,
// 2 and 5 as the CGA 4-colour screen, a banked or unchained screen or a mode
// without a row as the planar screen of 80 bytes a line, every other mode as
// its own row.
const platform::ModeLayout& read_back_layout(int16_t mode);

// The values of pixels (x, y), (x + 1, y), ... as the layout holds them.
// Each byte of video memory they lie in is read once (once per plane); the
// planar screen is left with Read Map Select 0.
void fetch_pixels(platform::VideoAdapter& video, const platform::ModeLayout& layout, int x, int y,
                  std::span<uint8_t> values);

}  // namespace rastova
