// The GIF code stream read straight out of video memory into an open file.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace rastova {

// Failure results of encode_screen_gif.
constexpr int32_t encoder_no_memory = -1;
constexpr int32_t encoder_bad_code_size = -2;

// Appends the region's code stream, the terminator and the trailer at the
// file's current position. Returns the file position after the trailer, or
// encoder_no_memory / encoder_bad_code_size (min_code_size outside 2..8)
// having written nothing.
[[nodiscard]] int32_t encode_screen_gif(platform::Machine& machine, int16_t handle, int16_t mode, int16_t min_code_size,
                                        int16_t left, int16_t top, int16_t width, int16_t height, int16_t interlaced);

}  // namespace rastova
