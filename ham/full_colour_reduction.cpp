#include "ham/full_colour_reduction.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ham/colour_reduction.h"
#include "ham/full_colour_rows.h"
#include "ham/quantizer.h"

namespace dad {

namespace {

// The picture's colours and their counts while there are at most 256 of
// them: open addressing in twice as many slots as it may hold.
class ExactColours {
public:
    // False once a colour beyond the 256th turns up.
    bool add(FullColour colour, uint32_t pixels) {
        constexpr uint32_t golden_ratio_32 = 0x9E3779B1;
        for (size_t slot = colour * golden_ratio_32 >> (32 - slot_bits);; slot = (slot + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[slot];
            if (s.pixels != 0 && s.colour == colour) {
                s.pixels += pixels;
                return true;
            }
            if (s.pixels == 0) {
                if (++count_ > max_gif_colours) return false;
                s = {colour, pixels};
                return true;
            }
        }
    }

    // Most frequent first, then by colour.
    std::vector<FullColour> by_frequency() const {
        std::vector<Slot> used;
        std::copy_if(slots_.begin(), slots_.end(), std::back_inserter(used), [](const Slot& s) { return s.pixels; });
        std::sort(used.begin(), used.end(), [](const Slot& a, const Slot& b) {
            return a.pixels != b.pixels ? a.pixels > b.pixels : a.colour < b.colour;
        });
        std::vector<FullColour> colours;
        for (const Slot& s : used) colours.push_back(s.colour);
        return colours;
    }

private:
    static constexpr int slot_bits = 9;
    struct Slot {
        FullColour colour = 0;
        uint64_t pixels = 0;
    };
    std::array<Slot, size_t{1} << slot_bits> slots_{};
    int count_ = 0;
};

// Every colour of the picture, or nothing when there are more than 256; a
// pass that ends at the first colour too many.
std::optional<std::vector<FullColour>> every_colour(const HamPicture& picture) {
    ExactColours exact;
    FullColourRows rows(picture);
    for (auto row = rows.next_row(); !row.empty(); row = rows.next_row()) {
        // Runs of one colour are counted whole.
        size_t start = 0;
        for (size_t x = 1; x <= row.size(); ++x) {
            if (x < row.size() && row[x] == row[start]) continue;
            if (!exact.add(row[start], static_cast<uint32_t>(x - start))) return std::nullopt;
            start = x;
        }
    }
    return exact.by_frequency();
}

std::vector<FullColour> quantized_colours(const HamPicture& picture, const platform::Memory& memory) {
    ColourHistogram histogram(memory);
    FullColourRows rows(picture);
    for (auto row = rows.next_row(); !row.empty(); row = rows.next_row()) {
        for (FullColour colour : row) histogram.add(colour);
    }
    std::vector<FullColour> palette = quantize(histogram, max_gif_colours, converter_refining_passes);
    for (int pass = 0; pass < converter_pixel_passes; ++pass) {
        MeansOfNearest means(palette);
        FullColourRows again(picture);
        for (auto row = again.next_row(); !row.empty(); row = again.next_row()) {
            for (FullColour colour : row) means.add(colour);
        }
        palette = means.means();
    }
    return palette;
}

}  // namespace

FullColourPalette reduce_full_colours(const HamPicture& picture, const platform::Memory& memory) {
    std::optional<std::vector<FullColour>> colours = every_colour(picture);
    if (!colours) colours = quantized_colours(picture, memory);
    return {gif_bits_for(colours->size()), std::move(*colours)};
}

}  // namespace dad
