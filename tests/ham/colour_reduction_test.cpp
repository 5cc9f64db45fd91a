/*
 * Checks how the pixels of a picture are brought down to at most 256 palette colours plus an index
 * for each colour in use. Most tests build a one-row picture from chosen colours and pixel counts
 * through reduce, which passes it to dad::reduce_colours and keeps the returned bits, the palette,
 * the map and the printed text together. The order of equal counts comes from dad::ssort and the
 * choice for dropped colours from dad::colour_distance, so those two are also tested on their own.
 * Random input has fixed seeds, which gives every run the same data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ham/colour_reduction.h"
#include "ham/ham_reader.h"
#include "ham_fixtures.h"

namespace {

// What one reduction leaves behind, held by value so that a test can read the palette and the map
// after the call.
struct Reduced {
    int bits;
    dad::HamPicture picture;
    dad::ColourIndexMap map;
    std::string printed;
};

// counts[i] pixels of colours[i], in that order, as one row.
Reduced reduce(const std::vector<uint16_t>& colours, const std::vector<int>& counts,
               const platform::Memory& memory = {}) {
    std::vector<uint16_t> pixels;
    // counts needs an entry for each colour: {0xF00, 0x0F0} with {2, 1} gives the row F00, F00,
    // 0F0.
    for (size_t i = 0; i < colours.size(); ++i) pixels.insert(pixels.end(), static_cast<size_t>(counts[i]), colours[i]);
    // The map is obtained with default memory, not with the memory argument, so a test that limits
    // memory restricts reduce_colours alone.
    Reduced r{
        0, ham_test::picture_of(static_cast<int>(pixels.size()), 1, pixels), *dad::obtain_colour_index_map({}), {}};
    // Read through palette_colour_at, an untouched entry gives 0xEEEE. No 12-bit colour can equal
    // that, so an entry that was never written fails any colour check.
    r.picture.palette.fill({0xEE, 0xEE, 0xEE});  // what the colour map left
    dad::TextOutput out;
    r.bits = dad::reduce_colours(r.picture, r.map, memory, out);
    r.printed = out.written;
    return r;
}

uint16_t palette_colour_at(const dad::HamPicture& picture, int index) {
    // Expects components from 0 to 15, as a reduced palette holds them: {15, 8, 1} gives 0xF81.
    const auto& e = picture.palette[static_cast<size_t>(index)];
    return static_cast<uint16_t>(e.red << 8 | e.green << 4 | e.blue);
}

// Colours farther than the distance from the given one, none of the excluded.
std::vector<uint16_t> colours_farther_than(uint16_t from, int distance, size_t count,
                                           const std::vector<uint16_t>& excluded) {
    std::vector<uint16_t> found;
    // Scans upwards from 0x000, so the result is in rising order without duplicates, and shorter
    // than count when too few colours qualify. A colour at exactly the given distance is not
    // taken.
    for (int c = 0; c < dad::colour_count && found.size() < count; ++c) {
        const auto colour = static_cast<uint16_t>(c);
        if (dad::colour_distance(colour, from) > distance &&
            std::find(excluded.begin(), excluded.end(), colour) == excluded.end()) {
            found.push_back(colour);
        }
    }
    return found;
}

// The id tells elements with equal counts apart, which makes their final order visible.
struct Element {
    char id;
    uint32_t count;
};

// Gives -1 when the first belongs in front and 0 for equal as well as smaller counts. It never
// returns a positive number, so the sort has to manage with the sign of a negative result.
int larger_count_first(const void* first, const void* second) {
    return static_cast<const Element*>(first)->count > static_cast<const Element*>(second)->count ? -1 : 0;
}

std::string sorted_ids(std::vector<Element> elements) {
    dad::ssort(elements.data(), elements.size(), sizeof(Element), larger_count_first);
    std::string ids;
    for (const Element& e : elements) ids += e.id;
    return ids;
}

// Had gap 3 gone on to index 6 in the second case, g would have swapped with d and then with a,
// and the result would be gbcaefdh instead of gabcdefh.
TEST(Ssort, ShortenedPassesDecideTheOrderOfEqualElements) {
    // Gap 3 moves d over a; gap 1 then keeps the equal ones as they stand.
    EXPECT_EQ(sorted_ids({{'a', 1}, {'b', 1}, {'c', 1}, {'d', 2}, {'e', 1}, {'f', 1}}), "dbcaef");
    // The gap 3 pass stops at index 5, so g reaches the front through gap 1 alone.
    EXPECT_EQ(sorted_ids({{'a', 1}, {'b', 1}, {'c', 1}, {'d', 1}, {'e', 1}, {'f', 1}, {'g', 2}, {'h', 1}}), "gabcdefh");
    EXPECT_EQ(sorted_ids({{'a', 1}, {'b', 3}}), "ba");
    EXPECT_EQ(sorted_ids({{'a', 1}}), "a");
}

TEST(Ssort, AlwaysSortsFully) {
    std::mt19937 random(7);
    for (size_t n : {size_t{2}, size_t{3}, size_t{100}, size_t{4095}, size_t{4096}, size_t{40000}}) {
        std::vector<Element> elements(n);
        // With only 50 different counts, arrays of 100 and more must hold duplicates. Their order
        // is left open here: is_sorted objects only to a larger count behind a smaller one.
        for (auto& e : elements) e = {'x', static_cast<uint32_t>(random() % 50)};
        dad::ssort(elements.data(), n, sizeof(Element), larger_count_first);
        EXPECT_TRUE(std::is_sorted(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
            return a.count > b.count;
        })) << n;
    }
}

TEST(Ssort, MissingArrayOrComparisonEndsAbnormally) {
    Element e{'a', 1};
    // A count of zero or an element size of zero passes even with null pointers; the pointers
    // matter only when there is something to sort.
    dad::ssort(nullptr, 0, sizeof e, nullptr);  // nothing to sort: no complaint
    dad::ssort(&e, 1, 0, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_THROW(dad::ssort(nullptr, 3, sizeof e, larger_count_first), dad::AbnormalEnd);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ssort() - null pointer reference");
    // GetCapturedStderr ends the capture, so it has to be started again for the second message.
    testing::internal::CaptureStderr();
    EXPECT_THROW(dad::ssort(&e, 1, sizeof e, nullptr), dad::AbnormalEnd);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ssort() - null pointer reference");
}

TEST(ColourDistance, WeightedSquares) {
    // The weights are 30 for red, 59 for green and 11 for blue, applied to squared 4-bit
    // differences. From 0x880 to 0xF00 red differs by 7 and green by 8; to 0x0F0 it is the other
    // way round, 30 * 64 + 59 * 49 = 4811, so 0x0F0 is the nearer one.
    EXPECT_EQ(dad::colour_distance(0x880, 0xF00), 30 * 49 + 59 * 64);
    EXPECT_EQ(dad::colour_distance(0x880, 0xF00), 5246);
    EXPECT_EQ(dad::colour_distance(0x880, 0x0F0), 4811);
    EXPECT_EQ(dad::colour_distance(0x000, 0xFFF), 22500);
    EXPECT_EQ(dad::colour_distance(0x00F, 0x000), 11 * 225);
    EXPECT_EQ(dad::colour_distance(0x123, 0x123), 0);
}

TEST(ReduceColours, SixteenColoursMostFrequentFirst) {
    std::vector<uint16_t> colours;
    std::vector<int> counts;
    for (int i = 0; i < 16; ++i) {
        colours.push_back(static_cast<uint16_t>(i * 0x111));
        // 7 and 16 share no factor, so each count from 1 to 16 occurs once: i = 0, 1, 2, 3 give 1,
        // 8, 15, 6 pixels. Without ties the palette order is fully determined.
        counts.push_back(1 + (i * 7) % 16);  // all different
    }
    const Reduced r = reduce(colours, counts);
    EXPECT_EQ(r.bits, 4);
    EXPECT_EQ(r.printed, "");
    for (int k = 1; k < 16; ++k) {
        const auto previous =
            std::find(colours.begin(), colours.end(), palette_colour_at(r.picture, k - 1)) - colours.begin();
        const auto here = std::find(colours.begin(), colours.end(), palette_colour_at(r.picture, k)) - colours.begin();
        EXPECT_GT(counts[static_cast<size_t>(previous)], counts[static_cast<size_t>(here)]) << k;
    }
    for (uint16_t c : colours) EXPECT_EQ(palette_colour_at(r.picture, dad::index_of(r.map, c)), c);
}

TEST(ReduceColours, EqualCountsKeepTheSortsOrder) {
    // Colours are compacted in increasing order, then sorted by count.
    const Reduced r = reduce({0x100, 0x200, 0x300, 0x400, 0x500, 0x600}, {1, 1, 1, 2, 1, 1});
    // Six colours need 3 bits, and the two entries left over are black. The order matches dbcaef
    // in the sort test: 0x400 trades places with 0x100 at gap 3, and the ties then stay put.
    EXPECT_EQ(r.bits, 3);
    const std::vector<uint16_t> expected = {0x400, 0x200, 0x300, 0x100, 0x500, 0x600, 0x000, 0x000};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(palette_colour_at(r.picture, k), expected[static_cast<size_t>(k)]) << k;
}

TEST(ReduceColours, BitsFromTheNumberOfColours) {
    // The result is the smallest number of bits whose power of two holds all colours, but at least
    // 1 and at most 8: 16 colours fit in 4 bits, 17 need 5, and from 257 on the surplus colours
    // are dropped.
    const std::vector<std::pair<int, int>> cases = {{1, 1},   {2, 1},   {3, 2},   {16, 4},  {17, 5},
                                                    {200, 8}, {256, 8}, {257, 8}, {4096, 8}};
    for (auto [n, bits] : cases) {
        std::vector<uint16_t> colours(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) colours[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
        const Reduced r = reduce(colours, std::vector<int>(static_cast<size_t>(n), 1));
        EXPECT_EQ(r.bits, bits) << n << " colours";
    }
}

TEST(ReduceColours, UnusedEntriesOfTheTableAreBlack) {
    std::vector<uint16_t> colours;
    // The values run from 1 to 3981, so 0x000 is not among them and a black entry from 200 on can
    // only be filler.
    for (int i = 0; i < 200; ++i) colours.push_back(static_cast<uint16_t>(i * 20 + 1));
    const Reduced r = reduce(colours, std::vector<int>(200, 3));
    EXPECT_EQ(r.bits, 8);
    for (int k = 200; k < 256; ++k) EXPECT_EQ(palette_colour_at(r.picture, k), 0x000) << k;
    for (uint16_t c : colours) EXPECT_EQ(palette_colour_at(r.picture, dad::index_of(r.map, c)), c);
}

TEST(ReduceColours, ASingleColourGivesATwoEntryTable) {
    const Reduced r = reduce({0xABC}, {50});
    EXPECT_EQ(r.bits, 1);
    EXPECT_EQ(palette_colour_at(r.picture, 0), 0xABC);
    EXPECT_EQ(palette_colour_at(r.picture, 1), 0x000);
    EXPECT_EQ(dad::index_of(r.map, 0xABC), 0);
}

TEST(ReduceColours, TheLeastFrequentGoToTheNearestKept) {
    // 0xF00 and 0x0F0 are the only kept colours near 0x880 (and 0x870).
    std::vector<uint16_t> colours = {0xF00, 0x0F0};
    std::vector<int> counts = {1000, 900};
    // The 254 fillers bring the kept colours to 256, so 0x880, the 257th and the one with the
    // lowest count, falls out. Fillers are more than 4811 away from it, which leaves 0x0F0 at 4811
    // as the nearest, ahead of 0xF00 at 5246 although that has more pixels.
    for (uint16_t c : colours_farther_than(0x880, 4811, 254, colours)) {
        colours.push_back(c);
        counts.push_back(5);
    }
    ASSERT_EQ(colours.size(), 256u);
    colours.push_back(0x880);
    counts.push_back(1);
    const Reduced r = reduce(colours, counts);
    EXPECT_EQ(r.bits, 8);
    EXPECT_EQ(palette_colour_at(r.picture, 0), 0xF00);
    EXPECT_EQ(palette_colour_at(r.picture, 1), 0x0F0);
    EXPECT_EQ(dad::index_of(r.map, 0x880), 1);
}

TEST(ReduceColours, EqualDistancesGoToTheMoreFrequentColour) {
    // 0x870 lies 59 from both 0x860 and 0x880.
    for (bool lower_first : {true, false}) {
        std::vector<uint16_t> colours = {0x860, 0x880};
        // Swapping the counts swaps which neighbour gets index 0. As 0x870 must follow index 0
        // both times, a tie goes by palette order and not by the value of the colour.
        std::vector<int> counts = {lower_first ? 100 : 90, lower_first ? 90 : 100};
        for (uint16_t c : colours_farther_than(0x870, 100, 254, colours)) {
            colours.push_back(c);
            counts.push_back(5);
        }
        colours.push_back(0x870);
        counts.push_back(1);
        const Reduced r = reduce(colours, counts);
        EXPECT_EQ(dad::index_of(r.map, 0x870), 0);
        EXPECT_EQ(palette_colour_at(r.picture, 0), lower_first ? 0x860 : 0x880);
    }
}

TEST(ReduceColours, EveryDroppedColourGoesToTheFirstOfTheNearest) {
    std::mt19937 random(5);
    std::vector<uint16_t> colours;
    std::vector<int> counts;
    for (int c = 0; c < dad::colour_count; ++c) {
        if (random() % 4 == 0) continue;
        colours.push_back(static_cast<uint16_t>(c));
        counts.push_back(1 + static_cast<int>(random() % 6));
    }
    const Reduced r = reduce(colours, counts);
    for (uint16_t c : colours) {
        // A plain search over the whole palette gives the expected index. The strict comparison
        // keeps the lowest index on a tie. A kept colour lies at distance 0 from its own entry, so
        // the same loop checks it too.
        int best = 0;
        for (int k = 1; k < 256; ++k) {
            if (dad::colour_distance(c, palette_colour_at(r.picture, k)) <
                dad::colour_distance(c, palette_colour_at(r.picture, best)))
                best = k;
        }
        ASSERT_EQ(dad::index_of(r.map, c), best) << std::hex << c;
    }
}

TEST(ReduceColours, CountsBeyond65535) {
    // 70,000 pixels of one colour and 58,000 of another in 320x400.
    std::vector<uint16_t> pixels(320 * 400, 0x0F0);
    // A 16-bit counter would wrap 70000 to 4464 and put 0xF00 behind the 58000 pixels of 0x0F0.
    std::fill_n(pixels.begin(), 70000, 0xF00);
    dad::HamPicture picture = ham_test::picture_of(320, 400, pixels);
    auto map = *dad::obtain_colour_index_map({});
    dad::TextOutput out;
    EXPECT_EQ(dad::reduce_colours(picture, map, {}, out), 1);
    EXPECT_EQ(palette_colour_at(picture, 0), 0xF00);
    EXPECT_EQ(palette_colour_at(picture, 1), 0x0F0);
}

TEST(ReduceColours, GreyOutputLeavesAtMostSixteenColours) {
    std::mt19937 random(3);
    std::vector<uint16_t> values(320 * 200);
    // Values from 16 to 63 carry control 1, 2 or 3, so each pixel modifies one component and none
    // reads the palette. Grey decoding then makes red, green and blue equal, which leaves 16
    // possible colours.
    for (auto& v : values) v = static_cast<uint16_t>(16 + random() % 48);
    dad::HamPicture picture = ham_test::picture_of(320, 200, values);
    picture.ham = true;
    dad::decode_ham(picture, true);
    auto map = *dad::obtain_colour_index_map({});
    dad::TextOutput out;
    EXPECT_LE(dad::reduce_colours(picture, map, {}, out), 4);
    for (uint16_t c : ham_test::colours_of(picture)) EXPECT_EQ(palette_colour_at(picture, dad::index_of(map, c)), c);
}

TEST(ReduceColours, ColoursCountedWhileDecodingChooseAsTheStoreDoes) {
    // Thousands of colours, so that the order of the counts and the nearest
    // kept colours both matter.
    std::mt19937 random(5);
    std::vector<uint16_t> values(320 * 50);
    for (auto& v : values) v = static_cast<uint16_t>(random() % 64);
    dad::HamPicture decoded = ham_test::picture_of(320, 50, values);
    decoded.ham = true;
    dad::decode_ham(decoded, false);
    // Holds the same pixels but never went through decode_ham. The assertion below confirms that
    // it has no tally to lean on, so its colours must be counted from the stored pixels.
    dad::HamPicture stored = ham_test::picture_of(320, 50, ham_test::colours_of(decoded));
    ASSERT_TRUE(stored.colour_tally.empty());

    auto decoded_map = *dad::obtain_colour_index_map({});
    auto stored_map = *dad::obtain_colour_index_map({});
    dad::TextOutput out;
    EXPECT_EQ(dad::reduce_colours(decoded, decoded_map, {}, out), dad::reduce_colours(stored, stored_map, {}, out));
    for (int i = 0; i < dad::max_gif_colours; ++i)
        EXPECT_EQ(palette_colour_at(decoded, i), palette_colour_at(stored, i));
    EXPECT_EQ(decoded_map.indices, stored_map.indices);
}

TEST(ReduceColours, WithoutTheCountsTableAnEmptyLineAndNoBits) {
    platform::Memory small;
    // Zero bits mark the failure and cannot be mistaken for a result, since even a single colour
    // gives 1.
    small.largest_block = 30000;  // the counts table takes 32 KB
    const Reduced r = reduce({0x123, 0x456}, {3, 4}, small);
    EXPECT_EQ(r.printed, "\n");
    EXPECT_EQ(r.bits, 0);
    // Palette and map as they were.
    for (const auto& entry : r.picture.palette) EXPECT_EQ(entry.red | entry.green << 8 | entry.blue << 16, 0xEEEEEE);
    EXPECT_EQ(dad::index_of(r.map, 0x456), 0);
}

}  // namespace
