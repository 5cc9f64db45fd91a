// Hand-made Deluxe Paint animations (FORM ANIM): frames given as palette
// indices, written as a first ILBM and deltas of the chosen operation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace test_support {

struct AnimFrame {
    std::vector<uint8_t> indices;     // width * height palette indices
    uint32_t reltime = 1;             // sixtieths of a second after the frame before
    std::vector<uint8_t> cmap;        // a colour map that takes effect from this frame, if any
    std::vector<uint32_t> deep = {};  // for more than 8 planes: each pixel's value, in place of indices
};

struct AnimPlan {
    int width = 32;
    int height = 8;
    int planes = 3;
    std::vector<uint8_t> cmap;  // of the first frame
    uint8_t operation = 5;      // 0, 5, 7, 8, 'J' or 'l' for every later frame
    bool long_items = false;    // operations 7 and 8: long data
    uint8_t interleave = 0;     // 0 (= 2) or 1
    std::vector<AnimFrame> frames;
    uint32_t camg = 0;  // a CAMG chunk in the first frame when not 0 (0x800: hold-and-modify)
};

// The bit planes of palette indices: plane p, row y, byte c at
// (p * height + y) * row_bytes + c, rows word-aligned.
std::vector<uint8_t> planes_of(const std::vector<uint8_t>& indices, int width, int height, int planes);
std::vector<uint8_t> planes_of(const std::vector<uint32_t>& values, int width, int height, int planes);

// A plain BODY of the indices: each row, every plane's row.
std::vector<uint8_t> planar_body(const std::vector<uint8_t>& indices, int width, int height, int planes);

std::vector<uint8_t> anim_file(const AnimPlan& plan);

}  // namespace test_support
