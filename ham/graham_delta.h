// Eric Graham's animation delta (ANHD operation J): blocks of bytes for
// every plane at once, each block a column one byte wide or a rectangle,
// set or exclusive-ored into the frame at the byte offsets of its groups.
#pragma once

#include <cstdint>
#include <span>

#include "ham/planar_frame.h"

namespace dad {

// Applies a DLTA of operation J to the frame. Bytes that would land
// outside the frame are not written, and data that ends midway ends the
// delta there.
void apply_graham_delta(std::span<const uint8_t> delta, PlanarFrame& frame);

}  // namespace dad
