// Deluxe Paint animations made by hand with every operation and
// interleave dad reads, converted by the real binary, composited by giflib
// and held frame by frame to ffmpeg's decoding of the same file.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "support/anim_builder.h"
#include "support/case_names.h"
#include "support/gif_frames.h"
#include "support/ilbm_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test_support::AnimFrame;
using test_support::AnimPlan;

// Not a multiple of 32: columns of words, none of longs, would end it.
constexpr int word_width = 40;
constexpr int long_width = 64;
constexpr int frame_height = 12;
constexpr int plane_count = 3;

// Components that 4 bits hold exactly, so that dad's 12-bit colours are
// the file's own.
std::vector<uint8_t> colour_map(int shift) {
    std::vector<uint8_t> cmap;
    for (int i = 0; i < 1 << plane_count; ++i)
        for (int c = 0; c < 3; ++c) cmap.push_back(static_cast<uint8_t>(((i * (c + 3) + shift) % 16) * 17));
    return cmap;
}

// A bar that moves, over a background of stripes, and runs of one colour
// that the deltas can take as runs.
std::vector<uint8_t> moving_picture(int step, int frame_width) {
    std::vector<uint8_t> indices(static_cast<size_t>(frame_width * frame_height));
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x) {
            const bool bar = x >= step * 3 && x < step * 3 + 9;
            indices[static_cast<size_t>(y * frame_width + x)] =
                static_cast<uint8_t>(bar ? (y + step) % 8 : (x / 5 + (y > 6 ? step : 0)) % 8);
        }
    return indices;
}

struct Case {
    std::string what;
    uint8_t operation;
    bool long_items;
    uint8_t interleave;
    bool colour_change = false;
    bool closing_frames = false;
    // ffmpeg takes every delta against the frame two back.
    bool ffmpeg_reads = true;
    int frame_width = 0;  // when not the width of the items
    int width() const {
        if (frame_width != 0) return frame_width;
        return long_items ? long_width : word_width;
    }
};

std::string case_name(const Case& c) { return c.what; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

AnimPlan plan_of(const Case& c) {
    const int frame_width = c.width();
    AnimPlan plan{frame_width, frame_height, plane_count, colour_map(0), c.operation, c.long_items, c.interleave, {}};
    const int steps = 6;
    for (int k = 0; k < steps; ++k) {
        // ffmpeg shows the first frame for 10 sixtieths whatever its ANHD says.
        AnimFrame frame{moving_picture(k, frame_width), static_cast<uint32_t>(k == 0 ? 10 : 2 + k), {}};
        if (c.colour_change && k == 3) frame.cmap = colour_map(5);
        plan.frames.push_back(frame);
    }
    if (c.closing_frames) {
        // Deluxe Paint ends with the first two frames again, for its loop.
        plan.frames.push_back({moving_picture(0, frame_width), 4, {}});
        plan.frames.push_back({moving_picture(1, frame_width), 4, {}});
    }
    return plan;
}

struct FfmpegFrames {
    std::vector<std::vector<uint8_t>> rgb;
    std::vector<long> starts;  // in sixtieths
};

FfmpegFrames ffmpeg_decoding(const std::filesystem::path& anim, const std::filesystem::path& dir, int frame_width) {
    FfmpegFrames frames;
    const auto raw = test_support::run_program(
        "/usr/bin/ffmpeg",
        {"-v", "error", "-i", anim.string(), "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        dir);
    EXPECT_EQ(raw.exit_code, 0) << raw.err;
    const size_t frame_bytes = static_cast<size_t>(frame_width * frame_height * 3);
    for (size_t at = 0; at + frame_bytes <= raw.out.size(); at += frame_bytes)
        frames.rgb.emplace_back(raw.out.begin() + static_cast<long>(at),
                                raw.out.begin() + static_cast<long>(at + frame_bytes));
    const auto md5 = test_support::run_program(
        "/usr/bin/ffmpeg",
        {"-v", "error", "-i", anim.string(), "-fps_mode", "passthrough", "-f", "framemd5", "-pix_fmt", "rgb24", "-"},
        dir);
    std::istringstream lines(md5.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string stream, dts, pts;
        std::getline(fields, stream, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, pts, ',');
        frames.starts.push_back(std::stol(pts));
    }
    return frames;
}

long centiseconds(long jiffies) { return (jiffies * 200 + 60) / 120; }

// The picture a frame was made as, in its colours.
std::vector<uint8_t> intended_rgb(const AnimPlan& plan, size_t k) {
    std::vector<uint8_t> cmap = plan.cmap;
    for (size_t i = 1; i <= k; ++i)
        if (!plan.frames[i].cmap.empty()) cmap = plan.frames[i].cmap;
    std::vector<uint8_t> rgb;
    for (uint8_t index : plan.frames[k].indices)
        rgb.insert(rgb.end(), cmap.begin() + index * 3, cmap.begin() + index * 3 + 3);
    return rgb;
}

class AnimOracle : public testing::TestWithParam<Case> {};

TEST_P(AnimOracle, EveryFrameAsFfmpegDecodesIt) {
    const Case& c = GetParam();
    test_support::TempDir dir;
    const AnimPlan plan = plan_of(c);
    test_support::write_file(dir / "MOVES.ANIM", test_support::anim_file(plan));
    const auto run = test_support::run_program(DAD_BIN, {"MOVES.ANIM"}, dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string error;
    const auto gif = test_support::composite_gif_file(dir / "MOVES.GIF", &error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->version, "89a");
    EXPECT_TRUE(gif->loops);
    const FfmpegFrames ffmpeg = ffmpeg_decoding(dir / "MOVES.ANIM", dir.path, c.width());
    // Deluxe Paint's closing frames are for its own loop, not shown twice.
    const size_t shown = c.closing_frames ? ffmpeg.rgb.size() - 2 : ffmpeg.rgb.size();
    ASSERT_EQ(gif->frames.size(), shown);
    for (size_t k = 0; k < shown; ++k) {
        EXPECT_EQ(gif->frames[k].rgb, intended_rgb(plan, k)) << "frame " << k << " as made";
        if (c.ffmpeg_reads) {
            EXPECT_EQ(gif->frames[k].rgb, ffmpeg.rgb[k]) << "frame " << k << " as ffmpeg decodes it";
        }
        if (k + 1 < ffmpeg.starts.size()) {
            EXPECT_EQ(gif->frames[k].delay, centiseconds(ffmpeg.starts[k + 1]) - centiseconds(ffmpeg.starts[k]))
                << "frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachOperation, AnimOracle,
    testing::Values(Case{"whole_frames_op0", 0, false, 0}, Case{"byte_vertical_op5", 5, false, 0},
                    Case{"byte_vertical_op5_interleave_1", 5, false, 1, false, false, false},
                    Case{"short_vertical_op7", 7, false, 0}, Case{"long_vertical_op7", 7, true, 0},
                    Case{"word_vertical_op8", 8, false, 0}, Case{"long_vertical_op8", 8, true, 0},
                    Case{"colour_map_from_frame_3", 5, false, 0, true},
                    Case{"closing_frames_of_deluxe_paint", 5, false, 0, false, true},
                    Case{"graham_op_j_a_screen_wide", 'J', false, 0, false, false, true, 320},
                    Case{"graham_op_j_narrower_than_a_screen", 'J', false, 0, false, false, true, 288},
                    Case{"graham_op_j_wider_than_a_screen", 'J', false, 0, false, false, true, 352},
                    Case{"long_vertical_op_l", 'l', false, 0, false, false, true, 48}),
    test_support::ByCaseName{});

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// A first frame, then later frames of hand-written chunks.
Bytes anim_with(const std::vector<std::vector<Bytes>>& later) {
    AnimPlan plan{word_width, frame_height, plane_count, colour_map(0),
                  5,          false,        0,           {AnimFrame{moving_picture(0, word_width), 10, {}}}};
    Bytes first = test_support::anim_file(plan);
    std::vector<Bytes> forms{Bytes(first.begin() + 12, first.end())};
    for (const auto& chunks : later) forms.push_back(test_support::iff_form(chunks));
    return test_support::iff_form(forms, "ANIM");
}

Bytes anhd(uint8_t operation, uint32_t reltime) {
    Bytes data(40, 0);
    data[0] = operation;
    for (size_t i = 0; i < 4; ++i) data[14 + i] = static_cast<uint8_t>(reltime >> (24 - 8 * i));
    return test_support::iff_chunk("ANHD", data);
}

// A DLTA whose plane 0 pointer leads to these ops.
Bytes delta_with(const Bytes& ops, uint32_t pointer = 64) {
    Bytes data(64 + ops.size(), 0);
    for (size_t i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(pointer >> (24 - 8 * i));
    std::copy(ops.begin(), ops.end(), data.begin() + 64);
    return test_support::iff_chunk("DLTA", data);
}

// A DLTA of these bytes as they are (operation J).
Bytes raw_delta(const Bytes& data) { return test_support::iff_chunk("DLTA", data); }

// A DLTA of operation l whose plane 0 takes these words and this list of
// offsets and counts; the pointers count words from the chunk's start.
Bytes long_vertical_delta(const Bytes& values, const Bytes& offsets, uint32_t offsets_pointer = 0) {
    Bytes data(64 + values.size() + offsets.size(), 0);
    std::copy(values.begin(), values.end(), data.begin() + 64);
    std::copy(offsets.begin(), offsets.end(), data.begin() + 64 + static_cast<long>(values.size()));
    const uint32_t values_at = 32;
    if (offsets_pointer == 0) offsets_pointer = static_cast<uint32_t>((64 + values.size()) / 2);
    for (size_t i = 0; i < 4; ++i) {
        data[i] = static_cast<uint8_t>(values_at >> (24 - 8 * i));
        data[32 + i] = static_cast<uint8_t>(offsets_pointer >> (24 - 8 * i));
    }
    return test_support::iff_chunk("DLTA", data);
}

struct BadCase {
    std::string what;
    std::function<Bytes()> file;  // made when the case runs
    bool converted;               // a GIF is written all the same
    std::string reason;           // on standard error
};
std::string case_name(const BadCase& c) { return c.what; }
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.what; }

class DamagedAnim : public testing::TestWithParam<BadCase> {};

// Damaged or absurd animations are refused or clipped, without a partial
// GIF: an older one stays as it was unless a whole new one replaces it.
TEST_P(DamagedAnim, RefusedOrClippedAndAnOlderGifKept) {
    const BadCase& c = GetParam();
    test_support::TempDir dir;
    test_support::write_file(dir / "BAD.ANM", c.file());
    const Bytes older{'o', 'l', 'd'};
    test_support::write_file(dir / "BAD.GIF", older);
    const auto run = test_support::run_program(DAD_BIN, {"BAD.ANM"}, dir.path);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    if (c.converted) {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        std::string error;
        EXPECT_TRUE(test_support::composite_gif_file(dir / "BAD.GIF", &error)) << error;
    } else {
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(test_support::read_file(dir / "BAD.GIF"), older);
    }
}

Bytes many_frames(size_t count) {
    std::vector<std::vector<Bytes>> later(count, std::vector<Bytes>{anhd(5, 1)});
    return anim_with(later);
}

INSTANTIATE_TEST_SUITE_P(
    EachDamage, DamagedAnim,
    testing::Values(
        BadCase{"an_operation_dad_does_not_read_is_named",
                [] {
                    return anim_with({{anhd(4, 2), delta_with({})}});
                },
                false, "changes by operation 4 (general delta), which dad does not read"},
        BadCase{"j_a_column_below_the_frame",
                [] {
                    return anim_with(
                        {{anhd('J', 2), raw_delta({0, 1, 0, 0, 0, 2, 0, 1, 0x7F, 0xF0, 1, 2, 3, 4, 5, 6, 0, 0})}});
                },
                true, ""},
        BadCase{"j_a_rectangle_wider_than_the_frame",
                [] {
                    return anim_with(
                        {{anhd('J', 2),
                          raw_delta({0,  2,  0,  0,  0,  1,  0,  9,  0,  1,  0,  3,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10,
                                     11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 0, 0, 0})}});
                },
                true, ""},
        BadCase{"j_counts_past_the_data",
                [] {
                    return anim_with(
                        {{anhd('J', 2), raw_delta({0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 2, 3})}});
                },
                true, ""},
        BadCase{"j_groups_of_nothing_many_times",
                [] {
                    Bytes data{0, 2, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
                    data.resize(data.size() + 2 * 0xFFFF, 0);
                    return anim_with({{anhd('J', 2), raw_delta(data)}});
                },
                true, ""},
        BadCase{"j_a_block_of_unknown_type",
                [] {
                    return anim_with({{anhd('J', 2), raw_delta({0, 7, 0, 0, 0, 1})}});
                },
                true, ""},
        BadCase{"l_words_below_the_frame",
                [] {
                    return anim_with(
                        {{anhd('l', 2), long_vertical_delta({0, 9, 0, 8, 0, 7},
                                                            {0x7F, 0xFF, 0x7F, 0xFF, 0, 4, 0x80, 0x00, 0xFF, 0xFF})}});
                },
                true, ""},
        BadCase{"l_counts_past_the_data",
                [] {
                    return anim_with({{anhd('l', 2), long_vertical_delta({0, 9}, {0, 0, 0x7F, 0xFF, 0xFF, 0xFF})}});
                },
                true, ""},
        BadCase{
            "l_a_list_past_the_delta",
            [] {
                return anim_with({{anhd('l', 2), long_vertical_delta({0, 9}, {0, 0, 0, 1, 0xFF, 0xFF}, 0x7FFFFFFF)}});
            },
            true, ""},
        BadCase{"l_a_list_without_its_end",
                [] {
                    return anim_with({{anhd('l', 2), long_vertical_delta({0, 9}, {0, 0, 0xFF, 0xFE})}});
                },
                true, ""},
        BadCase{"a_frame_without_its_header", [] { return anim_with({{delta_with({})}}); }, false,
                "has no animation header"},
        BadCase{"more_frames_than_dad_converts", [] { return many_frames(20001); }, false, "more than 20000 frames"},
        BadCase{"a_run_past_the_bottom",
                [] {
                    return anim_with({{anhd(5, 2), delta_with({1, 0, 255, 7})}});
                },
                true, ""},
        BadCase{"a_skip_past_the_bottom_then_values",
                [] {
                    return anim_with({{anhd(5, 2), delta_with({2, 127, 0x83, 1, 2, 3})}});
                },
                true, ""},
        BadCase{"counts_past_the_data",
                [] {
                    return anim_with({{anhd(5, 2), delta_with({255, 0x85, 1})}});
                },
                true, ""},
        BadCase{"a_pointer_past_the_delta",
                [] {
                    return anim_with({{anhd(5, 2), delta_with({1, 0x81, 9}, 0x7FFFFFF0)}});
                },
                true, ""},
        BadCase{"a_delay_longer_than_a_gif_holds",
                [] {
                    return anim_with(
                        {{anhd(5, 0xFFFFFFFF), delta_with({1, 0x81, 9})}, {anhd(5, 2), delta_with({1, 0x81, 3})}});
                },
                true, "longer than a GIF holds"}),
    test_support::ByCaseName{});

// A wildcard keeps to the .DAD and .IFF names: an animation is converted
// when it is named in full.
TEST(AnimNames, AWildcardPassesOverAnAnimOfAnotherName) {
    test_support::TempDir dir;
    test_support::write_file(dir / "MOVES.ANM", anim_with({{anhd(5, 2), delta_with({1, 0x81, 9})}}));
    const auto matched = test_support::run_program(DAD_BIN, {"MOVES.*"}, dir.path);
    EXPECT_EQ(matched.exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "MOVES.GIF"));
    const auto named = test_support::run_program(DAD_BIN, {"MOVES.ANM"}, dir.path);
    EXPECT_EQ(named.exit_code, 0) << named.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "MOVES.GIF"));
}

// Grey output holds for animations and colour cycling as for a still GIF.
TEST(AnimGrey, EveryFrameGreyWithTheGreyOption) {
    test_support::TempDir dir;
    test_support::write_file(dir / "MOVES.ANM", anim_with({{anhd(5, 2), delta_with({1, 0x81, 9})}}));
    const auto run = test_support::run_program(DAD_BIN, {"/b", "MOVES.ANM"}, dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string error;
    const auto gif = test_support::composite_gif_file(dir / "MOVES.GIF", &error);
    ASSERT_TRUE(gif) << error;
    ASSERT_EQ(gif->frames.size(), 2u);
    for (const auto& frame : gif->frames)
        for (size_t i = 0; i < frame.rgb.size(); i += 3) {
            EXPECT_EQ(frame.rgb[i], frame.rgb[i + 1]);
            EXPECT_EQ(frame.rgb[i], frame.rgb[i + 2]);
        }
}

}  // namespace

namespace {

// A form of another type among the frames (a sound, say) is passed over
// by its own length, and the frame after it is read.
TEST(AnimForms, AFormOfAnotherTypeIsPassedOverAlone) {
    AnimPlan plan{word_width, frame_height, plane_count, colour_map(0),
                  5,          false,        0,           {AnimFrame{moving_picture(0, word_width), 10, {}}}};
    const Bytes first = test_support::anim_file(plan);
    const Bytes file =
        test_support::iff_form({Bytes(first.begin() + 12, first.end()),
                                test_support::iff_form({test_support::iff_chunk("VHDR", Bytes(20, 0))}, "8SVX"),
                                test_support::iff_form({anhd(5, 2), delta_with({1, 0x81, 9})})},
                               "ANIM");
    test_support::TempDir dir;
    test_support::write_file(dir / "MOVES.ANM", file);
    const auto run = test_support::run_program(DAD_BIN, {"MOVES.ANM"}, dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string error;
    const auto gif = test_support::composite_gif_file(dir / "MOVES.GIF", &error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->frames.size(), 2u);
}

}  // namespace
