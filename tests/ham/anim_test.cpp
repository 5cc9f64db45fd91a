// Deluxe Paint animations made by hand with every operation and
// interleave dad reads, converted by the real binary, composited by giflib
// and held frame by frame to ffmpeg's decoding of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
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
            indices[static_cast<size_t>(y) * frame_width + x] =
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
    const size_t frame_bytes = static_cast<size_t>(frame_width) * frame_height * 3;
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

// The plan written as MOVES.ANIM, converted by dad, as giflib composites its GIF.
std::optional<test_support::ShownAnimation> converted(const test_support::TempDir& dir, const AnimPlan& plan) {
    test_support::write_file(dir / "MOVES.ANIM", test_support::anim_file(plan));
    const auto run = test_support::run_program(DAD_BIN, {"MOVES.ANIM"}, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string error;
    auto gif = test_support::composite_gif_file(dir / "MOVES.GIF", &error);
    EXPECT_TRUE(gif) << error;
    return gif;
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
    const auto gif = converted(dir, plan);
    ASSERT_TRUE(gif);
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

// Animations of hold-and-modify and deep frames: each frame's own colours
// made into a table, held to ffmpeg's decoding exactly where the colours fit
// in 256, within a bound where they must be reduced.
enum class Tables { one_exact, each_frame_exact, one_reduced };

struct DeepCase {
    std::string what;
    int planes;
    uint32_t camg;
    uint8_t operation;
    int width;
    std::function<uint32_t(int x, int y, int k)> value;  // of the pixel in frame k
    std::vector<uint8_t> cmap;
    Tables tables;
};
std::string case_name(const DeepCase& c) { return c.what; }
void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.what; }

constexpr uint32_t ham_bit = 0x800;
constexpr int deep_frames = 6;

// Components of four bits (HAM6) or with their two lowest bits clear (HAM8),
// so that the file's colours are the ones either reading gives.
std::vector<uint8_t> ham_map(int entries, int scale) {
    std::vector<uint8_t> cmap;
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c) cmap.push_back(static_cast<uint8_t>((i * (c + 5) + c) % (256 / scale) * scale));
    return cmap;
}

size_t distinct_colours(const std::vector<std::vector<uint8_t>>& frames) {
    std::set<uint32_t> colours;
    for (const auto& rgb : frames)
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            colours.insert(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    return colours.size();
}

class DeepAnimOracle : public testing::TestWithParam<DeepCase> {};

TEST_P(DeepAnimOracle, EveryFrameAsFfmpegDecodesItWithinItsTable) {
    const DeepCase& c = GetParam();
    test_support::TempDir dir;
    AnimPlan plan{c.width, frame_height, c.planes, c.cmap, c.operation, false, 0, {}, c.camg};
    for (int k = 0; k < deep_frames; ++k) {
        AnimFrame frame{{}, static_cast<uint32_t>(k == 0 ? 10 : 3), {}, {}};
        for (int y = 0; y < frame_height; ++y)
            for (int x = 0; x < c.width; ++x) frame.deep.push_back(c.value(x, y, k));
        plan.frames.push_back(frame);
    }
    const auto gif = converted(dir, plan);
    ASSERT_TRUE(gif);
    const FfmpegFrames ffmpeg = ffmpeg_decoding(dir / "MOVES.ANIM", dir.path, c.width);
    ASSERT_EQ(ffmpeg.rgb.size(), static_cast<size_t>(deep_frames));
    ASSERT_EQ(gif->frames.size(), ffmpeg.rgb.size());
    // The case is what it says it is.
    size_t most_in_a_frame = 0;
    for (const auto& rgb : ffmpeg.rgb) most_in_a_frame = std::max(most_in_a_frame, distinct_colours({rgb}));
    const size_t in_all = distinct_colours(ffmpeg.rgb);
    switch (c.tables) {
        case Tables::one_exact: ASSERT_LE(in_all, 256u); break;
        case Tables::each_frame_exact:
            ASSERT_GT(in_all, 256u);
            ASSERT_LE(most_in_a_frame, 256u);
            break;
        case Tables::one_reduced: ASSERT_GT(most_in_a_frame, 256u); break;
    }
    for (size_t k = 0; k < gif->frames.size(); ++k) {
        const std::vector<uint8_t>& ours = gif->frames[k].rgb;
        const std::vector<uint8_t>& theirs = ffmpeg.rgb[k];
        ASSERT_EQ(ours.size(), theirs.size());
        if (c.tables != Tables::one_reduced) {
            EXPECT_EQ(ours, theirs) << "frame " << k;
            continue;
        }
        // Reduced to 256 of smooth colours: each component near, and on the
        // whole nearer still.
        long total = 0;
        int largest = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const int error = std::abs(int{ours[i]} - int{theirs[i]});
            total += error;
            largest = std::max(largest, error);
        }
        EXPECT_LE(largest, 24) << "frame " << k;
        EXPECT_LE(static_cast<double>(total) / static_cast<double>(ours.size()), 3.0) << "frame " << k;
        // One table for all frames: a pixel that stays keeps its colour.
        if (k == 0) continue;
        for (size_t i = 0; i < ours.size(); i += 3) {
            if (!std::equal(theirs.begin() + static_cast<long>(i), theirs.begin() + static_cast<long>(i + 3),
                            ffmpeg.rgb[k - 1].begin() + static_cast<long>(i)))
                continue;
            ASSERT_TRUE(std::equal(ours.begin() + static_cast<long>(i), ours.begin() + static_cast<long>(i + 3),
                                   gif->frames[k - 1].rgb.begin() + static_cast<long>(i)))
                << "pixel " << i / 3 << " of frame " << k << " flickers";
        }
    }
}

// Hold-and-modify: a palette colour at the start of each band, then one
// component changed a pixel at a time.
uint32_t ham_value(int x, int data, int data_bits) {
    const uint32_t control = x % 4 == 0 ? 0 : static_cast<uint32_t>(1 + x % 3);
    return control << data_bits | static_cast<uint32_t>(data);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, DeepAnimOracle,
    testing::Values(DeepCase{"ham6_in_one_table", 6, ham_bit, 5, 32,
                             [](int x, int y, int k) {
                                 return ham_value(x, x % 4 == 0 ? (y % 3 + k % 2) : (x / 4 + k) % 16, 4);
                             },
                             ham_map(16, 17), Tables::one_exact},
                    DeepCase{"ham8_a_table_a_frame", 8, ham_bit, 'J', 32,
                             [](int x, int y, int k) {
                                 return ham_value(x, x % 4 == 0 ? y % 6 + k * 7 : (x * 3 + y % 6 * 5 + k * 11) % 16, 6);
                             },
                             ham_map(64, 4), Tables::each_frame_exact},
                    DeepCase{"deep_24_planes_reduced",
                             24,
                             0,
                             0,
                             48,
                             [](int x, int y, int k) {
                                 const bool bar = x >= k * 6 && x < k * 6 + 8;
                                 const uint32_t red = static_cast<uint32_t>(x * 5);
                                 const uint32_t green = static_cast<uint32_t>(y * 20);
                                 const uint32_t blue =
                                     bar ? static_cast<uint32_t>(200 - y * 8) : static_cast<uint32_t>(x + y) * 3;
                                 return red | green << 8 | blue << 16;
                             },
                             {},
                             Tables::one_reduced}),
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
