// The row writers of the row decoder: one decoded row into the screen memory
// of a display mode, from a column on, clipped to the screen.
#pragma once

#include <cstdint>

#include "platform/pc/video.h"

namespace rastova {

struct RowLayout {
    const platform::ModeLayout* screen = nullptr;
    int row_length = 0;  // pixels written per row
    int screen_columns = 0;
    int screen_rows = 0;  // rows the mode's memory holds
};

// The layout that display mode code 0..55 selects for rows of width pixels.
RowLayout row_layout(int16_t mode, int16_t width, bool interlaced);

struct RowWriter {
    RowLayout layout;
    int bank = -1;  // the banked writer's current 64 KB bank; -1 not yet programmed
};

// Writes count pixels at columns left, left + 1, .. of screen row y; pixels
// outside the screen are dropped.
void write_row(platform::VideoAdapter& video, RowWriter& writer, const uint8_t* pixels, int count, int left, int y);

}  // namespace rastova
