// The vertical deltas of animations: Deluxe Paint's (ANHD operations 5, 7
// and 8), each column of a plane changed by skips, runs of one value and
// literal values, top to bottom; and operation l, runs and literal words
// down the column from the word offsets of a list.
#pragma once

#include <cstdint>
#include <span>

#include "ham/planar_frame.h"

namespace dad {

// Applies a DLTA's data to the frame. What would land outside the frame
// is not written, and a count past the data ends that plane's changes:
// a damaged delta changes no byte it does not name.
void apply_vertical_delta(uint8_t operation, uint32_t bits, std::span<const uint8_t> delta, PlanarFrame& frame);

// Operation l: eight pointers to each plane's words, eight to its list of
// offsets and counts, which ends at offset 0xFFFF.
void apply_long_vertical_delta(std::span<const uint8_t> delta, PlanarFrame& frame);

}  // namespace dad
