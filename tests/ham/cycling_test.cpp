// Colour cycling as dad --cycle writes it, run as a user would: every
// frame, composited by giflib, is the still picture with its palette
// rotated as a model of the ranges' rules says, and the loop lasts one
// period of all the ranges together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string_view>

#include "support/anim_builder.h"
#include "support/case_names.h"
#include "support/gif_frames.h"
#include "support/ilbm_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int width = 32;
constexpr int height = 6;
constexpr int planes = 4;
constexpr int registers = 1 << planes;

// A range as the model takes it: its registers in order, whether the
// colours move backwards, and the time of a step in seconds as a fraction.
struct ModelRange {
    std::vector<int> cells;
    bool reverse = false;
    long step_numerator = 1;
    long step_denominator = 1;
};

struct Chunk {
    Bytes bytes;
    std::optional<ModelRange> model;  // none: it does not cycle
};

Bytes be16(int v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes be32(long v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

std::vector<int> span_of(int low, int high) {
    std::vector<int> cells(static_cast<size_t>(high - low + 1));
    std::iota(cells.begin(), cells.end(), low);
    return cells;
}

// CRNG: a rate of 16,384 is 60 steps a second; flag 1 active, 2 reverse.
Chunk crng(int rate, int flags, int low, int high) {
    Bytes data = test_support::joined(
        {be16(0), be16(rate), be16(flags), {static_cast<uint8_t>(low)}, {static_cast<uint8_t>(high)}});
    Chunk chunk{test_support::iff_chunk("CRNG", data), std::nullopt};
    if ((flags & 1) && rate > 0 && low < high && low < registers - 1)
        chunk.model = ModelRange{span_of(low, std::min(high, registers - 1)), (flags & 2) != 0, 16384, 60L * rate};
    return chunk;
}

Chunk ccrt(int direction, int start, int end, long seconds, long microseconds) {
    Bytes data = test_support::joined({be16(direction & 0xFFFF),
                                       {static_cast<uint8_t>(start)},
                                       {static_cast<uint8_t>(end)},
                                       be32(seconds),
                                       be32(microseconds),
                                       be16(0)});
    Chunk chunk{test_support::iff_chunk("CCRT", data), std::nullopt};
    if (direction != 0 && start < end)
        chunk.model = ModelRange{span_of(start, end), direction < 0, seconds * 1000000 + microseconds, 1000000};
    return chunk;
}

// DRNG with one fixed colour and register cells given as (cell, register).
Chunk drng(int rate, int min, int max, const std::vector<std::pair<int, int>>& cells) {
    Bytes data = test_support::joined({{static_cast<uint8_t>(min), static_cast<uint8_t>(max)},
                                       be16(rate),
                                       be16(1),
                                       {1, static_cast<uint8_t>(cells.size())},
                                       {0, 255, 0, 0}});
    for (const auto& [cell, reg] : cells)
        data.insert(data.end(), {static_cast<uint8_t>(cell), static_cast<uint8_t>(reg)});
    std::vector<std::pair<int, int>> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    ModelRange model{{}, false, 16384, 60L * rate};
    // A register named twice cycles once, at its first cell.
    for (const auto& [cell, reg] : sorted)
        if (cell >= min && cell <= max && std::find(model.cells.begin(), model.cells.end(), reg) == model.cells.end())
            model.cells.push_back(reg);
    return {test_support::iff_chunk("DRNG", data), model};
}

// Components that 4 bits hold exactly: the still GIF's 12-bit colours are the file's.
Bytes colour_map() {
    Bytes cmap;
    for (int i = 0; i < registers; ++i)
        for (int c = 0; c < 3; ++c) cmap.push_back(static_cast<uint8_t>(((i * (2 * c + 3) + c) % 16) * 17));
    return cmap;
}

// Every register shown, in stripes, and a corner of register 0 that no range moves.
Bytes indices() {
    Bytes out(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(y == 0 && x < 4 ? 0 : (x / 2 + y) % 16);
    return out;
}

Bytes picture_with(const std::vector<Chunk>& ranges) {
    test_support::BitmapHeader header{width, height, planes, 0, 0};
    std::vector<Bytes> chunks{test_support::iff_chunk("BMHD", test_support::bmhd_data(header)),
                              test_support::iff_chunk("CMAP", colour_map())};
    for (const Chunk& range : ranges) chunks.push_back(range.bytes);
    chunks.push_back(test_support::iff_chunk("BODY", test_support::planar_body(indices(), width, height, planes)));
    return test_support::iff_form(chunks);
}

// The model: step k of a range falls at k times its step time, rounded
// to the nearest centisecond; the colours move one register along the
// range at each step (towards higher registers unless reversed), steps
// in time order and, at one time, in the order of the chunks.
struct Step {
    long centisecond;
    size_t range;
};

long rounded_centiseconds(long k, const ModelRange& r) {
    return (2 * k * r.step_numerator * 100 + r.step_denominator) / (2 * r.step_denominator);
}

Bytes palette_at(const std::vector<ModelRange>& ranges, long centisecond) {
    std::vector<Step> steps;
    for (size_t i = 0; i < ranges.size(); ++i)
        for (long k = 1; rounded_centiseconds(k, ranges[i]) <= centisecond; ++k)
            steps.push_back({rounded_centiseconds(k, ranges[i]), i});
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        return a.centisecond != b.centisecond ? a.centisecond < b.centisecond : a.range < b.range;
    });
    Bytes palette = colour_map();
    for (const Step& step : steps) {
        const std::vector<int>& cells = ranges[step.range].cells;
        Bytes before = palette;
        for (size_t j = 0; j < cells.size(); ++j) {
            const size_t from =
                ranges[step.range].reverse ? (j + 1) % cells.size() : (j + cells.size() - 1) % cells.size();
            std::copy_n(before.begin() + cells[from] * 3, 3, palette.begin() + cells[j] * 3);
        }
    }
    return palette;
}

Bytes shown_with(const Bytes& palette) {
    Bytes rgb;
    for (uint8_t index : indices()) rgb.insert(rgb.end(), palette.begin() + index * 3, palette.begin() + index * 3 + 3);
    return rgb;
}

long gcd_of(long a, long b) { return std::gcd(a, b); }

// One period of all ranges together, in centiseconds, rounded.
long period_centiseconds(const std::vector<ModelRange>& ranges) {
    long numerator = 0, denominator = 0;
    for (const ModelRange& r : ranges) {
        long n = r.step_numerator * static_cast<long>(r.cells.size());
        long d = r.step_denominator;
        const long g = gcd_of(n, d);
        n /= g;
        d /= g;
        if (numerator == 0) {
            numerator = n;
            denominator = d;
        } else {
            numerator = numerator / gcd_of(numerator, n) * n;
            denominator = gcd_of(denominator, d);
        }
    }
    return (numerator * 200 + denominator) / (2 * denominator);
}

struct Case {
    std::string what;
    std::vector<Chunk> ranges;
};
std::string case_name(const Case& c) { return c.what; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::vector<ModelRange> models_of(const Case& c) {
    std::vector<ModelRange> models;
    for (const Chunk& chunk : c.ranges)
        if (chunk.model) models.push_back(*chunk.model);
    return models;
}

class Cycling : public testing::TestWithParam<Case> {};

TEST_P(Cycling, EveryFrameIsThePaletteTheRulesGive) {
    const Case& c = GetParam();
    test_support::TempDir dir;
    test_support::write_file(dir / "CYCLE.LBM", picture_with(c.ranges));
    const auto still = test_support::run_program(DAD_BIN, {"CYCLE.LBM"}, dir.path);
    ASSERT_EQ(still.exit_code, 0) << still.err;
    std::filesystem::rename(dir / "CYCLE.GIF", dir / "STILL.GIF");
    const auto run = test_support::run_program(DAD_BIN, {"--cycle", "CYCLE.LBM"}, dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string error;
    const auto gif = test_support::composite_gif_file(dir / "CYCLE.GIF", &error);
    const auto still_gif = test_support::composite_gif_file(dir / "STILL.GIF", &error);
    ASSERT_TRUE(gif && still_gif) << error;
    EXPECT_EQ(gif->frames.front().rgb, still_gif->frames.front().rgb) << "the first frame is the still picture";
    const std::vector<ModelRange> models = models_of(c);
    long start = 0;
    for (size_t k = 0; k < gif->frames.size(); ++k) {
        // The first frame is the picture itself, also when a step rounds to 0.
        EXPECT_EQ(gif->frames[k].rgb, shown_with(palette_at(models, k == 0 ? -1 : start)))
            << "frame " << k << " at " << start;
        start += gif->frames[k].delay;
    }
    EXPECT_EQ(gif->version, "89a");
    EXPECT_TRUE(gif->loops);
    EXPECT_GT(gif->frames.size(), 1u);
    EXPECT_EQ(start, period_centiseconds(models)) << "the loop lasts one period";
    RecordProperty("still_gif_bytes", std::to_string(std::filesystem::file_size(dir / "STILL.GIF")));
    RecordProperty("cycling_gif_bytes", std::to_string(std::filesystem::file_size(dir / "CYCLE.GIF")));
}

INSTANTIATE_TEST_SUITE_P(
    EachRule, Cycling,
    testing::Values(Case{"forward_crng", {crng(4096, 1, 2, 5)}}, Case{"reverse_crng", {crng(4096, 3, 2, 5)}},
                    Case{"overlapping_ranges", {crng(8192, 1, 2, 6), crng(4096, 1, 4, 9)}},
                    Case{"differently_timed_crng_and_ccrt", {crng(8192, 1, 1, 4), ccrt(1, 8, 10, 0, 50000)}},
                    Case{"ccrt_backwards", {ccrt(-1, 3, 12, 0, 40000)}},
                    Case{"drng_register_cells", {drng(5461, 0, 20, {{9, 12}, {2, 3}, {5, 7}, {30, 1}})}},
                    Case{"drng_register_named_twice", {drng(5461, 0, 20, {{9, 12}, {2, 3}, {5, 12}, {7, 3}, {8, 6}})}},
                    Case{"inactive_and_single_colour_beside_an_active_one",
                         {crng(4096, 0, 1, 9), crng(4096, 1, 6, 6), crng(16384, 1, 10, 13)}},
                    Case{"range_past_the_palette_is_cut_to_it", {crng(6000, 1, 12, 200)}},
                    Case{"steps_faster_than_a_centisecond", {crng(65535, 1, 2, 5)}}),
    test_support::ByCaseName{});

// What holds the picture: nothing, or a container of it; or a raw
// hold-and-modify file instead.
enum class Holder { none, raw, cat, list };

struct StillCase {
    std::string what;
    std::vector<Chunk> ranges;
    std::string reason;
    Holder holder = Holder::none;
};

// The picture as the one member of a CAT or LIST.
Bytes contained(std::string_view id, const Bytes& form) {
    Bytes file(id.begin(), id.end());
    const auto length = static_cast<uint32_t>(4 + form.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(length >> shift));
    file.insert(file.end(), {'I', 'L', 'B', 'M'});
    file.insert(file.end(), form.begin(), form.end());
    return file;
}

Bytes still_file(const StillCase& c) {
    switch (c.holder) {
        case Holder::raw: return Bytes(48000, 0);
        case Holder::cat: return contained("CAT ", picture_with(c.ranges));
        case Holder::list: return contained("LIST", picture_with(c.ranges));
        case Holder::none: break;
    }
    return picture_with(c.ranges);
}
std::string case_name(const StillCase& c) { return c.what; }
void PrintTo(const StillCase& c, std::ostream* os) { *os << c.what; }

class NoMotion : public testing::TestWithParam<StillCase> {};

// A picture with nothing to cycle is written as the still GIF, byte for
// byte, with one line on standard error saying why.
TEST_P(NoMotion, WrittenAsTheStillGifWithTheReason) {
    const StillCase& c = GetParam();
    test_support::TempDir dir;
    const std::string name = c.holder == Holder::raw ? "CYCLE.DAD" : "CYCLE.LBM";
    test_support::write_file(dir / name, still_file(c));
    ASSERT_EQ(test_support::run_program(DAD_BIN, {name}, dir.path).exit_code, 0);
    const Bytes still = test_support::read_file(dir / "CYCLE.GIF");
    const auto run = test_support::run_program(DAD_BIN, {"--cycle", name}, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(test_support::read_file(dir / "CYCLE.GIF"), still);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("written as a still GIF"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    EachReason, NoMotion,
    testing::Values(
        StillCase{"no_range", {}, "no colour cycling range is active"},
        StillCase{"inactive_range", {crng(4096, 0, 2, 5)}, "no colour cycling range is active"},
        StillCase{"single_colour_range", {crng(4096, 1, 5, 5)}, "no colour cycling range is active"},
        StillCase{"low_above_high", {crng(4096, 1, 9, 3)}, "runs backwards"},
        StillCase{"range_outside_the_palette", {crng(4096, 1, 40, 60)}, "outside the 16 colours"},
        StillCase{"raw_hold_and_modify_file", {}, "has no colour cycling", Holder::raw},
        StillCase{"cat_of_a_cycling_picture", {crng(4096, 1, 2, 5)}, "a picture on its own only", Holder::cat},
        StillCase{"list_of_a_cycling_picture", {crng(4096, 1, 2, 5)}, "a picture on its own only", Holder::list}),
    test_support::ByCaseName{});

// Ranges whose common period is far longer than the frame budget: the
// loop is cut, said on standard error, where the colours come nearest the first.
TEST(CyclingBudget, APeriodPastTheBudgetIsCutAndSaid) {
    test_support::TempDir dir;
    test_support::write_file(dir / "CYCLE.LBM",
                             picture_with({crng(16383, 1, 1, 7), ccrt(1, 8, 15, 0, 10007), crng(9001, 1, 3, 13)}));
    const auto run = test_support::run_program(DAD_BIN, {"--cycle", "CYCLE.LBM"}, dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("the loop ends after"), std::string::npos) << run.err;
    std::string error;
    const auto gif = test_support::composite_gif_file(dir / "CYCLE.GIF", &error);
    ASSERT_TRUE(gif) << error;
    EXPECT_LE(gif->frames.size(), 1000u);
    EXPECT_GE(gif->frames.size(), 2u);
}

}  // namespace
