// Reducing 24-bit colours to a palette of at most 256 without dithering:
// a histogram of the picture's colours, Wu's variance-minimising cut of it
// into boxes, a few k-means passes over the histogram from the boxes' means,
// and the exactly nearest palette colour of any colour.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ham/ham_picture.h"
#include "platform/memory.h"

namespace dad {

// The colours of a picture counted at 6 bits a component, each cell with the
// sums of the 2 bits below, so that the mean colour of a cell is exact.
class ColourHistogram {
public:
    static constexpr int cell_bits = 6;
    static constexpr int cells_a_side = 1 << cell_bits;

    struct Cell {
        uint32_t count;
        std::array<uint32_t, 3> low_sums;  // red, green, blue: at most 3 a pixel
    };
    static_assert(sizeof(Cell) == 16);

    // Throws platform::PlatformError when its memory cannot be had.
    explicit ColourHistogram(const platform::Memory& memory);

    void add(FullColour colour) {
        Cell& cell = cells_[(colour >> 18 & 0x3F) << 12 | (colour >> 10 & 0x3F) << 6 | (colour >> 2 & 0x3F)];
        ++cell.count;
        cell.low_sums[0] += colour >> 16 & 3;
        cell.low_sums[1] += colour >> 8 & 3;
        cell.low_sums[2] += colour & 3;
    }

    std::span<const Cell> cells() const { return cells_; }

private:
    std::vector<Cell> cells_;
};

// At most `colours` palette colours for the histogram: its boxes of least
// variance, refined by k-means passes. Fewer when the histogram has fewer
// cells to tell apart.
std::vector<FullColour> quantize(const ColourHistogram& histogram, int colours, int refining_passes);

// The passes quantize makes in the converter.
constexpr int converter_refining_passes = 8;

// The palette colour nearest to a colour (least squared distance, the lowest
// index among equally near ones), found among the few colours that can be
// nearest anywhere in its part of the colour cube, with a cache of the
// colours last asked.
class NearestColour {
public:
    explicit NearestColour(std::span<const FullColour> palette);

    uint8_t index_of(FullColour colour);

private:
    static constexpr int region_bits = 4;                     // of each component that choose a region
    static constexpr int regions_a_side = 1 << region_bits;   // 16
    static constexpr int region_side = 256 / regions_a_side;  // 16 levels
    static constexpr int region_count = regions_a_side * regions_a_side * regions_a_side;
    static constexpr int cache_bits = 12;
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

    void find_candidates(Region& region, int region_index);
    uint8_t search(FullColour colour);

    std::vector<FullColour> palette_;
    std::vector<Region> regions_;
    std::vector<Candidate> candidates_;
    std::vector<Cached> cache_;
};

// One k-means step over colours: each colour added counts towards its
// nearest palette colour, which then moves to the mean of what it got.
class MeansOfNearest {
public:
    explicit MeansOfNearest(std::span<const FullColour> palette);

    void add(FullColour colour) {
        Sums& sums = sums_[nearest_.index_of(colour)];
        ++sums.weight;
        sums.red += colour >> 16 & 0xFF;
        sums.green += colour >> 8 & 0xFF;
        sums.blue += colour & 0xFF;
    }
    // The palette moved; a colour that got nothing stays where it was.
    std::vector<FullColour> means() const;

private:
    struct Sums {
        uint64_t weight = 0;
        uint64_t red = 0;
        uint64_t green = 0;
        uint64_t blue = 0;
    };
    std::vector<FullColour> palette_;
    NearestColour nearest_;
    std::vector<Sums> sums_;
};

// The passes over the pixels themselves that the converter makes after quantize.
constexpr int converter_pixel_passes = 2;

}  // namespace dad
