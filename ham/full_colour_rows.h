// The rows of a picture of 8-bit components, unpacked from its held BODY
// and decoded, one pass over them at a time.
#pragma once

#include <span>
#include <vector>

#include "ham/body_rows.h"
#include "ham/colour_rules.h"
#include "ham/ham_picture.h"

namespace dad {

class FullColourRows {
public:
    // The picture must have a held body, and outlive the pass.
    explicit FullColourRows(const HamPicture& picture);
    FullColourRows(const FullColourRows&) = delete;
    FullColourRows& operator=(const FullColourRows&) = delete;

    // The colours of the next row, top to bottom; empty after the last.
    // Rows the BODY does not hold whole are decoded from pixel values of 0.
    std::span<const FullColour> next_row();

private:
    SourceFile source;
    BodyRows rows;
    // The palette in force on the row, where it changes from row to row.
    ColourMap palette;
    RowDecoder<FullColour> decoder;
    std::vector<FullColour> colours;
    int height;
    const HamPicture& picture;
    int next = 0;
    bool body_ended = false;
};

}  // namespace dad
