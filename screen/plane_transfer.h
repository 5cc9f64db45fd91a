// The plane buffers moved into video memory: whole planes through the map
// mask in the planar modes, pixel by pixel in the CGA, Hercules and
// 256-colour modes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/run_state.h"
#include "platform/pc/video.h"
#include "screen/display_table.h"

namespace rastova {

// Sequencer Map Mask: which planes a write to video memory reaches.
void set_map_mask(platform::VideoAdapter& video, uint8_t mask);

// Switches a Hercules card to its 720x348 graphics page 0 and clears it.
void hercules_graphics_on(platform::VideoAdapter& video);

// A plane buffer (row by row, bit 7 the leftmost pixel) and the bit value
// its set bits add to a pixel.
struct PlaneBits {
    const std::vector<uint8_t>& buffer;
    int16_t bit_value;
};

// Each ORs every plane's bit value into the pixels whose bit is set in that
// plane, as one call per plane in the order given would.
void transfer_plane_hercules(platform::VideoAdapter& video, std::span<const PlaneBits> planes);
void transfer_plane_cga4(platform::VideoAdapter& video, std::span<const PlaneBits> planes);
void transfer_plane_cga2(platform::VideoAdapter& video, std::span<const PlaneBits> planes);
void transfer_plane_vga256(platform::VideoAdapter& video, std::span<const PlaneBits> planes);

// Moves the picture's planes to the screen of the final mode, as the row's
// transfer says. The mode has just been set, so every pixel is 0: the bit
// transfers write the screen without reading it first.
void transfer_planes(RunState& state, platform::VideoAdapter& video, ScreenTransfer transfer);

}  // namespace rastova
