// The IFF ILBM format: chunk identifiers and the bitmap header, as the
// readers of both programs take them. Numbers in IFF are stored high byte
// first.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/record.h"

namespace iff {

using formats::Big16;

constexpr size_t identifier_size = 4;
constexpr std::string_view form_id = "FORM";
constexpr std::string_view ilbm_id = "ILBM";
// Deluxe Paint's chunky form: one byte per pixel instead of planes.
constexpr std::string_view pbm_id = "PBM ";
// Run-length records of one colour each: 24-bit and 12-bit, with the
// planes their bitmap headers give and the compression of their records.
constexpr std::string_view rgb8_id = "RGB8";
constexpr std::string_view rgbn_id = "RGBN";
constexpr int rgb8_planes = 25;
constexpr int rgbn_planes = 13;
constexpr uint8_t record_compression = 4;
// Planes whole, one after another, in an ABIT chunk: no ByteRun1.
constexpr std::string_view acbm_id = "ACBM";
constexpr std::string_view abit_id = "ABIT";
// Pixels of consecutive components: their global sizes, the components,
// the picture's place and its pixels.
constexpr std::string_view deep_id = "DEEP";
constexpr std::string_view deep_global_id = "DGBL";
constexpr std::string_view deep_elements_id = "DPEL";
constexpr std::string_view deep_location_id = "DLOC";
constexpr std::string_view deep_body_id = "DBOD";
constexpr std::string_view bitmap_header_id = "BMHD";
constexpr std::string_view colour_map_id = "CMAP";
// A colour map of cyan, magenta, yellow and black, 4 bytes an entry.
constexpr std::string_view cmyk_map_id = "CMYK";
constexpr std::string_view amiga_mode_id = "CAMG";
constexpr std::string_view body_id = "BODY";
// Palettes that change from line to line: changes from the colour map,
// and the 16 colours of each line.
constexpr std::string_view palette_changes_id = "PCHG";
constexpr std::string_view sliced_ham_id = "SHAM";
constexpr std::string_view colour_table_id = "CTBL";
constexpr std::string_view beam_id = "BEAM";

constexpr bool is_line_palettes_id(std::string_view id) {
    return id == palette_changes_id || id == sliced_ham_id || id == colour_table_id || id == beam_id;
}
// Containers of FORMs, and the defaults for the FORMs of a LIST.
constexpr std::string_view list_id = "LIST";
constexpr std::string_view cat_id = "CAT ";
constexpr std::string_view properties_id = "PROP";

// The masking byte of the bitmap header; a file may hold any other value.
enum class Masking : uint8_t {
    none = 0,
    has_mask = 1,                // a mask plane follows the picture's planes in the BODY
    has_transparent_colour = 2,  // a brush cut out with the transparent colour
    lasso = 3,
};

// Compression byte values.
constexpr uint8_t no_compression = 0;
constexpr uint8_t byte_run_1 = 1;

// BMHD: 20 bytes.
struct BitmapHeader {
    Big16 width;
    Big16 height;
    Big16 x;
    Big16 y;
    uint8_t planes = 0;
    Masking masking = Masking::none;
    uint8_t compression = no_compression;
    uint8_t pad = 0;
    Big16 transparent_colour;
    uint8_t x_aspect = 0;
    uint8_t y_aspect = 0;
    Big16 page_width;
    Big16 page_height;
};
static_assert(sizeof(BitmapHeader) == 20);

}  // namespace iff
