// The plane buffers: one zero-filled buffer per plane with the byte layout of
// one plane of the chosen video mode (bit 7 of a byte is the leftmost pixel).
#pragma once

#include <cstdint>
#include <vector>

namespace rastova {

struct PlaneBuffers {
    int row_length = 0;                              // bytes per buffer row
    std::vector<std::vector<uint8_t>> planes;        // index 0 is plane 1
    std::vector<std::vector<uint8_t>> lower_halves;  // 640x480 only: rows 241 to 480
};

}  // namespace rastova
