// The GIF palette of a picture of 8-bit components: every colour it has when
// they are at most 256, else the quantizer's 256.
#pragma once

#include <vector>

#include "ham/ham_picture.h"
#include "ham/quantizer.h"
#include "platform/dos/memory.h"

namespace dad {

struct FullColourPalette {
    int bits = 1;                     // of a pixel in the GIF: its table has 2^bits entries
    std::vector<FullColour> colours;  // at most 256; the more frequent first when they are the picture's own
};

// Needs the picture's held body; throws platform::PlatformError when the
// memory to count its colours cannot be had.
FullColourPalette reduce_full_colours(const HamPicture& picture, const platform::Memory& memory);

// The counted colours, the most frequent first, then by colour.
std::vector<FullColour> by_frequency(std::vector<WeightedColour> counted);

}  // namespace dad
