// The adapter's picture drawn for a terminal by libchafa: sixel, kitty or
// iTerm2 pictures at full resolution where the terminal has them, 24-bit
// colour symbols elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video.h"

namespace platform {

enum class DisplayKind { none, symbols, sixel, kitty, iterm2 };

// The word of a display kind as a setting names it ("none", "symbols",
// "sixel", "kitty", "iterm2"), and back.
std::optional<DisplayKind> display_kind_named(std::string_view word);

// What the terminal that the environment describes shows best. A terminal
// that cannot place the cursor ("dumb", or none named) gets none.
DisplayKind best_display(char** environment);

struct CellArea {
    int columns = 0;
    int rows = 0;
};

struct CellSize {  // pixels of one character cell
    int width = 0;
    int height = 0;
};

// The largest area of the given shape (width to height) that fits, measured
// in cells of the given size; at least one cell each way.
CellArea fit_shape(CellArea room, CellSize cell, int shape_width, int shape_height);

// The picture stretched over the area: for symbols one text per cell row,
// for the pixel kinds one block of escape sequences drawn at the cursor.
std::vector<std::string> draw_picture(const RgbImage& image, DisplayKind kind, CellArea area, CellSize cell);

}  // namespace platform
