// The GIF that stands where a run is to write one: a 1x1 blue picture made by
// Pillow, whose colours greying would change.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzz {

inline const std::vector<uint8_t> older_gif_bytes{71,  73, 70, 56, 55, 97, 1, 0, 1, 0, 129, 0, 0, 0, 0,
                                                  255, 0,  0,  0,  0,  0,  0, 0, 0, 0, 44,  0, 0, 0, 0,
                                                  1,   0,  1,  0,  0,  8,  4, 0, 1, 4, 4,   0, 59};

}  // namespace fuzz
