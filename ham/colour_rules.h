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

// What a pixel value does to the colour before it: keeps some of its bits,
// then sets others.
struct ColourStep {
    uint16_t kept;
    uint16_t set;
};

// The rule of a picture, its palette and grey output, with the step of every
// pixel value worked out once.
struct RowDecoder {
    ColourRule rule = ColourRule::palette;
    bool grey_output = false;
    std::array<ColourStep, 256> steps{};
};

RowDecoder row_decoder(ColourRule rule, const PaletteColours& palette, bool grey_output);

// Stores the colours of one row of values (its first width pixels) as the
// picture's row, and counts them in its tally (see start_tally). Each row
// starts from black; with grey output every colour becomes its grey level,
// and hold-and-modify goes on from the grey colour.
void decode_row(const RowDecoder& decoder, const RowValues& values, HamPicture& picture, int row);

}  // namespace dad
