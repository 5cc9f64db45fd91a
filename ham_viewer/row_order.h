// The order in which the rows of an image region are visited: top to bottom,
// or the four passes of a GIF interlaced image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rastova {

// The passes follow the step table 8, 8, 4, 2; each pass after the first
// starts half its own step below the top row.
constexpr int interlace_passes = 4;
constexpr std::array<int, interlace_passes> interlace_step{8, 8, 4, 2};
constexpr std::array<int, interlace_passes> interlace_pass_start{0, 4, 2, 1};

// The height rows from top in visiting order. Interlaced: every 8th row from
// top, every 8th from top + 4, every 4th from top + 2, every 2nd from top + 1.
std::vector<int16_t> row_order(int16_t top, int16_t height, bool interlaced);

}  // namespace rastova
