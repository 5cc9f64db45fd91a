// Pixel values into 12-bit colours: palette lookup, hold-and-modify with
// four or six data bits, true colour; and grey levels.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "ham/body_rows.h"
#include "ham/ham_picture.h"
#include "ham/picture_kind.h"

namespace dad {

// The palette colour of every entry.
using PaletteColours = std::array<uint16_t, palette_entries>;

// The palette colour of an entry: the upper four bits of each byte.
uint16_t palette_colour(const PaletteEntry& entry);
PaletteColours palette_colours(const HamPicture& picture);
// 11/59/30 weighted grey level of a colour, in all three components.
uint16_t grey_level(uint16_t colour);

// Entries 32..63 become entries 0..31 with every component halved.
void add_half_brite_colours(HamPicture& picture);

// The colours of one row of values (the first colours.size() pixels). Each
// row starts from black; with grey output every colour becomes its grey
// level, and hold-and-modify goes on from the grey colour.
void decode_row(ColourRule rule, const RowValues& values, const PaletteColours& palette, bool grey_output,
                std::span<uint16_t> colours);

}  // namespace dad
