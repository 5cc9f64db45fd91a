#include "ham_viewer/gif_viewer.h"

#include <gtest/gtest.h>

#include <array>

#include "support/gif_samples.h"
#include "support/picture_run.h"
#include "support/scripted_machine.h"

namespace rastova {
namespace {

using viewer_test::Picture;
namespace mode = platform::video_mode;

using Rgb = std::array<uint8_t, 3>;

// The colour the adapter shows for each value 0..255 under its current DAC,
// found by letting it render every value once.
std::array<Rgb, 256> shown_colours(const platform::VideoAdapter& video) {
    platform::VideoAdapter probe;
    probe.set_mode(mode::vga_320x200x256);
    probe.dac = video.dac;
    for (int value = 0; value < 256; ++value)
        probe.write(platform::video_segment::vga, static_cast<uint16_t>(value), static_cast<uint8_t>(value));
    auto image = probe.render();
    std::array<Rgb, 256> colours{};
    for (int value = 0; value < 256; ++value)
        for (int c = 0; c < 3; ++c) colours[value][c] = image.rgb[3 * value + c];
    return colours;
}

// What the screen should show: values, one per pixel, through the DAC.
std::vector<uint8_t> as_shown(const platform::VideoAdapter& video, const std::vector<uint8_t>& values) {
    auto colours = shown_colours(video);
    std::vector<uint8_t> rgb;
    for (uint8_t value : values) rgb.insert(rgb.end(), colours[value].begin(), colours[value].end());
    return rgb;
}

// Where the screen first differs from what it should show, for readable failures.
std::string first_difference(const platform::RgbImage& image, const std::vector<uint8_t>& expected) {
    if (image.rgb.size() != expected.size()) return "sizes differ";
    for (size_t i = 0; i < expected.size(); ++i)
        if (image.rgb[i] != expected[i])
            return "pixel (" + std::to_string(i / 3 % image.width) + ", " + std::to_string(i / 3 / image.width) + ")";
    return "";
}

struct ViewerRun {
    ViewerRun(int picture_width, int picture_height, const std::vector<uint8_t>& gif, int16_t screen_mode = 0) {
        test_support::write_file(scripted.drive('C') / "PIC.GIF", gif);
        state.gif_path = "PIC.GIF";
        state.picture_width = static_cast<int16_t>(picture_width);
        state.picture_height = static_cast<int16_t>(picture_height);
        state.screen_mode = screen_mode;
    }
    test_support::StepResult show() {
        return test_support::run_step([&] { show_converted_gif(state, machine()); });
    }
    platform::Machine& machine() { return scripted.machine; }
    platform::VideoAdapter& video() { return scripted.machine.video; }

    test_support::ScriptedMachine scripted;
    RunState state;
};

// A GIF shown on the 320x400 screen: each GIF row i on screen row 399 i / h,
// the row below a gap copied from the one above, each screen column showing
// the first GIF column that maps to it.
std::vector<uint8_t> expected_tall_screen(const Picture& gif, const std::vector<int>& column_of) {
    std::vector<int> source_row(400, -1);
    for (int i = 0; i < gif.height; ++i) source_row[399 * i / gif.height] = i;
    std::vector<int> shown_row = source_row;
    if (gif.height < 400)
        for (int s = 1; s < 400; ++s)
            if (source_row[s] < 0 && source_row[s - 1] >= 0) shown_row[s] = source_row[s - 1];
    std::vector<uint8_t> screen(320 * 400, 0);
    for (int x = 0; x < 320; ++x) {
        int column = 0;
        while (column < gif.width && column_of[column] != x) ++column;
        if (column == gif.width) continue;
        for (int s = 0; s < 400; ++s)
            if (shown_row[s] >= 0) screen[size_t(s) * 320 + x] = gif.pixels[size_t(shown_row[s]) * gif.width + column];
    }
    return screen;
}

// 319 c / width to the nearest, halves to even, for GIFs 320 or more wide.
std::vector<int> scaled_columns(int width) {
    std::vector<int> columns(width);
    for (int c = 0; c < width; ++c) {
        int twice = 2 * 319 * c;
        int nearest = (twice + width) / (2 * width);
        if (twice % (2 * width) == width && nearest % 2 != 0) --nearest;
        columns[c] = nearest;
    }
    return columns;
}

TEST(TallRoute, A320x200GifFillsRows0_1_3_5AndCopiesEachGapFromTheRowAbove) {
    auto gif = viewer_test::noise_picture(320, 200, 16, 61);
    ViewerRun run(320, 400, viewer_test::giflib_gif(gif, false));
    EXPECT_EQ(run.show(), test_support::StepResult{});
    // The GIF's 16 colours in the DAC at a quarter of their levels, the rest black.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(run.video().dac[3 * i + c], i < 16 ? viewer_test::sample_colour(i, c) / 4 : 0) << i;
    auto image = run.video().render();
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 400);
    // Even 320 columns are scaled: 160 and 161 meet, and none reaches 319.
    auto columns = scaled_columns(320);
    EXPECT_EQ(columns[160], 160);
    EXPECT_EQ(columns[161], 160);
    auto expected = expected_tall_screen(gif, columns);
    EXPECT_EQ(first_difference(image, as_shown(run.video(), expected)), "");
    // Spot checks of the placement itself.
    for (int x : {0, 1, 159}) {
        EXPECT_EQ(expected[size_t(3) * 320 + x], gif.pixels[size_t(2) * 320 + x]);
        EXPECT_EQ(expected[size_t(2) * 320 + x], gif.pixels[size_t(1) * 320 + x]);
    }
}

TEST(TallRoute, A640WideGifKeepsAboutEveryOtherColumn) {
    auto gif = viewer_test::noise_picture(640, 200, 256, 67);
    ViewerRun run(320, 400, viewer_test::giflib_gif(gif, false));
    run.show();
    auto columns = scaled_columns(640);
    EXPECT_EQ(columns[1], 0);  // 0.498
    EXPECT_EQ(columns[3], 1);  // 1.495
    EXPECT_EQ(columns[639], 319);
    EXPECT_EQ(first_difference(run.video().render(), as_shown(run.video(), expected_tall_screen(gif, columns))), "");
}

TEST(TallRoute, A320x400GifIsDrawnPixelForPixel) {
    auto gif = viewer_test::noise_picture(320, 400, 256, 71);
    ViewerRun run(320, 400, viewer_test::giflib_gif(gif, false));
    run.show();
    EXPECT_EQ(first_difference(run.video().render(), as_shown(run.video(), gif.pixels)), "");
}

TEST(TallRoute, ANarrowInterlacedGifWithALocalTableKeepsItsColumnsAndPassOrder) {
    auto gif = viewer_test::noise_picture(100, 400, 256, 73);
    ViewerRun run(320, 400, viewer_test::giflib_gif(gif, true, true));
    run.show();
    std::vector<uint8_t> expected(320 * 400, 0);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 100; ++x) expected[size_t(399 * y / 400) * 320 + x] = gif.pixels[size_t(y) * 100 + x];
    EXPECT_EQ(first_difference(run.video().render(), as_shown(run.video(), expected)), "");
}

TEST(TallRoute, MapsRoundAsTheViewerSays) {
    auto columns = viewer_column_map(640);
    EXPECT_EQ(columns[640], 319);
    // 319 x 2 / 1,276 = 0.5 goes to 0; 319 x 6 / 1,276 = 1.5 goes to 2.
    EXPECT_EQ(viewer_column_map(1276)[2], 0);
    EXPECT_EQ(viewer_column_map(1276)[6], 2);
    EXPECT_EQ(viewer_column_map(200)[150], 150);
    auto rows = viewer_row_map(200);
    EXPECT_EQ((std::vector<int16_t>(rows.begin(), rows.begin() + 5)), (std::vector<int16_t>{0, 1, 3, 5, 7}));
    EXPECT_EQ(rows[200], 399);
    EXPECT_EQ(viewer_row_map(0)[0], 0);
    // Sizes past the maps fill what the maps hold.
    EXPECT_EQ(viewer_column_map(5000)[1024], 319 * 1024 / 5000);
}

TEST(BiosRoute, A320x256PictureInTheBankedModeHasBlackBesideItAndContinuousRows) {
    auto gif = viewer_test::gradient_picture(320, 256, 256);
    ViewerRun run(320, 256, viewer_test::giflib_gif(gif, false), mode::vga_320x200x256);
    EXPECT_EQ(run.show(), test_support::StepResult{});
    EXPECT_EQ(run.state.screen_mode, mode::tseng_640x480x256);
    EXPECT_EQ(run.video().mode(), mode::tseng_640x480x256);
    EXPECT_EQ(run.state.cmap_length, 768);
    std::vector<uint8_t> expected(640 * 480, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) expected[size_t(y) * 640 + x] = gif.pixels[size_t(y) * 320 + x];
    auto image = run.video().render();
    ASSERT_EQ(image.width, 640);
    EXPECT_EQ(first_difference(image, as_shown(run.video(), expected)), "");
}

TEST(BiosRoute, A320x200PictureIsShownInMode19WithItsColours) {
    auto gif = viewer_test::noise_picture(320, 200, 32, 79);
    ViewerRun run(320, 200, viewer_test::giflib_gif(gif, false, true), mode::vga_320x200x256);
    EXPECT_EQ(run.show(), test_support::StepResult{});
    EXPECT_EQ(run.video().mode(), mode::vga_320x200x256);
    EXPECT_EQ(run.video().dac[3 * 31], (viewer_test::sample_colour(31, 0) * 63 + 127) / 255);
    EXPECT_EQ(first_difference(run.video().render(), as_shown(run.video(), gif.pixels)), "");
}

TEST(BiosRoute, ATwoColourGifIsDecodedWithCodeSize2) {
    auto gif = viewer_test::noise_picture(320, 200, 2, 83);
    ViewerRun run(320, 200, viewer_test::giflib_gif(gif, false), mode::vga_320x200x256);
    EXPECT_EQ(run.show(), test_support::StepResult{});
    EXPECT_EQ(first_difference(run.video().render(), as_shown(run.video(), gif.pixels)), "");
}

TEST(BiosRoute, Failures) {
    auto gif = viewer_test::giflib_gif(viewer_test::noise_picture(320, 200, 256, 89), false);
    using test_support::StepEnd;
    {
        ViewerRun run(320, 200, gif, mode::vga_320x200x256);
        run.machine().memory.largest_block = 1000;
        EXPECT_EQ(run.show(), (test_support::StepResult{StepEnd::run_error, 63}));
    }
    {
        ViewerRun run(320, 200, std::vector<uint8_t>(gif.begin(), gif.begin() + 100), mode::vga_320x200x256);
        EXPECT_EQ(run.show(), (test_support::StepResult{StepEnd::run_error, 5}));
    }
    {
        ViewerRun run(320, 400, std::vector<uint8_t>(gif.begin(), gif.begin() + 11));
        EXPECT_EQ(run.show(), (test_support::StepResult{StepEnd::run_error, 5}));
    }
    for (int height : {200, 400}) {
        ViewerRun run(320, height, gif, mode::vga_320x200x256);
        run.state.gif_path = "NONE.GIF";
        EXPECT_EQ(run.show(), (test_support::StepResult{StepEnd::run_error, 53}));
    }
}

}  // namespace
}  // namespace rastova
