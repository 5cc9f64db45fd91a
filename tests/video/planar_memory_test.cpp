// The VGA window at 0xA0000: map mask, read map select, latches, the write
// and read modes, chain-4 and the Tseng banks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/video/video_fixture.h"

using namespace platform;
using namespace video_test;

namespace {

constexpr uint16_t vga = video_segment::vga;

TEST(PlanarMemory, EachMapMaskBitReachesOnlyItsPlaneAndReadMapSelectFindsIt) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_640x480x16);
    for (int plane = 0; plane < 4; ++plane) {
        const auto offset = static_cast<uint16_t>(1000 + plane);
        const auto value = static_cast<uint8_t>(0x11 * (plane + 1));
        sequencer(v, sequencer_register::map_mask, static_cast<uint8_t>(1 << plane));
        v.write(vga, offset, value);
        for (int other = 0; other < 4; ++other) {
            EXPECT_EQ(v.planes[other][offset], other == plane ? value : 0) << "plane " << plane << " other " << other;
            graphics(v, graphics_register::read_map_select, static_cast<uint8_t>(other));
            EXPECT_EQ(v.read(vga, offset), other == plane ? value : 0);
        }
    }
    sequencer(v, sequencer_register::map_mask, 0x00);
    v.write(vga, 2000, 0x77);
    sequencer(v, sequencer_register::map_mask, 0x0F);
    v.write(vga, 2001, 0x66);
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(v.planes[plane][2000], 0);
        EXPECT_EQ(v.planes[plane][2001], 0x66);
    }
}

TEST(PlanarMemory, WriteMode2ChangesOnlyMaskedPixelsThroughTheLatches) {
    VideoAdapter v;
    v.set_mode(video_mode::ega_640x350x16);
    // Offset 0 holds colour 5 in all eight pixels; offset 1 is colour 0.
    v.planes[0][0] = 0xFF;
    v.planes[2][0] = 0xFF;
    graphics(v, graphics_register::graphics_mode, 2);
    graphics(v, graphics_register::bit_mask, 0x20);
    v.read(vga, 0);
    v.write(vga, 0, 0x0A);  // pixel 2 becomes colour 10
    EXPECT_EQ(v.planes[0][0], 0xDF);
    EXPECT_EQ(v.planes[1][0], 0x20);
    EXPECT_EQ(v.planes[2][0], 0xDF);
    EXPECT_EQ(v.planes[3][0], 0x20);

    // Latches loaded from another byte replace the unmasked pixels with that byte's.
    v.read(vga, 1);
    v.write(vga, 0, 0x0A);
    EXPECT_EQ(v.planes[0][0], 0x00);
    EXPECT_EQ(v.planes[1][0], 0x20);
    EXPECT_EQ(v.planes[2][0], 0x00);
    EXPECT_EQ(v.planes[3][0], 0x20);
}

TEST(PlanarMemory, PlanarRowWriterPutsEachPixelOfARow) {
    // The row writer's sequence: bit mask per pixel, read, write the colour.
    VideoAdapter v;
    v.set_mode(video_mode::vga_640x480x16);
    const int y = 7, left = 3;
    const std::vector<uint8_t> row{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 9};
    graphics(v, graphics_register::graphics_mode, 2);
    graphics(v, graphics_register::data_rotate, 0);
    for (size_t i = 0; i < row.size(); ++i) {
        const int x = left + static_cast<int>(i);
        graphics(v, graphics_register::bit_mask, static_cast<uint8_t>(0x80 >> (x % 8)));
        const auto offset = static_cast<uint16_t>(80 * y + x / 8);
        v.read(vga, offset);
        v.write(vga, offset, row[i]);
    }
    graphics(v, graphics_register::bit_mask, 0xFF);
    graphics(v, graphics_register::graphics_mode, 0);
    for (size_t i = 0; i < row.size(); ++i) {
        const int x = left + static_cast<int>(i);
        int value = 0;
        for (int p = 3; p >= 0; --p) value = value << 1 | ((v.planes[p][80 * y + x / 8] >> (7 - x % 8)) & 1);
        EXPECT_EQ(value, row[i]) << "x " << x;
    }
    EXPECT_EQ(v.planes[0][80 * y] & 0xE0, 0);  // pixels left of the row untouched
}

struct WriteCase {
    std::string name;
    uint8_t graphics_mode, data_rotate, set_reset, enable_set_reset, bit_mask;
    uint8_t latch, value;
    std::array<uint8_t, 4> expected;  // planes 0..3
};

TEST(PlanarMemory, WriteModesRotateSetResetAndLogicalFunctions) {
    const std::vector<WriteCase> cases{
        {"mode 0 plain", 0, 0x00, 0, 0, 0xFF, 0x3C, 0x81, {0x81, 0x81, 0x81, 0x81}},
        {"mode 0 rotate 1", 0, 0x01, 0, 0, 0xFF, 0x00, 0x81, {0xC0, 0xC0, 0xC0, 0xC0}},
        {"mode 0 rotate 4 and", 0, 0x0C, 0, 0, 0xFF, 0x3C, 0x0F, {0x30, 0x30, 0x30, 0x30}},
        {"mode 0 or", 0, 0x10, 0, 0, 0xFF, 0x0F, 0xF0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"mode 0 xor", 0, 0x18, 0, 0, 0xFF, 0xFF, 0x0F, {0xF0, 0xF0, 0xF0, 0xF0}},
        {"mode 0 set/reset on planes 0 and 2", 0, 0x00, 0x01, 0x05, 0xFF, 0x00, 0x5A, {0xFF, 0x5A, 0x00, 0x5A}},
        {"mode 0 bit mask keeps latch bits", 0, 0x00, 0, 0, 0x0F, 0xAA, 0x55, {0xA5, 0xA5, 0xA5, 0xA5}},
        {"mode 1 copies the latches", 1, 0x00, 0, 0, 0x00, 0x96, 0x00, {0x96, 0x96, 0x96, 0x96}},
        {"mode 2 colour 9 with or", 2, 0x10, 0, 0, 0xF0, 0x03, 0x09, {0xF3, 0x03, 0x03, 0xF3}},
        {"mode 3 set/reset through rotated mask", 3, 0x00, 0x0A, 0, 0xFF, 0x3C, 0xF0, {0x0C, 0xFC, 0x0C, 0xFC}},
    };
    for (const auto& c : cases) {
        VideoAdapter v;
        v.set_mode(video_mode::ega_640x200x16);
        for (auto& plane : v.planes) plane[500] = c.latch;
        v.read(vga, 500);
        graphics(v, graphics_register::graphics_mode, c.graphics_mode);
        graphics(v, graphics_register::data_rotate, c.data_rotate);
        graphics(v, graphics_register::set_reset, c.set_reset);
        graphics(v, graphics_register::enable_set_reset, c.enable_set_reset);
        graphics(v, graphics_register::bit_mask, c.bit_mask);
        v.write(vga, 600, c.value);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(v.planes[p][600], c.expected[p]) << c.name << ", plane " << p;
    }
}

TEST(PlanarMemory, ReadMode1ComparesColours) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_640x480x16);
    // Pixels 0..7 of byte 0 hold colours 0, 5, 5, 13, 0, 0, 0, 5.
    v.planes[0][0] = 0x71;
    v.planes[2][0] = 0x71;
    v.planes[3][0] = 0x10;
    graphics(v, graphics_register::graphics_mode, 0x08);
    graphics(v, graphics_register::colour_compare, 5);
    graphics(v, graphics_register::colour_dont_care, 0x0F);
    EXPECT_EQ(v.read(vga, 0), 0x61);
    graphics(v, graphics_register::colour_dont_care, 0x07);  // plane 3 ignored: 13 matches too
    EXPECT_EQ(v.read(vga, 0), 0x71);
}

TEST(ChainFour, Mode13IsLinearAndTheUnchainedViewSeesTheSamePixels) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_320x200x256);
    struct Pixel {
        int x, y;
        uint8_t colour;
    };
    const std::vector<Pixel> pixels{{0, 0, 1}, {1, 0, 2},      {2, 0, 3},       {3, 0, 4},
                                    {4, 0, 5}, {123, 45, 200}, {319, 199, 255}, {318, 199, 77}};
    for (const auto& p : pixels) v.write(vga, static_cast<uint16_t>(320 * p.y + p.x), p.colour);
    for (const auto& p : pixels) {
        EXPECT_EQ(v.read(vga, static_cast<uint16_t>(320 * p.y + p.x)), p.colour);
        EXPECT_EQ(v.planes[p.x & 3][80 * p.y + p.x / 4], p.colour) << p.x << "," << p.y;
    }
    change_register(v, video_port::sequencer_index, sequencer_register::memory_mode, 0x08, 0x04);
    for (const auto& p : pixels) EXPECT_EQ(get_pixel_unchained(v, p.x, p.y), p.colour);

    // Unchained, a write through one map mask bit reaches one plane at the plane offset.
    put_pixel_unchained(v, 201, 150, 99);
    EXPECT_EQ(v.planes[1][80 * 150 + 50], 99);
    EXPECT_EQ(v.planes[0][80 * 150 + 50], 0);
    EXPECT_EQ(v.planes[2][80 * 150 + 50], 0);
}

TEST(ChainFour, UnchainedSetUpClearsAndKeepsPixelsOfAll400Rows) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_320x200x256);
    v.write(vga, 5, 9);
    set_mode_320x400(v);
    EXPECT_EQ(read_register(v, video_port::sequencer_index, sequencer_register::memory_mode), 0x06);
    EXPECT_EQ(read_register(v, video_port::graphics_index, graphics_register::graphics_mode), 0x40);
    EXPECT_EQ(read_register(v, video_port::graphics_index, graphics_register::miscellaneous), 0x05);
    EXPECT_EQ(read_register(v, video_port::crtc_index, crtc_register::maximum_scan_line), 0x40);
    EXPECT_EQ(read_register(v, video_port::crtc_index, crtc_register::underline_location), 0x00);
    EXPECT_EQ(read_register(v, video_port::crtc_index, crtc_register::mode_control), 0xE3);
    for (const auto& plane : v.planes) EXPECT_EQ(plane[1], 0);
    put_pixel_unchained(v, 0, 0, 12);
    put_pixel_unchained(v, 319, 399, 13);
    EXPECT_EQ(get_pixel_unchained(v, 0, 0), 12);
    EXPECT_EQ(get_pixel_unchained(v, 319, 399), 13);
    EXPECT_EQ(v.planes[3][80 * 399 + 79], 13);
}

TEST(TsengBanks, BankRegisterSelectsWriteAndReadWindows) {
    VideoAdapter v;
    v.set_mode(video_mode::tseng_640x480x256);
    v.write(vga, 0, 3);  // bank 0 after the mode set
    EXPECT_EQ(v.banked[0], 3);
    v.out(video_port::tseng_segment_select, (1 & 7) * 9 + 0x40);
    v.write(vga, 0, 7);
    EXPECT_EQ(v.banked[65536], 7);
    EXPECT_EQ(v.read(vga, 0), 7);
    v.out(video_port::tseng_segment_select, (7 & 7) * 9 + 0x40);
    v.write(vga, 0xFFFF, 8);
    EXPECT_EQ(v.banked[banked_memory_size - 1], 8);
    // Write bank 2 and read bank 1 apart.
    v.out(video_port::tseng_segment_select, 0x40 | 1 << 3 | 2);
    EXPECT_EQ(v.in(video_port::tseng_segment_select), 0x4A);
    v.write(vga, 10, 21);
    EXPECT_EQ(v.banked[2 * 65536 + 10], 21);
    EXPECT_EQ(v.read(vga, 0), 7);
    for (const auto& plane : v.planes) EXPECT_EQ(plane[0], 0);

    const auto image = v.render();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(pixel(image, 256, 102), (Rgb{170, 170, 170}));  // DAC 7, light grey
    EXPECT_EQ(pixel(image, 255, 102), black);
}

TEST(Ports, WordWritesPutIndexThenDataAndRegistersReadBack) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_320x200x256);
    v.out16(video_port::crtc_index, 0x1209);
    EXPECT_EQ(v.in(video_port::crtc_index), 9);
    EXPECT_EQ(v.in(video_port::crtc_data), 0x12);
    v.out16(video_port::sequencer_index, 0x0402);
    EXPECT_EQ(v.sequencer[sequencer_register::map_mask], 4);
    v.out16(video_port::graphics_index, 0x0304);
    EXPECT_EQ(v.graphics[graphics_register::read_map_select], 3);
    EXPECT_EQ(v.in(video_port::graphics_data), 3);
}

TEST(Ports, AttributeAndDacPortsReachThePaletteAndTheDac) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_640x480x16);
    v.in(0x3DA);  // resets the attribute flip-flop
    v.out(video_port::attribute, 3);
    v.out(video_port::attribute, 0x2A);
    v.out(video_port::attribute, 0x11);
    v.out(video_port::attribute, 0x07);
    EXPECT_EQ(v.palette[3], 0x2A);
    EXPECT_EQ(v.palette[16], 0x07);

    v.out(video_port::dac_write_index, 200);
    for (const uint8_t level : std::initializer_list<uint8_t>{1, 2, 3, 4, 5, 6}) v.out(video_port::dac_data, level);
    v.out(video_port::dac_read_index, 201);
    EXPECT_EQ(v.in(video_port::dac_data), 4);
    EXPECT_EQ(v.in(video_port::dac_data), 5);
    EXPECT_EQ(v.in(video_port::dac_data), 6);
    uint8_t rgb[3];
    v.get_dac_block(200, 1, rgb);
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(rgb[2], 3);
}

TEST(Ports, StatusReadsAlternateSoRetraceWaitsEnd) {
    VideoAdapter v;
    const uint8_t first = v.in(0x3DA) & 0x08;
    const uint8_t second = v.in(0x3DA) & 0x08;
    EXPECT_NE(first, second);
    const uint8_t hercules_first = v.in(0x3BA) & 0x80;
    EXPECT_NE(hercules_first, v.in(0x3BA) & 0x80);
}

TEST(Memory, ChangeCountGrowsWithWhatTheScreenShows) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_320x200x256);
    const auto before = v.change_count;
    v.write(vga, 0, 1);
    EXPECT_GT(v.change_count, before);
    const auto after_write = v.change_count;
    v.set_dac_register(1, 1, 2, 3);
    EXPECT_GT(v.change_count, after_write);
}

}  // namespace
