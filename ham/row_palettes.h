// Pictures whose palette changes from one row to the next: the changes of
// every row, read from the chunk that holds them (PCHG, SHAM, CTBL, BEAM),
// so that the row decoder asks only for the palette in force on row y.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ham/ham_picture.h"
#include "ham/picture_kind.h"

namespace dad {

struct PaletteChange {
    uint16_t entry = 0;
    PaletteEntry colour;
};

class RowPalettes {
public:
    // Whether any row changes a colour at all.
    bool empty() const { return changes.empty(); }
    // Whether the changes give components of 8 bits and not of 4.
    bool full_colour() const { return eight_bit; }

    // Turns the palette of row y - 1 (of the colour map, for row 0) into the
    // palette of row y; true when an entry changed. Rows are asked in order.
    bool apply(int y, ColourMap& palette) const;

    // Parsers fill these: the changes of rows from 0, none past the picture.
    std::vector<std::vector<PaletteChange>> changes;
    bool eight_bit = false;
};

// The chunks whose rows' palettes dad applies.
bool is_row_palette_chunk(std::string_view id);

// The changes of a picture of that many rows (its CAMG mode tells a laced
// one) from the chunk of that identifier, or why they cannot be applied.
Refusable<RowPalettes> read_row_palettes(std::string_view id, std::span<const uint8_t> chunk, int height,
                                         uint32_t camg);

}  // namespace dad
