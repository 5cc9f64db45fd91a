// Pixel values into colours of 12 bits (4 a component) or of 24 (8 a
// component): palette lookup, hold-and-modify with four or six data bits,
// true colour; and grey levels.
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
PaletteColours palette_colours(const ColourMap& palette);
// 11/59/30 weighted grey level of a colour, in all three components.
uint16_t grey_level(uint16_t colour);

// Entries 32..63 become entries 0..31 with every component halved.
void add_half_brite_colours(HamPicture& picture);

using FullPaletteColours = std::array<FullColour, palette_entries>;

// The palette colour of every entry, as stored.
FullPaletteColours full_palette_colours(const ColourMap& palette);
// 11/59/30 weighted grey level of a 24-bit colour, in all three components.
FullColour full_grey_level(FullColour colour);

// What a pixel value does to the colour before it: keeps some of its bits,
// then sets others.
template <class Colour>
struct ColourStep {
    Colour kept;
    Colour set;
};

// The rule of a picture, its palette and grey output, with the step of every
// pixel value worked out once; Colour is uint16_t for 12-bit colours and
// FullColour for 24-bit ones.
template <class Colour>
struct RowDecoder {
    ColourRule rule = ColourRule::palette;
    bool grey_output = false;
    std::array<ColourStep<Colour>, 256> steps{};
};

RowDecoder<uint16_t> row_decoder(ColourRule rule, const PaletteColours& palette, bool grey_output);
RowDecoder<FullColour> full_row_decoder(ColourRule rule, const FullPaletteColours& palette, bool grey_output);

// Stores the 12-bit colours of one row of values (its first width pixels) as
// the picture's row, and counts them in its tally (see start_tally). Each row
// starts from black; with grey output every colour becomes its grey level,
// and hold-and-modify goes on from the grey colour.
void decode_row(const RowDecoder<uint16_t>& decoder, const RowValues& values, HamPicture& picture, int row);
// The same rules at 8 bits a component, into colours (one for each of its
// pixels); nothing is stored or counted.
void decode_full_row(const RowDecoder<FullColour>& decoder, const RowValues& values, std::span<FullColour> colours);
// The 12-bit rules into colours of 8 bits a component, each 4 bits twice
// over (as a still GIF of such colours shows them); nothing is counted.
void decode_widened_row(const RowDecoder<uint16_t>& decoder, const RowValues& values, std::span<FullColour> colours);

}  // namespace dad
