// Reading the pictures the converter takes (IFF ILBM and PBM files of every
// kind in picture_kind.h, and raw six-plane 320x200 hold-and-modify files)
// into 12-bit colours; the kinds of 8-bit components keep their BODY to be
// decoded as the GIF is written.
#pragma once

#include <cstdint>
#include <optional>

#include "ham/colour_rules.h"
#include "ham/ham_picture.h"
#include "ham/picture_kind.h"
#include "ham/source_file.h"
#include "platform/memory.h"

namespace dad {

// Raw files: six planes of 200 rows of 40 bytes, plane 0 first.
constexpr int16_t raw_width = 320;
constexpr int16_t raw_height = 200;
constexpr int raw_plane_bytes = 8000;
constexpr int raw_planes = 6;

// Both start at file position 0 and return the decoded picture, or why it
// is dropped. The file is left open.
Refusable<HamPicture> read_iff(SourceFile& file, const platform::Memory& memory, bool grey_output);
Refusable<HamPicture> read_raw_ham(SourceFile& file, const platform::Memory& memory, bool grey_output);

// Rewrites every row of the store from plane values (hold-and-modify codes
// when the picture's ham flag is on, else palette indices) to colours.
void decode_ham(HamPicture& picture, bool grey_output);

}  // namespace dad
