#include "ham/quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/rgb.h"

namespace {

using dad::FullColour;

// Every entry tried in turn, a later one only when strictly nearer.
uint8_t nearest_by_trying_all(const std::vector<FullColour>& palette, FullColour colour) {
    size_t best = 0;
    for (size_t i = 1; i < palette.size(); ++i)
        if (test_support::squared_rgb_distance(colour, palette[i]) <
            test_support::squared_rgb_distance(colour, palette[best]))
            best = i;
    return static_cast<uint8_t>(best);
}

std::vector<FullColour> random_colours(size_t count, unsigned seed, FullColour mask = 0xFFFFFF) {
    std::mt19937 random(seed);
    std::vector<FullColour> colours(count);
    for (auto& c : colours) c = static_cast<FullColour>(random()) & mask;
    return colours;
}

struct PaletteCase {
    const char* what;
    std::vector<FullColour> palette;
};

class NearestColourTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(NearestColourTest, FindsTheNearestEntryAndTheLowestAmongEquals) {
    const std::vector<FullColour>& palette = GetParam().palette;
    dad::NearestColour nearest(palette);
    // Random colours, the palette's own, and the same again from the cache.
    std::vector<FullColour> asked = random_colours(20000, 7);
    asked.insert(asked.end(), palette.begin(), palette.end());
    for (int round = 0; round < 2; ++round) {
        for (FullColour c : asked) ASSERT_EQ(nearest.index_of(c), nearest_by_trying_all(palette, c)) << std::hex << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, NearestColourTest,
                         testing::Values(PaletteCase{"OneColour", {0x808080}},
                                         PaletteCase{"BlackAndWhite", {0x000000, 0xFFFFFF}},
                                         PaletteCase{"Random256", random_colours(256, 1)},
                                         // Entries on a coarse grid: many colours lie equally near two or more.
                                         PaletteCase{"EqualDistances",
                                                     [] {
                                                         std::vector<FullColour> grid;
                                                         for (FullColour r = 0; r < 256; r += 64)
                                                             for (FullColour g = 0; g < 256; g += 64)
                                                                 for (FullColour b = 0; b < 256; b += 128)
                                                                     grid.push_back(r << 16 | g << 8 | b);
                                                         return grid;
                                                     }()},
                                         PaletteCase{"Repeated", {0x102030, 0x102030, 0xF0E0D0, 0x102030}},
                                         // Dark colours only: the rest of the cube is far from all of them.
                                         PaletteCase{"Clustered", random_colours(200, 3, 0x0F0F0F)}),
                         [](const testing::TestParamInfo<PaletteCase>& info) { return info.param.what; });

std::vector<dad::WeightedColour> counted(const std::vector<FullColour>& colours) {
    dad::ColourCounts counts({});
    for (FullColour c : colours) counts.add(c, 1);
    return counts.colours();
}

TEST(Quantize, OneColourGivesItself) {
    for (FullColour c : {0x000000u, 0xFFFFFFu, 0x123457u}) {
        EXPECT_EQ(dad::quantize(counted(std::vector<FullColour>(50, c)), 256, 2), std::vector<FullColour>{c});
    }
}

// Colours in one box of the cut get their mean, weighted by their pixels.
TEST(Quantize, ABoxGetsTheMeanOfItsPixels) {
    const auto palette = dad::quantize(counted({0x101010, 0x131313, 0x131313, 0x131313}), 1, 0);
    EXPECT_EQ(palette, std::vector<FullColour>{0x121212});
}

// Clusters far apart, fewer than the colours asked: each gets a colour near
// its centre (Wu's cut may split a cluster further, but never merges two).
TEST(Quantize, SeparateClustersKeepAColourEach) {
    const std::vector<FullColour> centres = {0x201010, 0x102010, 0x101020, 0xE0E0E0, 0x80EF10, 0x10A0E0};
    std::vector<FullColour> colours;
    for (FullColour centre : centres) {
        for (FullColour d = 0; d <= 16; d += 4) colours.push_back(centre - 0x080808 + d * 0x010101);
    }
    for (int passes : {0, 3}) {
        const auto palette = dad::quantize(counted(colours), 16, passes);
        for (FullColour centre : centres) {
            const auto near = std::find_if(palette.begin(), palette.end(), [&](FullColour p) {
                return test_support::squared_rgb_distance(p, centre) <= 3 * 64;
            });
            EXPECT_NE(near, palette.end()) << std::hex << centre << " with " << passes << " passes";
        }
        EXPECT_LE(palette.size(), 16u);
    }
}

double mean_squared_error(const std::vector<FullColour>& colours, const std::vector<FullColour>& palette) {
    dad::NearestColour nearest(palette);
    double total = 0;
    for (FullColour c : colours) total += test_support::squared_rgb_distance(c, palette[nearest.index_of(c)]);
    return total / static_cast<double>(colours.size());
}

// Random colours in a corner of the cube: k-means passes only lower the error.
TEST(Quantize, RefiningNeverRaisesTheError) {
    const std::vector<FullColour> colours = random_colours(30000, 11, 0x7F3FFF);
    const auto weighted = counted(colours);
    double before = mean_squared_error(colours, dad::quantize(weighted, 256, 0));
    for (int passes : {1, 4, 16}) {
        const double after = mean_squared_error(colours, dad::quantize(weighted, 256, passes));
        EXPECT_LE(after, before) << passes << " passes";
        before = after;
    }
    EXPECT_EQ(dad::quantize(weighted, 256, 0).size(), 256u);
}

// Up to the table's limit every colour is kept as it is; past it, low bits
// go, the same for every colour, until the colours fit: here one bit, as
// random colours that agree in all but their lowest bits are few.
TEST(ColourCounts, ExactUntilTooManyColoursThenCoarser) {
    dad::ColourCounts counts({});
    std::mt19937 random(18);
    uint64_t pixels = 0;
    while (counts.exact()) {
        ASSERT_LE(counts.size(), dad::ColourCounts::most_colours);
        counts.add(static_cast<FullColour>(random()) & 0xFFFFFF, 2);
        pixels += 2;
    }
    EXPECT_GT(pixels, 2 * dad::ColourCounts::most_colours);
    EXPECT_LE(counts.size(), dad::ColourCounts::most_colours);
    uint64_t counted_pixels = 0;
    for (const dad::WeightedColour& c : counts.colours()) {
        counted_pixels += c.pixels;
        // Each stands for an even level and the odd one above it, at the odd one.
        ASSERT_EQ(c.colour & 0x010101, 0x010101u) << std::hex << c.colour;
    }
    EXPECT_EQ(counted_pixels, pixels);
}

TEST(ColourCounts, CountsEachColoursPixels) {
    dad::ColourCounts counts({});
    for (auto [colour, pixels] :
         std::vector<std::pair<FullColour, uint32_t>>{{0x000000, 3}, {0xFFFFFF, 1}, {0x000000, 4}, {0x123456, 9}})
        counts.add(colour, pixels);
    auto colours = counts.colours();
    std::sort(colours.begin(), colours.end(),
              [](const dad::WeightedColour& a, const dad::WeightedColour& b) { return a.colour < b.colour; });
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(colours[0].colour, 0x000000u);
    EXPECT_EQ(colours[0].pixels, 7u);
    EXPECT_EQ(colours[1].pixels, 9u);
    EXPECT_EQ(colours[2].pixels, 1u);
}

}  // namespace
