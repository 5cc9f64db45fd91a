// The BODY of an ILBM picture unpacked, plane row by plane row, into the
// plane buffers of the chosen display mode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// Reads picture_height rows from the picture file into the plane buffers of
// screen_mode, then closes all files.
void unpack_body(RunState& state, platform::Machine& machine);

// Copies row into buffer from the 1-based position start, as far as either
// reaches; run-time error 5 when start lies beyond the buffer's end.
void store_plane_row(std::vector<uint8_t>& buffer, int32_t start, std::span<const uint8_t> row);

// Bytes of one plane row in the BODY: the width rounded up to 16-bit words.
int16_t body_bytes_per_row(int16_t picture_width);

}  // namespace rastova
