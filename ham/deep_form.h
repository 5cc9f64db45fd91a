// FORM DEEP: pixels of consecutive components, in chunks of their own.
//   DGBL  display width and height (16 bits each), compression (16 bits: 0
//         none, 1 runs of pixels; 2 Huffman, 3 dynamic Huffman, 4 JPEG and
//         5 TVDC are not read), x and y aspect (a byte each);
//   DPEL  a 32-bit count of components, then for each its type (16 bits:
//         1 red, 2 green, 3 blue, others such as alpha give no colour) and
//         its size in bits (16 bits), the most significant bit first;
//   DLOC  the picture's own width and height, where they differ from the
//         display's, and its place on it;
//   DBOD  the pixels, row after row with no padding: as they are, or in
//         runs whose control byte n gives n + 1 pixels as they are (0..127)
//         or the next pixel 1 - n times (-127..-1); the runs go on from one
//         row to the next.
// The pixels are read into the rows of a 24-plane picture, whose colours
// then take the way of every picture of 8-bit components.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ham/picture_kind.h"
#include "ham/source_file.h"
#include "platform/dos/memory.h"

namespace dad {

struct DeepComponent {
    uint16_t type = 0;
    uint16_t bits = 0;
};

// What a DEEP's chunks before its DBOD said.
struct DeepLayout {
    bool global_seen = false;
    int display_width = 0;
    int display_height = 0;
    uint16_t compression = 0;
    std::optional<std::pair<int, int>> location_size;  // DLOC's width and height
    std::optional<std::vector<DeepComponent>> components;
    std::string components_fault;  // why the DPEL cannot be read, when it cannot
};

// Acts on a DGBL, DPEL or DLOC chunk, the file at its data; false for any other.
bool read_deep_property(SourceFile& file, std::string_view id, uint32_t length, DeepLayout& layout);

// The DBOD's pixels as the plain BODY of a 24-plane picture, and its header.
struct DeepRows {
    BitmapHeader header;
    HeldBytes body;
};

// Why the layout cannot be read, if it cannot; the picture's header if it can.
Refusable<BitmapHeader> deep_header(const DeepLayout& layout);

// The most rows a DBOD of that length can give, with file_bytes left in the file.
int64_t most_deep_rows(const DeepLayout& layout, int width, uint32_t length, int64_t file_bytes);

// The rows of a DBOD whose layout deep_header took; rows past its data are
// of pixels of 0. None when the memory cannot be had.
std::optional<DeepRows> read_deep_rows(SourceFile& file, uint32_t length, const DeepLayout& layout,
                                       const BitmapHeader& header, const platform::Memory& memory);

}  // namespace dad
