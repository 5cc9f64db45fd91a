#include "ham_viewer/row_writers.h"

#include <gtest/gtest.h>

#include "ham_viewer/lzw_decoder.h"
#include "support/gif_samples.h"
#include "support/screen_pixels.h"
#include "support/scripted_machine.h"

namespace rastova {
namespace {

namespace mode = platform::video_mode;

struct Placement {
    std::string name;
    int16_t mode;
    int colours;
    int16_t left, top, width, height;
    bool interlaced = false;
};

// Decodes a GIF of the region's size into a freshly set mode at the region's
// place; returns what the decoder returned.
int32_t decode_region(platform::Machine& machine, const std::filesystem::path& folder, const std::vector<uint8_t>& gif,
                      int16_t screen_mode, int16_t left, int16_t top, int16_t width, int16_t height, bool interlaced) {
    test_support::write_file(folder / "REGION.GIF", gif);
    auto data = viewer_test::find_image_data(gif);
    machine.video.set_mode(screen_mode);
    auto handle = machine.files.open_read("REGION.GIF");
    machine.files.seek(handle, static_cast<int64_t>(data.first_block));
    int32_t position = decode_gif_rows(machine, handle, screen_mode, static_cast<int16_t>(data.min_code_size), left,
                                       top, width, height, interlaced ? 1 : 0);
    machine.files.close(handle);
    return position;
}

// The screen as it should be: the picture at its place, black elsewhere.
std::vector<uint8_t> placed(const viewer_test::Picture& picture, const Placement& at,
                            test_support::ScreenGeometry screen) {
    std::vector<uint8_t> expected(size_t(screen.width) * screen.height, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            int sx = at.left + x, sy = at.top + y;
            if (sx < screen.width && sy < screen.height)
                expected[size_t(sy) * screen.width + sx] = picture.pixels[size_t(y) * picture.width + x];
        }
    return expected;
}

TEST(RowWriters, EveryModePlacesTheRowsAtTheirColumnAndRow) {
    const std::vector<Placement> placements{
        {"CGA 4 colours", mode::cga_320x200x4, 4, 1, 3, 37, 21},
        {"CGA 2 colours", mode::cga_640x200x2, 2, 3, 1, 77, 12},
        {"256 colours linear", mode::vga_320x200x256, 256, 5, 7, 300, 180},
        {"EGA 320x200 planar", mode::ega_320x200x16, 16, 3, 2, 45, 30},
        {"EGA 640x200 planar", mode::ega_640x200x16, 16, 9, 0, 100, 40},
        {"EGA 640x350 planar", mode::ega_640x350x16, 16, 0, 300, 640, 50},
        {"VGA 640x480 planar", mode::vga_640x480x16, 16, 13, 400, 99, 80},
        {"interlaced planar", mode::vga_640x480x16, 16, 2, 5, 50, 27, true},
        {"interlaced linear", mode::vga_320x200x256, 256, 0, 0, 20, 3, true},
    };
    for (const auto& at : placements) {
        SCOPED_TRACE(at.name);
        test_support::ScriptedMachine scripted;
        auto picture = viewer_test::noise_picture(at.width, at.height, at.colours, at.width * 7 + at.height);
        auto gif = viewer_test::giflib_gif(picture, at.interlaced);
        decode_region(scripted.machine, scripted.drive('C'), gif, at.mode, at.left, at.top, at.width, at.height,
                      at.interlaced);
        auto screen = test_support::screen_geometry(at.mode);
        EXPECT_EQ(test_support::read_screen_pixels(scripted.machine.video, at.mode), placed(picture, at, screen));
    }
}

TEST(RowWriters, TheBankedScreenShowsA320WidePictureWithBlackBesideItAcrossTheBanks) {
    test_support::ScriptedMachine scripted;
    auto& video = scripted.machine.video;
    auto picture = viewer_test::gradient_picture(320, 256, 256);
    decode_region(scripted.machine, scripted.drive('C'), viewer_test::giflib_gif(picture, false),
                  mode::tseng_640x480x256, 0, 0, 320, 256, false);
    // Row 102 starts 256 bytes before the first 64 KB boundary; row 204 holds the next one.
    for (int y : {0, 101, 102, 103, 204, 255}) {
        SCOPED_TRACE(y);
        for (int x = 0; x < 640; ++x) {
            uint8_t expected = x < 320 ? picture.pixels[size_t(y) * 320 + x] : 0;
            ASSERT_EQ(video.banked[size_t(y) * 640 + x], expected) << x;
        }
    }
    // The bank register keeps read and write windows together in 64 KB segments.
    EXPECT_EQ(video.tseng_segment, 2 * 9 + 0x40);
}

TEST(RowWriters, WhatLiesOutsideTheScreenOrTheRowIsDropped) {
    struct Case {
        std::string name;
        int16_t mode;
        int colours;
        int16_t left, top, width, height;
    };
    const std::vector<Case> cases{
        {"rows below a 320x200 screen", mode::vga_320x200x256, 256, 0, 0, 320, 300},
        {"rows wider than the row buffer", mode::tseng_640x480x256, 256, 0, 0, 1500, 20},
        {"a row running off the right edge", mode::tseng_640x480x256, 256, 600, 0, 100, 10},
        {"CGA rows off the right and the bottom", mode::cga_320x200x4, 4, 300, 190, 40, 20},
        {"planar rows below the memory", mode::vga_640x480x16, 16, 0, 800, 64, 40},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        test_support::ScriptedMachine scripted;
        auto picture = viewer_test::noise_picture(made.width, made.height, made.colours, 5);
        auto gif = viewer_test::giflib_gif(picture, false);
        int32_t position = decode_region(scripted.machine, scripted.drive('C'), gif, made.mode, made.left, made.top,
                                         made.width, made.height, false);
        EXPECT_EQ(position, static_cast<int32_t>(viewer_test::find_image_data(gif).terminator));
        if (made.mode == mode::tseng_640x480x256) {
            // Each screen row holds the start of its own picture row and nothing of the next.
            const auto& banked = scripted.machine.video.banked;
            int shown = std::min<int>(made.width, 640 - made.left);
            for (int y = 0; y < made.height; ++y)
                for (int x = 0; x < 640; ++x) {
                    int px = x - made.left;
                    uint8_t expected = px >= 0 && px < shown ? picture.pixels[size_t(y) * made.width + px] : 0;
                    ASSERT_EQ(banked[size_t(y) * 640 + x], expected) << x << "," << y;
                }
            continue;
        }
        Placement at{made.name, made.mode, made.colours, made.left, made.top, made.width, made.height};
        auto screen = test_support::screen_geometry(made.mode);
        EXPECT_EQ(test_support::read_screen_pixels(scripted.machine.video, made.mode), placed(picture, at, screen));
    }
}

TEST(RowWriters, DataForMoreRowsThanTheHeightIsDropped) {
    test_support::ScriptedMachine scripted;
    auto picture = viewer_test::noise_picture(16, 8, 16, 3);
    auto gif = viewer_test::giflib_gif(picture, false);
    int32_t position =
        decode_region(scripted.machine, scripted.drive('C'), gif, mode::vga_320x200x256, 0, 0, 16, 4, false);
    EXPECT_EQ(position, static_cast<int32_t>(viewer_test::find_image_data(gif).terminator));
    viewer_test::Picture top_half{16, 4, 16, {picture.pixels.begin(), picture.pixels.begin() + 64}};
    EXPECT_EQ(test_support::read_screen_pixels(scripted.machine.video, mode::vga_320x200x256),
              placed(top_half, {"", mode::vga_320x200x256, 16, 0, 0, 16, 4}, {320, 200}));
}

// Mode 9 writes as CGA 2 colours here, and the banked modes' lines are
// 8 x 80 or 8 x 100 bytes.
TEST(RowWriters, RowLengthsAndScreensByMode) {
    using platform::PixelMemory;
    namespace vs = platform::video_segment;
    struct Case {
        int16_t mode;
        PixelMemory memory;
        uint16_t segment;
        int bits_per_pixel;
        int screen_columns;
        int row_length;
    };
    const std::vector<Case> cases{
        {0, PixelMemory::packed, vs::cga, 2, 320, 100},  {10, PixelMemory::packed, vs::cga, 2, 320, 100},
        {6, PixelMemory::packed, vs::cga, 1, 640, 100},  {9, PixelMemory::packed, vs::cga, 1, 640, 100},
        {19, PixelMemory::packed, vs::vga, 8, 320, 100}, {22, PixelMemory::banked, vs::vga, 8, 640, 100},
        {45, PixelMemory::banked, vs::vga, 8, 640, 640}, {46, PixelMemory::banked, vs::vga, 8, 640, 640},
        {48, PixelMemory::banked, vs::vga, 8, 800, 800}, {13, PixelMemory::planar, vs::vga, 4, 320, 320},
        {16, PixelMemory::planar, vs::vga, 4, 640, 640}, {41, PixelMemory::planar, vs::vga, 4, 800, 800},
        {18, PixelMemory::planar, vs::vga, 4, 640, 100}, {14, PixelMemory::planar, vs::vga, 4, 640, 100},
        {55, PixelMemory::planar, vs::vga, 4, 640, 100}, {20, PixelMemory::unchained, vs::vga, 8, 320, 100},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.mode);
        auto layout = row_layout(made.mode, 100, false);
        EXPECT_EQ(layout.screen->memory, made.memory);
        EXPECT_EQ(layout.screen->segment, made.segment);
        EXPECT_EQ(layout.screen->bits_per_pixel, made.bits_per_pixel);
        EXPECT_EQ(layout.screen_columns, made.screen_columns);
        EXPECT_EQ(layout.row_length, made.row_length);
        EXPECT_EQ(row_layout(made.mode, 100, true).row_length, 100);
    }
}

}  // namespace
}  // namespace rastova

namespace rastova {
namespace {

TEST(VideoBlockWrites, LandWhereByteWritesLand) {
    std::vector<uint8_t> bytes(700);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int screen_mode : {mode::tseng_640x480x256, mode::vga_320x200x256}) {
        for (uint16_t offset : {uint16_t{0}, uint16_t{1000}, uint16_t{0xFF00}}) {
            SCOPED_TRACE(std::to_string(screen_mode) + " at " + std::to_string(offset));
            platform::VideoAdapter by_block;
            platform::VideoAdapter by_byte;
            for (auto* video : {&by_block, &by_byte}) {
                video->set_mode(screen_mode);
                video->out(platform::video_port::tseng_segment_select, 1 * 9 + 0x40);
            }
            uint64_t changes_before = by_block.change_count;
            by_block.write_block(platform::video_segment::vga, offset, bytes.data(), bytes.size());
            for (size_t i = 0; i < bytes.size(); ++i)
                by_byte.write(platform::video_segment::vga, static_cast<uint16_t>(offset + i), bytes[i]);
            EXPECT_EQ(by_block.banked, by_byte.banked);
            EXPECT_EQ(by_block.planes, by_byte.planes);
            EXPECT_GT(by_block.change_count, changes_before);
        }
    }
}

}  // namespace
}  // namespace rastova
