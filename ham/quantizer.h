// Reducing 24-bit colours to a palette of at most 256 without dithering:
// the picture's colours counted exactly (or, past a quarter million of
// them, with fewer low bits), Wu's variance-minimising cut of them into
// boxes, k-means passes from the boxes' means, and the exactly nearest
// palette colour of any colour.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ham/ham_picture.h"
#include "platform/dos/memory.h"

namespace dad {

// Multiplied by a colour, its top bits spread the colours over a table.
constexpr uint32_t golden_ratio_32 = 0x9E3779B1;

// A colour and the pixels that have it.
struct WeightedColour {
    FullColour colour;
    uint32_t pixels;
};

// The distinct colours of a picture and their counts, in a table that grows
// with them. Past most_colours the table keeps one low bit fewer of each
// component, merging the colours that then agree, until they fit.
class ColourCounts {
public:
    static constexpr size_t most_colours = size_t{1} << 18;

    // Throws platform::PlatformError when its memory cannot be had.
    explicit ColourCounts(const platform::Memory& memory);

    void add(FullColour colour, uint32_t pixels) {
        const uint32_t key = (colour & kept_bits_) | used_bit;
        for (size_t slot = slot_of(key);; slot = (slot + 1) & (slots_.size() - 1)) {
            WeightedColour& s = slots_[slot];
            if (s.colour == key) {
                s.pixels += pixels;
                return;
            }
            if (s.colour == 0) {
                s = {key, pixels};
                if (++count_ > slots_.size() / 2) make_room();
                return;
            }
        }
    }

    size_t size() const { return count_; }
    // Whether every colour is counted as it is.
    bool exact() const { return kept_bits_ == every_bit; }
    // The colours counted; with low bits dropped, each at the middle of the
    // colours it stands for.
    std::vector<WeightedColour> colours() const;

private:
    static constexpr uint32_t used_bit = 1u << 24;
    static constexpr FullColour every_bit = 0xFFFFFF;
    static constexpr size_t first_slots = size_t{1} << 10;

    size_t slot_of(uint32_t key) const { return (key * golden_ratio_32) >> (32 - slot_bits_); }
    void make_room();
    void rebuild(size_t slots);

    const platform::Memory memory_;      // a copy: the caller's may be a temporary
    std::vector<WeightedColour> slots_;  // colour 0: empty; else the kept bits and used_bit
    int slot_bits_ = 0;
    size_t count_ = 0;
    FullColour kept_bits_ = every_bit;
};

// At most `colours` palette colours for the counted colours: the boxes of
// least variance, refined by k-means passes (fewer when they settle sooner).
// Fewer colours when there are fewer to tell apart.
std::vector<FullColour> quantize(std::span<const WeightedColour> counted, int colours, int refining_passes);

// The passes quantize makes in the converter: fewer leave some photographs
// below what pngquant reaches; more gain little (see bench/dad_colours).
constexpr int converter_refining_passes = 8;

// The palette colour nearest to a colour (least squared distance, the lowest
// index among equally near ones), found among the few colours that can be
// nearest anywhere in its part of the colour cube; for the pixels of a
// picture, with a cache of the colours last asked.
class NearestColour {
public:
    enum class Asked { pixels, each_colour_once };
    explicit NearestColour(std::span<const FullColour> palette, Asked asked = Asked::pixels);

    uint8_t index_of(FullColour colour) {
        if (cache_.empty()) return search(colour);
        Cached& cached = cache_[colour * golden_ratio_32 >> (32 - cache_bits)];
        if (cached.colour != colour) cached = {colour, search(colour)};
        return cached.index;
    }

private:
    // Regions of the cube: 8 a side, each 32 levels wide, and 16 a side
    // within them, whose candidates come from those of the region around them.
    static constexpr int outer_bits = 3;
    static constexpr int inner_bits = 4;
    static constexpr size_t outer_regions = size_t{1} << (3 * outer_bits);
    static constexpr size_t inner_regions = size_t{1} << (3 * inner_bits);
    static constexpr int cache_bits = 16;
    static constexpr uint32_t no_colour = 0xFFFFFFFF;

    struct Candidate {
        uint32_t least_distance;  // to any colour of the region
        uint8_t red, green, blue;
        uint8_t index;
    };
    struct Region {
        uint32_t first = 0;
        uint32_t count = 0;
        bool found = false;
    };
    struct Cached {
        uint32_t colour = no_colour;
        uint8_t index = 0;
    };

    void find_candidates(Region& region, std::array<int, 3> lo, int side, std::span<const Candidate> from);
    std::span<const Candidate> candidates_of(FullColour colour, int bits);
    uint8_t search(FullColour colour);

    std::vector<Candidate> whole_;
    std::vector<Region> outer_;
    std::vector<Region> inner_;
    std::vector<Candidate> candidates_;
    std::vector<Cached> cache_;
};

}  // namespace dad
