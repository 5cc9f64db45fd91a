// Every pair of default mode and display option through the display
// decision: the final mode, the colour route and the planes on the screen,
// or the silent end.
#include <gtest/gtest.h>

#include <random>

#include "support/picture_run.h"
#include "support/screen_pixels.h"

namespace {

using namespace test_support;
using rastova::DisplayOption;
namespace vm = platform::video_mode;

enum class Route { none, ega, vga };

struct Row {
    int16_t mode;
    DisplayOption option;
    int16_t final_mode;  // 0: no row, the run ends silently
    Route route = Route::none;
    int planes_shown = 0;
};

constexpr DisplayOption V{0}, E{1}, V2{2}, C{3}, H{4}, M{5}, Default{10};

// The table as the display is meant to behave, options made concrete.
// clang-format off
const Row rows[] = {
    {9, H, 9, Route::none, 1},   {9, Default, 9, Route::none, 1},
    {9, V, 0},                   {9, E, 0}, {9, V2, 0}, {9, C, 0}, {9, M, 0},
    {6, E, 14, Route::ega, 1},   {6, V, 14, Route::vga, 1},  {6, V2, 14, Route::vga, 1},
    {6, C, 6, Route::none, 1},   {6, Default, 6, Route::none, 1},  {6, H, 0}, {6, M, 0},
    {4, E, 13, Route::ega, 2},   {4, V, 19, Route::vga, 2},  {4, C, 4, Route::none, 2},
    {4, V2, 13, Route::vga, 2},  {4, Default, 4, Route::none, 2},  {4, H, 0}, {4, M, 0},
    {19, E, 13, Route::ega, 4},  {19, C, 4, Route::none, 2}, {19, V, 19, Route::vga, 8},
    {19, V2, 13, Route::vga, 4}, {19, Default, 19, Route::vga, 8}, {19, H, 0}, {19, M, 0},
    {13, V2, 13, Route::vga, 4}, {13, V, 19, Route::vga, 4}, {13, C, 4, Route::none, 2},
    {13, E, 13, Route::ega, 4},  {13, Default, 13, Route::ega, 4}, {13, H, 0}, {13, M, 0},
    {14, C, 6, Route::none, 1},  {14, V, 14, Route::vga, 4}, {14, V2, 14, Route::vga, 4},
    {14, E, 14, Route::ega, 4},  {14, Default, 14, Route::ega, 4}, {14, H, 0}, {14, M, 0},
    {18, E, 18, Route::ega, 4},  {18, V, 18, Route::vga, 4}, {18, V2, 18, Route::vga, 4},
    {18, Default, 18, Route::vga, 4}, {18, C, 0}, {18, H, 0}, {18, M, 0},
    {16, E, 16, Route::ega, 4},  {16, V, 16, Route::vga, 4}, {16, V2, 16, Route::vga, 4},
    {16, Default, 16, Route::ega, 4}, {16, C, 0}, {16, H, 0}, {16, M, 0},
    {0, V, 0}, {0, E, 0}, {0, V2, 0}, {0, C, 0}, {0, H, 0}, {0, M, 0}, {0, Default, 0},
};
// clang-format on

// The picture each default mode comes from, and the buffers it reserves.
struct Source {
    int16_t mode;
    int16_t width, height, planes;
    rastova::PlaneBufferSet buffers;
};
const Source sources[] = {
    {9, 720, 348, 1, rastova::buffer_set::hercules},        {6, 640, 200, 1, rastova::buffer_set::screen_640x200},
    {4, 320, 200, 2, rastova::buffer_set::screen_320x200},  {19, 320, 200, 8, rastova::buffer_set::screen_320x200},
    {13, 320, 200, 4, rastova::buffer_set::screen_320x200}, {14, 640, 200, 4, rastova::buffer_set::screen_640x200},
    {18, 640, 480, 4, rastova::buffer_set::screen_640x480}, {16, 640, 350, 4, rastova::buffer_set::screen_640x350},
    {0, 352, 240, 4, rastova::buffer_set::screen_640x200},
};

const Source& source_of(int16_t mode) {
    for (const auto& source : sources)
        if (source.mode == mode) return source;
    throw std::logic_error("no source");
}

void fill_random(std::vector<std::vector<uint8_t>>& planes, std::mt19937& random) {
    for (auto& plane : planes)
        for (auto& byte : plane) byte = static_cast<uint8_t>(random());
}

// The colour number of each pixel of a screen of the buffers' row length:
// the sum of the bit values of the first planes_shown planes.
std::vector<uint8_t> expected_colours(const rastova::PlaneBuffers& buffers, ScreenGeometry screen, int planes_shown) {
    std::vector<uint8_t> colours(static_cast<size_t>(screen.width) * screen.height, 0);
    for (int y = 0; y < screen.height; ++y) {
        for (int p = 0; p < planes_shown; ++p) {
            const auto& plane = y < rastova::rows_per_half || buffers.lower_halves.empty() ? buffers.planes[p]
                                                                                           : buffers.lower_halves[p];
            const int row = buffers.lower_halves.empty() ? y : y % rastova::rows_per_half;
            for (int x = 0; x < screen.width; ++x)
                if (plane[static_cast<size_t>(row) * buffers.row_length + x / 8] >> (7 - x % 8) & 1)
                    colours[static_cast<size_t>(y) * screen.width + x] |= static_cast<uint8_t>(1 << p);
        }
    }
    return colours;
}

std::string case_name(const Row& row) {
    return "mode" + std::to_string(row.mode) + "_option" + std::to_string(static_cast<int>(row.option));
}
void PrintTo(const Row& row, std::ostream* os) { *os << case_name(row); }

class DecisionTable : public testing::TestWithParam<Row> {};

TEST_P(DecisionTable, PairGivesItsRow) {
    const Row& row = GetParam();
    const Source& source = source_of(row.mode);
    PictureRun run({});
    auto& state = run.state;
    state.screen_mode = row.mode;
    state.display_option = row.option;
    state.picture_width = source.width;
    state.picture_height = source.height;
    state.plane_count = source.planes;
    state.cmap_seen = true;
    for (int i = 0; i < 3 << source.planes; ++i) state.cmap_data.push_back(static_cast<uint8_t>(i * 5 + 2));
    state.cmap_length = static_cast<int16_t>(state.cmap_data.size());
    rastova::reserve_plane_buffers(state.plane_buffers, source.buffers, run.machine().memory);
    std::mt19937 random(row.mode * 100 + static_cast<int>(row.option));
    fill_random(state.plane_buffers.planes, random);
    fill_random(state.plane_buffers.lower_halves, random);
    const rastova::PlaneBuffers buffers = state.plane_buffers;
    auto& video = run.machine().video;

    StepResult result = run.display();
    if (row.final_mode == 0) {
        EXPECT_EQ(result.end, StepEnd::closing_sequence);
        EXPECT_EQ(video.mode(), vm::text_80x25);
        EXPECT_TRUE(state.dac_table.empty());
        EXPECT_EQ(run.transcript(), "");
        return;
    }
    ASSERT_EQ(result, StepResult{});
    EXPECT_EQ(state.screen_mode, row.final_mode);
    if (row.final_mode == vm::hercules_720x348) {
        EXPECT_EQ(video.hercules_mode_control, 0x0A);
    } else {
        EXPECT_EQ(video.mode(), row.final_mode);
    }
    if (row.option != Default) {
        EXPECT_EQ(state.display_option, row.option);
    }
    EXPECT_NE(state.display_option, Default);

    const size_t colours = state.cmap_data.size() / 3;
    switch (row.route) {
        case Route::none:
            EXPECT_TRUE(state.ega_palette.empty());
            EXPECT_TRUE(state.dac_table.empty());
            break;
        case Route::ega:
            EXPECT_EQ(state.ega_colour_table.size(), 3 * colours);
            EXPECT_TRUE(state.dac_table.empty());
            break;
        case Route::vga:
            EXPECT_TRUE(state.ega_colour_table.empty());
            EXPECT_EQ(state.dac_table.size(), 768u);
            break;
    }
    auto screen = screen_geometry(row.final_mode);
    EXPECT_EQ(read_screen_pixels(video, row.final_mode), expected_colours(buffers, screen, row.planes_shown));
}

INSTANTIATE_TEST_SUITE_P(EveryPair, DecisionTable, testing::ValuesIn(rows),
                         [](const auto& info) { return case_name(info.param); });

// The two 256-colour rows shown in 16 colours cut the picture to 4 planes,
// and E also to the first 16 colours.
TEST(DecisionTable, SixteenColourRowsCutThePicture) {
    for (auto [option, cmap_bytes] : {std::pair{E, size_t{48}}, std::pair{V2, size_t{96}}}) {
        PictureRun run({});
        auto& state = run.state;
        state.screen_mode = 19;
        state.display_option = option;
        state.plane_count = 5;
        state.cmap_data.assign(96, 0x80);
        state.cmap_length = 96;
        rastova::reserve_plane_buffers(state.plane_buffers, rastova::buffer_set::screen_320x200, run.machine().memory);
        ASSERT_EQ(run.display(), StepResult{});
        EXPECT_EQ(state.plane_count, 4);
        EXPECT_EQ(state.cmap_data.size(), cmap_bytes);
        EXPECT_EQ(state.cmap_length, 96);
    }
}

}  // namespace
