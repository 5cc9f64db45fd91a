// BODY reading: the rows of a picture, plain or ByteRun1, planar or chunky,
// each unpacked once into plain rows of pixel values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ham/picture_kind.h"
#include "ham/source_file.h"

namespace dad {

// The bytes the BODY chunk claims are left, and whether the file itself ran out.
struct BodyStream {
    SourceFile& file;
    int32_t remaining;
    bool file_ended = false;
};

// One unpacked row: channel c holds the byte of channel c of pixel x at
// c * stride + x (channel 0 alone for 1 to 8 planes; red, green and blue for
// true colour).
struct RowValues {
    size_t stride = 0;
    std::vector<uint8_t> bytes;

    std::span<const uint8_t> channel(int c) const { return std::span(bytes).subspan(c * stride, stride); }
};

struct BodyRows {
    BodyRows(SourceFile& file, uint32_t body_length, const BitmapHeader& header, const PictureKind& kind);

    BodyStream body;
    BitmapHeader header;
    PictureKind kind;
    size_t row_bytes;                 // of one plane row
    std::vector<uint8_t> plane_rows;  // the last row of each plane, mask plane included
    RowValues values;
    // Run-length records: the colour of the last and the pixels it has left.
    std::array<uint8_t, 3> record_colour{};
    uint32_t record_pixels_left = 0;
};

// Word-aligned bytes of one plane row.
size_t plane_row_bytes(int width);

// The most whole rows that read_next_row can take from a BODY of that
// length whose data starts with file_bytes left in the file: exactly that
// many for plain rows, and for ByteRun1 those of the densest packing there
// is. A picture that claims more cannot be there, however big it says it is.
[[nodiscard]] int64_t most_rows_held(const BitmapHeader& header, const PictureKind& kind, uint32_t body_length,
                                     int64_t file_bytes);

// Reads the next row into rows.values; false when the BODY or the file ends
// before the row is whole (what it held is then cleared).
[[nodiscard]] bool read_next_row(BodyRows& rows);

// Bits 0 .. plane_count - 1 (1 to 8 planes) of the pixel values of a row, from
// the rows of those planes one after another (leftmost pixel in the most
// significant bit); values takes 8 pixels per plane row byte.
void combine_planes(std::span<const uint8_t> plane_rows, int plane_count, std::span<uint8_t> values);

// Plane p gives bit p of the pixel values of a plane row (leftmost pixel in
// the most significant bit); values holds 8 pixels per plane row byte.
void gather_plane_bits(std::span<const uint8_t> plane_row, int plane, std::span<uint8_t> values);

}  // namespace dad
