// What a person sees: a small memory image per mode, written through the CPU
// side as the programs write it, and the pixels it must show. Every pixel not
// listed must be black.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/video/video_fixture.h"

using namespace platform;
using namespace video_test;

namespace {

// Renders small hand-made memory images and compares the resulting RGB picture with a short list
// of pixels. The table in render_cases pairs a draw function with the expected size and pixels,
// and one test runs each entry on a fresh adapter. Counting the lit pixels afterwards catches
// stray ones that the list does not name. Two further tests check picture sizes against
// screen_size and colour changes made after drawing.
constexpr uint16_t vga = video_segment::vga;
constexpr uint16_t cga = video_segment::cga;

constexpr Rgb light_cyan{85, 255, 255};
constexpr Rgb light_magenta{255, 85, 255};

struct ExpectedPixel {
    int x, y;
    Rgb rgb;
};

// The draw function does the mode set as well as the writes. List a lit pixel once only, since the
// test compares the number of non-black entries with the number of lit pixels in the picture.
struct RenderCase {
    std::string name;
    std::function<void(VideoAdapter&)> draw;
    int width, height;
    std::vector<ExpectedPixel> pixels;
};

// Planes outside the mask keep their bytes, so several calls at one offset build up a colour plane
// by plane.
void planes_write(VideoAdapter& v, uint8_t map_mask, uint16_t offset, uint8_t value) {
    sequencer(v, sequencer_register::map_mask, map_mask);
    v.write(vga, offset, value);
}

// Selects the bank for both reading and writing, then writes at an offset within that 64K bank.
void tseng_write(VideoAdapter& v, int bank, uint16_t offset, uint8_t value) {
    v.out(video_port::tseng_segment_select, static_cast<uint8_t>((bank & 7) * 9 + 0x40));
    v.write(vga, offset, value);
}

const std::vector<RenderCase>& render_cases() {
    // clang-format off
    static const std::vector<RenderCase> cases{
        {"CGA 320x200 in 4 colours",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::cga_320x200x4);
             v.write(cga, 0, 0x1B);                      // row 0: colours 0 1 2 3
             v.write(cga, 0x2000, 0xC0);                 // row 1, odd bank
             v.write(cga, 80, 0x40);                     // row 2
             // Odd rows start at 0x2000, so row 199 is the hundredth row of that bank, and the low
             // two bits of its last byte are x 319.
             v.write(cga, 0x2000 + 80 * 99 + 79, 0x03);  // last pixel
         },
         320, 200,
         {{0, 0, black}, {1, 0, light_cyan}, {2, 0, light_magenta}, {3, 0, white},
          {0, 1, white}, {0, 2, light_cyan}, {319, 199, white}}},
        {"CGA 640x200 in 2 colours",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::cga_640x200x2);
             // One bit per pixel, leftmost first: 0x81 lights pixels 0 and 7.
             v.write(cga, 0, 0x81);
             v.write(cga, 0x2000 + 80 * 99 + 79, 0x01);
         },
         640, 200, {{0, 0, white}, {1, 0, black}, {7, 0, white}, {639, 199, white}}},
        {"Hercules 720x348 over a VGA mode",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::vga_320x200x256);
             // This white VGA pixel is at 0,0 too, but the picture must come from Hercules memory
             // once that card is switched on.
             v.write(vga, 0, 15);
             hercules_graphics_on(v);
             v.write(video_segment::hercules, 0, 0x80);
             v.write(video_segment::hercules, 0x2000, 0x01);           // row 1
             // Rows cycle through four banks of 0x2000 bytes, 90 bytes to a row. Row 6 is bank 2,
             // second row, and bit 4 of byte 2 is x 19.
             v.write(video_segment::hercules, 0x4000 + 90 + 2, 0x10);  // row 6
         },
         720, 348, {{0, 0, white}, {7, 1, white}, {19, 6, white}, {1, 0, black}}},
        {"EGA 320x200 in 16 colours",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::ega_320x200x16);
             planes_write(v, 0x01, 0, 0x80);
             planes_write(v, 0x02, 0, 0x02);
             planes_write(v, 0x04, 0, 0x82);  // pixel 0 = 5, pixel 6 = 6 (palette 0x14)
             // A row is 40 bytes here, so offset 40 starts row 1. Plane 3 alone makes colour 8,
             // dark grey.
             planes_write(v, 0x08, 40, 0x01);
             planes_write(v, 0x0F, 40 * 199 + 39, 0x01);
         },
         320, 200,
         {{0, 0, {170, 0, 170}}, {6, 0, {170, 85, 0}}, {7, 1, {85, 85, 85}}, {319, 199, white}}},
        {"EGA 640x200 in 16 colours",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::ega_640x200x16);
             planes_write(v, 0x02, 80, 0x40);
             planes_write(v, 0x0F, 80 * 199 + 79, 0x01);
         },
         640, 200, {{1, 1, {0, 170, 0}}, {639, 199, white}}},
        {"EGA 640x350 in 16 colours",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::ega_640x350x16);
             planes_write(v, 0x04, 0, 0x80);
             // Mask 0x09 writes planes 0 and 3 together, which gives colour 9 in the last pixel.
             planes_write(v, 0x09, 80 * 349 + 79, 0x01);  // 9, palette 0x39
         },
         640, 350, {{0, 0, {170, 0, 0}}, {639, 349, {85, 85, 255}}}},
        {"VGA 640x480 in 16 colours through reprogrammed palette and DAC",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::vga_640x480x16);
             // Colours pass through two tables: colour 1 selects palette value 0x26, which selects
             // the DAC entry that holds the levels.
             v.set_palette_register(1, 0x26);
             v.set_palette_register(2, 0x30);
             // Six-bit DAC levels are widened to eight bits, so 10, 20 and 30 show as 40, 81 and
             // 121.
             v.set_dac_register(0x30, 10, 20, 30);
             planes_write(v, 0x01, 80 * 479 + 79, 0x01);
             planes_write(v, 0x02, 0, 0x80);
         },
         640, 480, {{639, 479, {255, 170, 0}}, {0, 0, {40, 81, 121}}}},
        {"VGA 320x200 in 256 colours, chain-4",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::vga_320x200x256);
             v.set_dac_register(200, 1, 2, 3);
             v.write(vga, 0, 40);
             v.write(vga, 320 * 199 + 319, 44);
             v.write(vga, 320 * 100 + 161, 17);
             v.write(vga, 320 * 3 + 3, 200);
         },
         320, 200,
         {{0, 0, {255, 0, 0}}, {319, 199, {255, 255, 0}}, {161, 100, {20, 20, 20}}, {3, 3, {4, 8, 12}}}},
        {"unchained 320x400",
         [](VideoAdapter& v) {
             set_mode_320x400(v);
             put_pixel_unchained(v, 0, 0, 40);
             put_pixel_unchained(v, 319, 399, 44);
             // Row 200 lies beyond the normal 200 rows, so it shows only if the scan lines are no
             // longer doubled.
             put_pixel_unchained(v, 5, 200, 32);
         },
         320, 400, {{0, 0, {255, 0, 0}}, {319, 399, {255, 255, 0}}, {5, 200, {0, 0, 255}}}},
        {"unchained with doubled scan lines shows 200 rows",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::vga_320x200x256);
             // Only the memory layout changes. The scan line register keeps its mode 13h value, so
             // the picture stays 200 rows high.
             change_register(v, video_port::sequencer_index, sequencer_register::memory_mode, 0x08, 0x04);
             put_pixel_unchained(v, 319, 199, 15);
             // Row 250 exists in plane memory but lies below the visible picture, so this pixel
             // must not be counted as lit.
             put_pixel_unchained(v, 0, 250, 15);
         },
         320, 200, {{319, 199, white}}},
        {"Tseng 640x480 in 256 colours",
         [](VideoAdapter& v) {
             v.set_mode(video_mode::tseng_640x480x256);
             tseng_write(v, 0, 0, 1);
             tseng_write(v, 1, 0, 7);          // linear 65536
             // 4 * 65536 + 0xAFFF is 640 * 480 - 1, the last visible pixel.
             tseng_write(v, 4, 0xAFFF, 15);    // linear 307199
         },
         640, 480, {{0, 0, {0, 0, 170}}, {256, 102, {170, 170, 170}}, {639, 479, white}}},
        {"text mode shows no picture", [](VideoAdapter& v) { v.set_mode(video_mode::text_80x25); }, 0, 0, {}},
    };
    // clang-format on
    return cases;
}

TEST(Render, KnownMemoryImageGivesExpectedPictureInEveryMode) {
    for (const auto& c : render_cases()) {
        SCOPED_TRACE(c.name);
        VideoAdapter v;
        c.draw(v);
        const RgbImage image = v.render();
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        // Three bytes per pixel with no row padding; text mode must give an empty buffer.
        ASSERT_EQ(image.rgb.size(), static_cast<size_t>(c.width) * c.height * 3);
        size_t lit = 0;
        for (const auto& p : c.pixels) {
            EXPECT_EQ(pixel(image, p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
            // Black entries check a position but add nothing to the count.
            if (p.rgb != black) ++lit;
        }
        // With the listed pixels correct, an equal count means that no other pixel is lit.
        EXPECT_EQ(lit_pixels(image), lit) << "pixels lit that the memory image does not hold";
    }
}

// The table the programs size their screens by is the geometry shown.
TEST(Render, EveryGraphicsModeShowsItsScreenSize) {
    for (int mode : {video_mode::cga_320x200x4, video_mode::cga_640x200x2, video_mode::ega_320x200x16,
                     video_mode::ega_640x200x16, video_mode::ega_640x350x16, video_mode::vga_640x480x16,
                     video_mode::vga_320x200x256, video_mode::tseng_640x480x256}) {
        VideoAdapter v;
        v.set_mode(mode);
        const RgbImage image = v.render();
        EXPECT_EQ(image.width, screen_size(mode).width) << mode;
        EXPECT_EQ(image.height, screen_size(mode).height) << mode;
    }
    // Hercules is checked apart because it is switched on through its own ports and not by
    // set_mode.
    VideoAdapter v;
    hercules_graphics_on(v);
    EXPECT_EQ(v.render().width, screen_size(video_mode::hercules_720x348).width);
    EXPECT_EQ(v.render().height, screen_size(video_mode::hercules_720x348).height);
    // A width of 0 in the table stands for a mode without a picture, as in the text case above.
    EXPECT_EQ(screen_size(video_mode::text_80x25).width, 0);
}

// The byte in memory stays 5 throughout. Each render must look its colour up in the DAC as it is
// then, so level 21 gives 85 the second time.
TEST(Render, ColoursFollowThePaletteAfterThePictureIsDrawn) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_320x200x256);
    v.write(vga, 0, 5);
    v.set_dac_register(5, 63, 63, 63);
    EXPECT_EQ(pixel(v.render(), 0, 0), white);
    v.set_dac_register(5, 0, 0, 21);
    EXPECT_EQ(pixel(v.render(), 0, 0), (Rgb{0, 0, 85}));
}

}  // namespace
