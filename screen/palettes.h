// The colours of the display: EGA palette registers from the colour map, or
// DAC registers from it (optionally turned into grey shades).
#pragma once

#include <cstdint>

#include "base/run_state.h"
#include "platform/pc/video.h"

namespace rastova {

// EGA colour code (bits r g b R G B, 5 down to 0) and 8-bit level of one
// colour component, as the EGA can show it.
struct EgaComponent {
    uint8_t level;     // 0, 85, 170 or 255
    uint8_t red_bits;  // the component's bits when it is red; green and blue are these shifted right
};
EgaComponent ega_component(uint8_t value);
uint8_t ega_colour_code(uint8_t red, uint8_t green, uint8_t blue);
// The 8-bit level of red (component 0), green (1) or blue (2) that a code shows.
uint8_t ega_code_level(uint8_t code, int component);

// A CMAP component (0..255) as a DAC intensity (0..63), rounded.
uint8_t dac_intensity(uint8_t value);

// Programs the palette for the planar modes, right after the final mode is
// set: the VGA route (palette made an identity, DAC from the colour map) for
// V, VG, V2 and grey shades, the EGA route (palette registers from the
// colour map) otherwise.
void setup_ega_palette(RunState& state, platform::VideoAdapter& video);

// DAC registers from the colour map, greyed when asked; the registers are
// read back into dac_table.
void setup_vga_palette(RunState& state, platform::VideoAdapter& video);

// Register 255 to 62, 62, 62, then registers 0 to 253 into grey by the BIOS's
// weighted sum.
void grey_dac_registers(platform::VideoAdapter& video);

}  // namespace rastova
