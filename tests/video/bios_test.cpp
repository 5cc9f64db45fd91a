// The BIOS side of the adapter: what each mode set clears and loads, the
// palette and DAC services, the grey sum, Hercules, the data area and the ROM.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/video/video_fixture.h"

using namespace platform;
using namespace video_test;

namespace {

std::array<uint8_t, 3> dac_entry(const VideoAdapter& v, int reg) {
    uint8_t rgb[3];
    v.get_dac_block(reg, 1, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

std::array<uint8_t, palette_block_size> palette_block(const VideoAdapter& v) {
    std::array<uint8_t, palette_block_size> block{};
    v.get_palette_block(block.data());
    return block;
}

void dirty_all_memory(VideoAdapter& v) {
    for (auto& plane : v.planes) std::fill(plane.begin(), plane.end(), 0x55);
    v.banked.assign(platform::banked_memory_size, 0x55);
    std::fill(v.b000.begin(), v.b000.end(), 0x55);
}

bool all_of_value(const platform::PageMemory& bytes, size_t from, size_t count, uint8_t value) {
    return std::all_of(bytes.begin() + from, bytes.begin() + from + count, [value](uint8_t b) { return b == value; });
}

constexpr std::array<uint8_t, 17> ega_palette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                              0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};

struct ModeCase {
    int mode;
    enum { planes, banked, cga, text } memory;
    uint8_t memory_mode, graphics_mode, max_scan_line;
};

TEST(ModeSet, ClearsTheModesMemoryAndLoadsItsRegisters) {
    const std::vector<ModeCase> cases{
        {video_mode::text_80x25, ModeCase::text, 0x02, 0x10, 0x4F},
        {video_mode::cga_320x200x4, ModeCase::cga, 0x02, 0x30, 0xC1},
        {video_mode::cga_640x200x2, ModeCase::cga, 0x06, 0x00, 0xC1},
        {video_mode::ega_320x200x16, ModeCase::planes, 0x06, 0x00, 0xC0},
        {video_mode::ega_640x200x16, ModeCase::planes, 0x06, 0x00, 0xC0},
        {video_mode::ega_640x350x16, ModeCase::planes, 0x06, 0x00, 0x40},
        {video_mode::vga_640x480x16, ModeCase::planes, 0x06, 0x00, 0x40},
        {video_mode::vga_320x200x256, ModeCase::planes, 0x0E, 0x40, 0x41},
        {video_mode::tseng_640x480x256, ModeCase::banked, 0x0E, 0x40, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        VideoAdapter v;
        v.set_mode(video_mode::vga_640x480x16);
        dirty_all_memory(v);
        sequencer(v, sequencer_register::map_mask, 0x01);
        graphics(v, graphics_register::bit_mask, 0x0F);
        graphics(v, graphics_register::data_rotate, 0x13);
        v.out(video_port::tseng_segment_select, 0x49);
        v.out(video_port::hercules_configuration, 1);
        v.out(video_port::hercules_mode_control, 0x0A);
        const auto before = v.change_count;

        v.set_mode(c.mode);
        EXPECT_GT(v.change_count, before);
        EXPECT_EQ(v.mode(), c.mode);
        EXPECT_EQ(v.read(video_segment::bios_data, 0x49), c.mode);
        EXPECT_EQ(v.hercules_mode_control & 0x02, 0) << "Hercules graphics left on";
        EXPECT_EQ(v.tseng_segment, 0);
        EXPECT_EQ(read_register(v, video_port::sequencer_index, sequencer_register::memory_mode), c.memory_mode);
        EXPECT_EQ(read_register(v, video_port::graphics_index, graphics_register::graphics_mode), c.graphics_mode);
        EXPECT_EQ(read_register(v, video_port::crtc_index, crtc_register::maximum_scan_line), c.max_scan_line);
        EXPECT_EQ(v.graphics[graphics_register::bit_mask], 0xFF);
        EXPECT_EQ(v.graphics[graphics_register::data_rotate], 0x00);
        switch (c.memory) {
            case ModeCase::planes:
                EXPECT_EQ(v.sequencer[sequencer_register::map_mask], 0x0F);
                EXPECT_EQ(v.graphics[graphics_register::miscellaneous], 0x05);
                for (const auto& plane : v.planes) EXPECT_TRUE(all_of_value(plane, 0, plane_size, 0));
                break;
            case ModeCase::banked: EXPECT_TRUE(all_of_value(v.banked, 0, banked_memory_size, 0)); break;
            case ModeCase::text:
                for (uint16_t at = 0; at < 0x8000; at += 2) {
                    ASSERT_EQ(v.read(video_segment::cga, at), ' ');
                    ASSERT_EQ(v.read(video_segment::cga, at + 1), 0x07);
                }
                EXPECT_TRUE(all_of_value(v.b000, 0, 0x8000, 0x55)) << "Hercules memory is another card's";
                break;
            case ModeCase::cga:
                EXPECT_TRUE(all_of_value(v.b000, 0x8000, 0x8000, 0));
                EXPECT_TRUE(all_of_value(v.b000, 0, 0x8000, 0x55)) << "Hercules memory is another card's";
                break;
        }
    }
}

TEST(ModeSet, Mode13LoadsItsCrtAndTheIdentityPalette) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_320x200x256);
    EXPECT_EQ(read_register(v, video_port::crtc_index, crtc_register::underline_location), 0x40);
    EXPECT_EQ(read_register(v, video_port::crtc_index, crtc_register::mode_control), 0xA3);
    const auto block = palette_block(v);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], i);
    EXPECT_EQ(block[16], 0);
}

TEST(ModeSet, Mode13LoadsTheStandard256ColourDac) {
    VideoAdapter v;
    v.set_dac_register(40, 1, 1, 1);
    v.set_mode(video_mode::vga_320x200x256);
    struct Entry {
        int reg;
        std::array<uint8_t, 3> rgb;
    };
    const std::vector<Entry> entries{
        {0, {0, 0, 0}},      {1, {0, 0, 42}},     {6, {42, 21, 0}},   {7, {42, 42, 42}}, {8, {21, 21, 21}},
        {9, {21, 21, 63}},   {14, {63, 63, 21}},  {15, {63, 63, 63}}, {16, {0, 0, 0}},   {17, {5, 5, 5}},
        {23, {24, 24, 24}},  {31, {63, 63, 63}},  {32, {0, 0, 63}},   {33, {16, 0, 63}}, {36, {63, 0, 63}},
        {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},   {52, {0, 63, 63}}, {55, {0, 16, 63}},
        {56, {31, 31, 63}},  {64, {63, 31, 31}},  {80, {45, 45, 63}}, {104, {0, 0, 28}}, {112, {28, 0, 0}},
        {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},  {184, {16, 0, 0}}, {200, {8, 8, 16}},
        {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}},
    };
    for (const auto& e : entries) EXPECT_EQ(dac_entry(v, e.reg), e.rgb) << "DAC " << e.reg;

    v.set_mode(video_mode::tseng_640x480x256);
    EXPECT_EQ(dac_entry(v, 44), (std::array<uint8_t, 3>{63, 63, 0}));
}

TEST(ModeSet, SixteenColourModesLoadTheEgaPaletteAndThe64EgaColours) {
    for (int mode : {video_mode::ega_320x200x16, video_mode::ega_640x200x16, video_mode::ega_640x350x16,
                     video_mode::vga_640x480x16}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        VideoAdapter v;
        v.set_mode(video_mode::vga_320x200x256);
        v.set_mode(mode);
        EXPECT_EQ(palette_block(v), ega_palette);
        // Code rgbRGB: lower-case bits are one third, upper-case two thirds.
        for (int code = 0; code < 64; ++code) {
            const int levels[4] = {0, 21, 42, 63};
            const std::array<uint8_t, 3> expected{static_cast<uint8_t>(levels[(code >> 5 & 1) | (code >> 1 & 2)]),
                                                  static_cast<uint8_t>(levels[(code >> 4 & 1) | (code & 2)]),
                                                  static_cast<uint8_t>(levels[(code >> 3 & 1) | (code << 1 & 2)])};
            EXPECT_EQ(dac_entry(v, code), expected) << "code " << code;
        }
        EXPECT_EQ(dac_entry(v, 0x26), (std::array<uint8_t, 3>{63, 42, 0}));
        EXPECT_EQ(dac_entry(v, 0x14), (std::array<uint8_t, 3>{42, 21, 0}));
    }
}

TEST(ModeSet, ModeTheBiosLacksChangesNothing) {
    VideoAdapter v;
    v.set_mode(video_mode::vga_320x200x256);
    v.write(video_segment::vga, 0, 9);
    v.set_mode(0x55);
    EXPECT_EQ(v.mode(), video_mode::vga_320x200x256);
    EXPECT_EQ(v.read(video_segment::vga, 0), 9);
}

TEST(PaletteServices, OneRegisterAndBlocksReadBack) {
    VideoAdapter v;
    v.set_mode(video_mode::ega_320x200x16);
    v.set_palette_register(3, 0x26);
    v.set_palette_register(0x11, 0x05);  // the overscan register
    auto block = palette_block(v);
    EXPECT_EQ(block[3], 0x26);
    EXPECT_EQ(block[16], 0x05);
    std::array<uint8_t, 17> mine{};
    for (int i = 0; i < 17; ++i) mine[i] = static_cast<uint8_t>(0x3F - i);
    v.set_palette_block(mine.data());
    EXPECT_EQ(palette_block(v), mine);

    std::vector<uint8_t> rgb{10, 20, 30, 40, 50, 60};
    v.set_dac_block(254, 2, rgb.data());
    v.set_dac_register(7, 1, 2, 3);
    std::vector<uint8_t> back(6);
    v.get_dac_block(254, 2, back.data());
    EXPECT_EQ(back, rgb);
    EXPECT_EQ(dac_entry(v, 7), (std::array<uint8_t, 3>{1, 2, 3}));
}

TEST(PaletteServices, GreySumWeighs30_59_11) {
    struct Case {
        std::array<uint8_t, 3> rgb;
        uint8_t grey;
    };
    const std::vector<Case> cases{
        {{63, 0, 0}, 19},                        // 18.9
        {{0, 63, 0}, 37},                        // 37.17
        {{0, 0, 63}, 7},                         // 6.93
        {{10, 20, 30}, 18}, {{0, 1, 0}, 1},      // 0.59 rounds up
        {{1, 0, 1}, 0},                          // 0.41 rounds down
        {{63, 63, 63}, 63}, {{40, 10, 60}, 25},  // 24.5 rounds up
    };
    VideoAdapter v;
    v.set_mode(video_mode::vga_320x200x256);
    for (size_t i = 0; i < cases.size(); ++i)
        v.set_dac_register(static_cast<uint8_t>(10 + i), cases[i].rgb[0], cases[i].rgb[1], cases[i].rgb[2]);
    v.set_dac_register(9, 63, 0, 0);
    v.set_dac_register(static_cast<uint8_t>(10 + cases.size()), 63, 0, 0);
    v.grey_sum(10, static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const uint8_t g = cases[i].grey;
        EXPECT_EQ(dac_entry(v, static_cast<int>(10 + i)), (std::array<uint8_t, 3>{g, g, g})) << "case " << i;
    }
    EXPECT_EQ(dac_entry(v, 9), (std::array<uint8_t, 3>{63, 0, 0}));
    EXPECT_EQ(dac_entry(v, static_cast<int>(10 + cases.size())), (std::array<uint8_t, 3>{63, 0, 0}));
}

TEST(Hercules, PortsDataAreaAndMemory) {
    VideoAdapter v;
    hercules_graphics_on(v);
    EXPECT_EQ(v.hercules_configuration, 1);
    EXPECT_EQ(v.hercules_mode_control, 0x0A);
    v.out(video_port::hercules_crtc_index, 4);
    EXPECT_EQ(v.in(video_port::hercules_crtc_data), 0x5B);
    EXPECT_EQ(v.hercules_crtc[9], 3);
    EXPECT_EQ(v.read(video_segment::bios_data, 0x49), 7);
    EXPECT_EQ(v.read(0, 0x463), 0xB4);  // the same byte by another segment
    EXPECT_EQ(v.read(video_segment::bios_data, 0x64), 0x03);

    v.write(video_segment::hercules, 0x2000 * 3 + 90 * 86 + 89, 0x01);
    EXPECT_EQ(v.b000[0x6000 + 90 * 86 + 89], 0x01);
    EXPECT_EQ(v.read(video_segment::hercules, 0x6000 + 90 * 86 + 89), 0x01);
    auto image = v.render();
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 348);
    EXPECT_EQ(pixel(image, 719, 347), white);
    EXPECT_EQ(lit_pixels(image), 1u);

    v.out(video_port::hercules_mode_control, 0x02);  // screen off
    EXPECT_EQ(v.render().width, 0);
    v.out(video_port::hercules_mode_control, 0x0A);
    v.set_mode(video_mode::text_80x25);
    EXPECT_EQ(v.render().width, 0);
}

TEST(Rom, DefaultTextHasNoTandyAndATestMayPutOneThere) {
    VideoAdapter v;
    std::string text;
    for (uint16_t offset = 0; offset <= 200; ++offset)
        text += static_cast<char>(v.read(video_segment::rom_text, offset));
    EXPECT_NE(text.find("BIOS"), std::string::npos);
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(upper.find("TANDY"), std::string::npos);

    v.write(video_segment::rom_text, 0, 'X');  // ROM takes no writes
    EXPECT_EQ(v.read(video_segment::rom_text, 0), static_cast<uint8_t>(text[0]));

    const std::string tandy = "Tandy 1000";
    std::copy(tandy.begin(), tandy.end(), v.rom_text.begin() + 150);
    EXPECT_EQ(v.read(video_segment::rom_text, 150), 'T');
    EXPECT_EQ(v.read(0xF000, 0xC000 + 151), 'a');
}

}  // namespace
