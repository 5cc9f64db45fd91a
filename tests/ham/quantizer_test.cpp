#include "ham/quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using dad::FullColour;

uint32_t squared_distance(FullColour a, FullColour b) {
    uint32_t total = 0;
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        total += static_cast<uint32_t>(d * d);
    }
    return total;
}

// Every entry tried in turn, a later one only when strictly nearer.
uint8_t nearest_by_trying_all(const std::vector<FullColour>& palette, FullColour colour) {
    size_t best = 0;
    for (size_t i = 1; i < palette.size(); ++i)
        if (squared_distance(colour, palette[i]) < squared_distance(colour, palette[best])) best = i;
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

dad::ColourHistogram histogram_of(const std::vector<FullColour>& colours) {
    dad::ColourHistogram histogram({});
    for (FullColour c : colours) histogram.add(c);
    return histogram;
}

TEST(Quantize, OneColourGivesItself) {
    for (FullColour c : {0x000000u, 0xFFFFFFu, 0x123457u}) {
        EXPECT_EQ(dad::quantize(histogram_of(std::vector<FullColour>(50, c)), 256, 2), std::vector<FullColour>{c});
    }
}

// Colours that differ only below the histogram's 6 bits share a cell, whose
// mean stays exact.
TEST(Quantize, ACellsMeanIsExact) {
    const auto palette = dad::quantize(histogram_of({0x101010, 0x131313, 0x131313, 0x131313}), 256, 0);
    EXPECT_EQ(palette, std::vector<FullColour>{0x121212});
}

// Clusters far apart, fewer than the colours asked: each gets its mean.
TEST(Quantize, SeparateClustersGetTheirMeans) {
    const std::vector<FullColour> centres = {0x201010, 0x102010, 0x101020, 0xE0E0E0, 0x80EF10, 0x10A0E0};
    std::vector<FullColour> colours;
    for (FullColour centre : centres) {
        for (FullColour d = 0; d <= 16; d += 4) colours.push_back(centre - 0x080808 + d * 0x010101);
    }
    for (int passes : {0, 3}) {
        auto palette = dad::quantize(histogram_of(colours), 16, passes);
        // Wu's cut may split a cluster further, but never merges two.
        for (FullColour centre : centres) {
            const auto near = std::find_if(palette.begin(), palette.end(),
                                           [&](FullColour p) { return squared_distance(p, centre) <= 3 * 64; });
            EXPECT_NE(near, palette.end()) << std::hex << centre << " with " << passes << " passes";
        }
        EXPECT_LE(palette.size(), 16u);
    }
}

double mean_squared_error(const std::vector<FullColour>& colours, const std::vector<FullColour>& palette) {
    dad::NearestColour nearest(palette);
    double total = 0;
    for (FullColour c : colours) total += squared_distance(c, palette[nearest.index_of(c)]);
    return total / static_cast<double>(colours.size());
}

// Random colours in a corner of the cube: k-means passes only lower the error.
TEST(Quantize, RefiningNeverRaisesTheError) {
    const std::vector<FullColour> colours = random_colours(30000, 11, 0x7F3FFF);
    const dad::ColourHistogram histogram = histogram_of(colours);
    double before = mean_squared_error(colours, dad::quantize(histogram, 256, 0));
    for (int passes : {1, 4}) {
        const double after = mean_squared_error(colours, dad::quantize(histogram, 256, passes));
        EXPECT_LE(after, before) << passes << " passes";
        before = after;
    }
    EXPECT_EQ(dad::quantize(histogram, 256, 0).size(), 256u);
}

TEST(MeansOfNearest, EachEntryMovesToTheMeanOfItsColours) {
    const std::vector<FullColour> palette = {0x000000, 0xFFFFFF, 0x800000};
    dad::MeansOfNearest means(palette);
    for (FullColour c : {0x010203, 0x030201, 0xF0F0F0, 0xF2F2F2}) means.add(c);
    // Nothing came to the third entry: it stays.
    EXPECT_EQ(means.means(), (std::vector<FullColour>{0x020202, 0xF1F1F1, 0x800000}));
}

}  // namespace
