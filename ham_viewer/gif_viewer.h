// Shows the GIF that the converter wrote: on the unchained 320x400 screen for
// a 320x400 picture, otherwise in the picture's BIOS video mode.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// Either route leaves the picture on the screen for the closing sequence.
void show_converted_gif(RunState& state, platform::Machine& machine);

// Parts of the 320x400 route, also used by its tests.
constexpr int viewer_map_entries = 1025;
using ViewerMap = std::array<int16_t, viewer_map_entries>;

// Screen column of each GIF column 0..gif_width (as far as the map reaches):
// the GIF's own columns when narrower than 320, else 319 i / gif_width to the
// nearest, halves to even.
ViewerMap viewer_column_map(int gif_width);
// Screen row of each GIF row 0..gif_height: 399 i / gif_height, cut off.
ViewerMap viewer_row_map(int gif_height);
// Copies the first screen row of every gap the row map leaves into it, from
// the row above.
void fill_row_gaps(platform::VideoAdapter& video, const ViewerMap& row_map, int gif_height);

}  // namespace rastova
