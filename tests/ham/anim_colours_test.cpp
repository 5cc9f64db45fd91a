// The tables of an animation of colours of its own: exact wherever every
// frame's colours fit in 256, one table for all frames where they must be
// reduced, and a table of each frame's own when nothing was counted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ham/anim_colours.h"
#include "support/case_names.h"

namespace {

using Frame = std::vector<dad::FullColour>;

// count distinct colours, from first on, a pixel each.
Frame frame_of(int count, dad::FullColour first) {
    Frame frame;
    for (int i = 0; i < count; ++i) frame.push_back((first + static_cast<dad::FullColour>(i) * 0x010305) & 0xFFFFFF);
    return frame;
}

dad::FullColour table_colour(const dad::MotionFrame& frame, size_t index) {
    const dad::PaletteEntry& entry = frame.colours[index];
    return dad::FullColour{entry.red} << 16 | dad::FullColour{entry.green} << 8 | entry.blue;
}

dad::FullColour shown(const dad::MotionFrame& frame, size_t pixel) { return table_colour(frame, frame.indices[pixel]); }

enum class Expect { exact, one_shared_table };

struct TableCase {
    std::string what;
    std::vector<Frame> frames;
    bool counted;  // the first pass ran
    int bits;
    Expect expect;
};
std::string case_name(const TableCase& c) { return c.what; }
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.what; }

class Tables : public testing::TestWithParam<TableCase> {};

TEST_P(Tables, EachFrameInItsTable) {
    const TableCase& c = GetParam();
    dad::AnimColours colours{platform::Memory{}};
    if (c.counted) {
        for (const Frame& frame : c.frames) colours.count(frame);
        colours.settle();
    }
    EXPECT_EQ(colours.bits(), c.bits);
    std::vector<dad::MotionFrame> made(c.frames.size());
    for (size_t k = 0; k < c.frames.size(); ++k) {
        colours.index(c.frames[k], made[k]);
        ASSERT_EQ(made[k].indices.size(), c.frames[k].size());
        for (uint8_t index : made[k].indices) EXPECT_LT(index, 1 << c.bits);
        if (c.expect == Expect::exact)
            for (size_t i = 0; i < c.frames[k].size(); ++i) EXPECT_EQ(shown(made[k], i), c.frames[k][i]) << i;
        else
            for (size_t i = 0; i < made[k].colours.size(); ++i)
                ASSERT_EQ(table_colour(made[k], i), table_colour(made[0], i))
                    << "frame " << k << " has a table of its own";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, Tables,
    testing::Values(
        TableCase{"few_colours_in_all", {frame_of(3, 0x102030), frame_of(3, 0x112233)}, true, 3, Expect::exact},
        TableCase{
            "each_frame_fits_but_not_all", {frame_of(200, 0x000000), frame_of(200, 0x808080)}, true, 8, Expect::exact},
        TableCase{"a_frame_past_256", {frame_of(1000, 0), frame_of(900, 0x000102)}, true, 8, Expect::one_shared_table},
        TableCase{"uncounted_frames_of_their_own", {frame_of(100, 5), frame_of(50, 7)}, false, 8, Expect::exact}),
    test_support::ByCaseName{});

// Uncounted, a frame past 256 colours still has a table a GIF holds.
TEST(UncountedTables, AFrameOfManyColoursIsReducedAlone) {
    dad::AnimColours colours{platform::Memory{}};
    dad::MotionFrame made;
    const Frame frame = frame_of(1000, 0);
    colours.index(frame, made);
    ASSERT_EQ(made.indices.size(), frame.size());
    for (size_t i = 0; i < frame.size(); i += 97) {
        const dad::FullColour ours = shown(made, i);
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(static_cast<int>(ours >> shift & 0xFF) - static_cast<int>(frame[i] >> shift & 0xFF)), 24)
                << i;
    }
}

}  // namespace
