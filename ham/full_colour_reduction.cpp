#include "ham/full_colour_reduction.h"

#include <algorithm>
#include <utility>

#include "ham/colour_reduction.h"
#include "ham/full_colour_rows.h"
#include "ham/quantizer.h"

namespace dad {

namespace {

// Every colour of the picture and its count, runs of one colour counted whole.
void count_colours(const HamPicture& picture, ColourCounts& counts) {
    FullColourRows rows(picture);
    for (auto row = rows.next_row(); !row.empty(); row = rows.next_row()) {
        size_t start = 0;
        for (size_t x = 1; x <= row.size(); ++x) {
            if (x < row.size() && row[x] == row[start]) continue;
            counts.add(row[start], static_cast<uint32_t>(x - start));
            start = x;
        }
    }
}

}  // namespace

std::vector<FullColour> by_frequency(std::vector<WeightedColour> counted) {
    std::sort(counted.begin(), counted.end(), [](const WeightedColour& a, const WeightedColour& b) {
        return a.pixels != b.pixels ? a.pixels > b.pixels : a.colour < b.colour;
    });
    std::vector<FullColour> colours;
    for (const WeightedColour& c : counted) colours.push_back(c.colour);
    return colours;
}

FullColourPalette reduce_full_colours(const HamPicture& picture, const platform::Memory& memory) {
    ColourCounts counts(memory);
    count_colours(picture, counts);
    std::vector<FullColour> colours = counts.exact() && counts.size() <= max_gif_colours
                                          ? by_frequency(counts.colours())
                                          : quantize(counts.colours(), max_gif_colours, converter_refining_passes);
    return {gif_bits_for(colours.size()), std::move(colours)};
}

}  // namespace dad
