// Reading the pictures the converter takes (IFF ILBM and PBM files of every
// kind in picture_kind.h, and raw six-plane 320x200 hold-and-modify files)
// into 12-bit colours; the kinds of 8-bit components keep their BODY to be
// decoded as the GIF is written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ham/colour_rules.h"
#include "ham/deep_form.h"
#include "ham/ham_picture.h"
#include "ham/picture_kind.h"
#include "ham/source_file.h"
#include "platform/dos/memory.h"

namespace dad {

// Raw files: six planes of 200 rows of 40 bytes, plane 0 first.
constexpr int16_t raw_width = 320;
constexpr int16_t raw_height = 200;
constexpr int raw_plane_bytes = 8000;
constexpr int raw_planes = 6;

// A chunk that gives the palette of each row, held until the BODY says how
// many rows there are.
struct HeldRowPalettes {
    std::string id;
    std::vector<uint8_t> bytes;
};

// What the chunks before a picture's BODY said: a PROP's defaults for the
// pictures of its LIST, then the picture's own.
struct PictureProperties {
    PictureModes modes;
    bool header_seen = false;
    ColourMap palette{};
    size_t colour_map_entries = 0;
    bool rgb_map = false;   // a CMAP was read: a CMYK map is then passed over
    bool cmyk_map = false;  // a CMYK map was read: a CMAP replaces it whole
    std::optional<HeldRowPalettes> row_palettes;
    DeepLayout deep;  // of a FORM DEEP, in place of the bitmap header
};

// Acts on a chunk that describes the picture, the file at its data; false
// for any other chunk (the read position is then where it was).
bool read_property(SourceFile& file, std::string_view id, uint32_t length, PictureProperties& properties);

// The picture of a FORM whose chunks start at the read position and end at
// end (or at the end of the file), from the properties given before them.
Refusable<HamPicture> read_form(SourceFile& file, int64_t end, PictureProperties properties,
                                const platform::Memory& memory, bool grey_output);

// The first picture of a file that begins with a CAT, LIST or PROP, whose
// first 12 bytes are header; pictures_passed_over counts the ones after it.
Refusable<HamPicture> read_container(SourceFile& file, const std::array<uint8_t, 12>& header,
                                     const platform::Memory& memory, bool grey_output);

// Whether a file's first four bytes begin an IFF file (FORM, CAT, LIST or
// PROP) and not a raw picture.
bool is_iff_signature(const std::array<uint8_t, 4>& signature);

// Both start at file position 0 and return the decoded picture, or why it
// is dropped. The file is left open.
Refusable<HamPicture> read_iff(SourceFile& file, const platform::Memory& memory, bool grey_output);
Refusable<HamPicture> read_raw_ham(SourceFile& file, const platform::Memory& memory, bool grey_output);

// Rewrites every row of the store from plane values (hold-and-modify codes
// when the picture's ham flag is on, else palette indices) to colours.
void decode_ham(HamPicture& picture, bool grey_output);

}  // namespace dad
