// The adapter's picture drawn for a terminal: sixel, kitty or iTerm2
// pictures at full resolution where the terminal has them, 24-bit colour
// symbols elsewhere. The drawing itself is the display module's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/diagnostics.h"
#include "platform/pc/video.h"

namespace platform {

enum class DisplayKind { none, symbols, sixel, kitty, iterm2 };

// The word of a display kind as a setting names it ("none", "symbols",
// "sixel", "kitty", "iterm2"), and back.
std::optional<DisplayKind> display_kind_named(std::string_view word);

// Whether the terminal that the environment names can place the cursor
// (not "dumb", and one is named): what any picture needs.
bool terminal_can_draw(char** environment);

// What the terminal that the environment describes shows best: none for one
// that cannot draw, or when the display module cannot be loaded.
DisplayKind best_display(char** environment, Diagnostics& diagnostics);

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
// for the pixel kinds one block of escape sequences drawn at the cursor;
// nothing when the display module cannot be loaded.
std::vector<std::string> draw_picture(const RgbImage& image, DisplayKind kind, CellArea area, CellSize cell,
                                      Diagnostics& diagnostics);

}  // namespace platform
