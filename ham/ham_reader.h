// Reading DAD pictures (IFF ILBM files and raw six-plane 320x200 files) and
// decoding hold-and-modify into 12-bit colours.
#pragma once

#include <cstdint>
#include <optional>

#include "ham/ham_picture.h"
#include "ham/source_file.h"
#include "platform/memory.h"

namespace dad {

// Raw files: six planes of 200 rows of 40 bytes, plane 0 first.
constexpr int16_t raw_width = 320;
constexpr int16_t raw_height = 200;
constexpr int raw_plane_bytes = 8000;

// CAMG viewport mode bit of hold-and-modify pictures.
constexpr uint32_t camg_ham_bit = 0x800;

// Both start at file position 0 and return the decoded picture, or nothing
// when it is dropped. The file is left open.
std::optional<HamPicture> read_iff(SourceFile& file, const platform::Memory& memory, bool grey_output);
std::optional<HamPicture> read_raw_ham(SourceFile& file, const platform::Memory& memory, bool grey_output);

// Rewrites every row of the store from plane values to colours.
void decode_ham(HamPicture& picture, bool grey_output);

// The palette colour of an entry: the upper four bits of each byte.
uint16_t palette_colour(const PaletteEntry& entry);
// 11/59/30 weighted grey level of a colour, in all three components.
uint16_t grey_level(uint16_t colour);

}  // namespace dad
