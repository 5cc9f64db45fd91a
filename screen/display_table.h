// The rows of the display decision: which final mode, colours and screen
// transfer a pair of default mode and display option gets.
#pragma once

#include <cstdint>
#include <optional>

#include "base/display_option.h"

namespace rastova {

enum class PaletteStep { none, ega_setup, vga_setup };

enum class ScreenTransfer {
    hercules,        // plane 1, bit by bit
    cga_2_colour,    // plane 1, bit by bit
    cga_4_colour,    // planes 1 and 2, bit by bit
    colours_256,     // every plane, bit by bit, with the colour map's stop rule
    planar_320x200,  // block copies through the map mask
    planar_640x200,
    planar_640x350,
    planar_640x480,  // in two halves per plane
};

// What a row does to the picture before it is shown (the two 256-colour
// pictures shown in 16 colours).
enum class PictureCut { none, four_planes, four_planes_and_16_colours };

struct DisplayRow {
    int16_t mode;
    DisplayOption option;
    int16_t final_mode;
    PaletteStep palette;
    ScreenTransfer transfer;
    PictureCut cut;
};

// The option that a Default display stands for in the mode, or nullopt for
// a mode without one (none fits).
std::optional<DisplayOption> default_option_of(int16_t mode);

// The row of the pair (option already made concrete), or nullopt when the
// table holds none.
std::optional<DisplayRow> find_display_row(int16_t mode, DisplayOption option);

}  // namespace rastova
