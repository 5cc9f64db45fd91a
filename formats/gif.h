// The GIF87a format: the bytes and records that the writers and readers of
// both programs share. Numbers in a GIF are stored low byte first.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/record.h"

namespace gif {

using formats::Little16;

constexpr uint8_t image_separator = 0x2C;
constexpr uint8_t block_terminator = 0x00;
constexpr uint8_t trailer = 0x3B;
constexpr int sub_block_capacity = 255;
constexpr int bytes_per_colour = 3;

// The packed bytes of the screen and image descriptors.
constexpr uint8_t colour_table_flag = 0x80;  // a colour table follows the descriptor
constexpr uint8_t interlaced_flag = 0x40;    // image descriptor only
constexpr int colour_resolution_shift = 4;   // screen descriptor only
constexpr uint8_t table_size_field = 0x07;   // the table has 2^(field + 1) entries

constexpr int colours_of(uint8_t packed) { return 1 << ((packed & table_size_field) + 1); }

// The LZW code stream.
constexpr int smallest_min_code_size = 2;
constexpr int largest_min_code_size = 8;
constexpr int largest_code_size = 12;
constexpr int code_count = 1 << largest_code_size;  // 4,096

constexpr bool valid_min_code_size(int min_code_size) {
    return min_code_size >= smallest_min_code_size && min_code_size <= largest_min_code_size;
}

struct Header {
    std::array<char, 3> signature{'G', 'I', 'F'};
    std::array<char, 3> version{'8', '7', 'a'};
};
static_assert(sizeof(Header) == 6);

struct ScreenDescriptor {
    Little16 width;
    Little16 height;
    uint8_t packed = 0;
    uint8_t background = 0;
    uint8_t aspect = 0;
};
static_assert(sizeof(ScreenDescriptor) == 7);

struct ImageDescriptor {
    uint8_t separator = image_separator;
    Little16 left;
    Little16 top;
    Little16 width;
    Little16 height;
    uint8_t packed = 0;
};
static_assert(sizeof(ImageDescriptor) == 10);

struct ImageRegion {
    int16_t left = 0;
    int16_t top = 0;
    int16_t width = 0;
    int16_t height = 0;
    bool interlaced = false;
};

// The region's rows in the order the code stream holds them: top to bottom,
// or the four passes of an interlaced image (every 8th row from top, every
// 8th from top+4, every 4th from top+2, every 2nd from top+1).
inline std::vector<int16_t> row_order(const ImageRegion& region) {
    constexpr int passes = 4;
    constexpr int steps[passes] = {8, 8, 4, 2};
    constexpr int starts[passes] = {0, 4, 2, 1};
    std::vector<int16_t> rows;
    if (region.height <= 0) return rows;
    rows.reserve(static_cast<size_t>(region.height));
    if (!region.interlaced) {
        for (int row = 0; row < region.height; ++row) rows.push_back(static_cast<int16_t>(region.top + row));
        return rows;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (int row = starts[pass]; row < region.height; row += steps[pass])
            rows.push_back(static_cast<int16_t>(region.top + row));
    return rows;
}

}  // namespace gif
