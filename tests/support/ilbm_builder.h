// Hand-made IFF ILBM files, for what ppmtoilbm cannot write.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace test_support {

struct BitmapHeader {
    uint16_t width = 320;
    uint16_t height = 200;
    uint8_t planes = 4;
    uint8_t masking = 0;
    uint8_t compression = 0;
};

// The 20 bytes of a BMHD chunk's data.
std::vector<uint8_t> bmhd_data(const BitmapHeader& header);

// Identifier, 32-bit big-endian length, data and the pad byte of an odd length.
std::vector<uint8_t> iff_chunk(std::string_view identifier, const std::vector<uint8_t>& data);
// A chunk header with any length field, for damaged files.
std::vector<uint8_t> chunk_header(std::string_view identifier, uint32_t length);

// "FORM", the length of what follows, the form type and the chunks.
std::vector<uint8_t> iff_form(const std::vector<std::vector<uint8_t>>& chunks, std::string_view form_type = "ILBM");

// A plain BODY: for each row, the rows of every plane (rows[row][plane]).
std::vector<uint8_t> plain_body(const std::vector<std::vector<std::vector<uint8_t>>>& rows);

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& parts);

}  // namespace test_support
