#include "platform/pc/video.h"

#include <algorithm>
#include <string_view>

#include "platform/pc/chain_four_lanes.h"

namespace platform {

namespace {

// Memory as the CPU addresses it.
constexpr uint32_t address_mask = 0xFFFFF;  // 20 address lines wrap as on the 8086
constexpr uint32_t bios_data_start = 0x400;
constexpr uint32_t vga_window_start = 0xA0000;
constexpr uint32_t b000_start = 0xB0000;
constexpr uint32_t rom_text_start = 0xFC000;
constexpr size_t window_size = 0x10000;
constexpr size_t b000_size = 0x10000;
constexpr size_t rom_text_size = 0x4000;
constexpr uint8_t open_bus = 0xFF;  // what a read of nothing returns on the PC bus
constexpr std::string_view default_rom_text = "IBM COMPATIBLE BIOS  (C) COPYRIGHT 1987  ALL RIGHTS RESERVED";

// Layouts inside the 0xB0000 array.
constexpr size_t cga_start = 0x8000;  // 0xB8000

// Register bits.
constexpr uint8_t chain4_bit = 0x08;       // sequencer Memory Mode
constexpr uint8_t write_mode_mask = 0x03;  // graphics Graphics Mode
constexpr uint8_t read_mode_bit = 0x08;
constexpr uint8_t rotate_count_mask = 0x07;  // graphics Data Rotate
constexpr int logical_function_shift = 3;
constexpr uint8_t logical_function_mask = 0x03;
constexpr uint8_t scan_line_repeat_mask = 0x1F;  // CRTC Maximum Scan Line
constexpr uint8_t tseng_bank_mask = 0x07;        // port 0x3CD: write bank, read bank above it
constexpr int tseng_read_bank_shift = 3;
constexpr uint8_t hercules_graphics_bit = 0x02;  // port 0x3B8
constexpr uint8_t hercules_screen_on_bit = 0x08;
constexpr uint8_t hercules_page1_bit = 0x80;
constexpr uint8_t attribute_index_mask = 0x1F;
constexpr uint8_t attribute_overscan_index = 0x11;
constexpr uint8_t palette_value_mask = 0x3F;  // palette registers hold 6-bit colour codes
constexpr uint8_t dac_value_mask = 0x3F;
constexpr int dac_max = 63;
constexpr int overscan = palette_block_size - 1;
constexpr uint8_t vertical_retrace_bits = 0x09;  // 0x3DA: display disabled and retrace
constexpr uint8_t hercules_retrace_bit = 0x80;

constexpr uint16_t attribute_data_read = 0x3C1;
constexpr uint16_t input_status = 0x3DA;
constexpr uint16_t hercules_status = 0x3BA;

// BIOS data area, offsets from 0x400.
constexpr size_t bios_mode = 0x49;
constexpr size_t bios_columns = 0x4A;
constexpr size_t bios_regen_length = 0x4C;
constexpr size_t bios_page_offset = 0x4E;
constexpr size_t bios_cursor_positions = 0x50;
constexpr size_t bios_cursor_positions_size = 16;
constexpr size_t bios_active_page = 0x62;
constexpr size_t bios_crtc_port = 0x63;
constexpr size_t bios_rows_minus_one = 0x84;

// The memory a mode set clears: text modes have no layout row.
enum class ModeMemory { text, cga, planar, banked };

ModeMemory memory_of(int mode) {
    const ModeLayout* layout = find_mode_layout(mode);
    if (layout == nullptr) return ModeMemory::text;
    if (layout->memory == PixelMemory::banked) return ModeMemory::banked;
    return layout->segment == video_segment::cga ? ModeMemory::cga : ModeMemory::planar;
}
enum class ModeColours { ega16, cga4, cga2, vga256 };

struct ModeDefaults {
    int mode;
    ModeColours colours;
    uint8_t columns;
    uint8_t rows_minus_one;
    uint16_t regen_length;
    std::array<uint8_t, 5> sequencer;
    std::array<uint8_t, 9> graphics;
    std::array<uint8_t, 25> crtc;
};

constexpr std::array<uint8_t, 9> planar_graphics{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
constexpr std::array<uint8_t, 9> packed_graphics{0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
constexpr std::array<uint8_t, 25> crtc_640x480{0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00,
                                               0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C,
                                               0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF};

// The register values the VGA BIOS programs with each mode it sets.
// clang-format off
const std::array<ModeDefaults, 9> mode_defaults{{
    {video_mode::text_80x25, ModeColours::ega16, 80, 24, 0x1000,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF}},
    {video_mode::cga_320x200x4, ModeColours::cga4, 40, 24, 0x4000,
     {0x03, 0x09, 0x03, 0x00, 0x02},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x0F, 0x00, 0xFF},
     {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xA2, 0xFF}},
    {video_mode::cga_640x200x2, ModeColours::cga2, 80, 24, 0x4000,
     {0x03, 0x01, 0x01, 0x00, 0x06},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0xFF},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xC2, 0xFF}},
    {video_mode::ega_320x200x16, ModeColours::ega16, 40, 24, 0x2000,
     {0x03, 0x09, 0x0F, 0x00, 0x06}, planar_graphics,
     {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF}},
    {video_mode::ega_640x200x16, ModeColours::ega16, 80, 24, 0x4000,
     {0x03, 0x01, 0x0F, 0x00, 0x06}, planar_graphics,
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF}},
    {video_mode::ega_640x350x16, ModeColours::ega16, 80, 24, 0x8000,
     {0x03, 0x01, 0x0F, 0x00, 0x06}, planar_graphics,
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF}},
    {video_mode::vga_640x480x16, ModeColours::ega16, 80, 29, 0xA000,
     {0x03, 0x01, 0x0F, 0x00, 0x06}, planar_graphics, crtc_640x480},
    {video_mode::vga_320x200x256, ModeColours::vga256, 40, 24, 0xFA00,
     {0x03, 0x01, 0x0F, 0x00, 0x0E}, packed_graphics,
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF}},
    // The Tseng mode keeps the 640x480 timings; its memory is not planar.
    {video_mode::tseng_640x480x256, ModeColours::vga256, 80, 29, 0x0000,
     {0x03, 0x01, 0x0F, 0x00, 0x0E}, packed_graphics, crtc_640x480},
}};
// clang-format on

const ModeDefaults* find_mode(int mode) {
    auto found = std::find_if(mode_defaults.begin(), mode_defaults.end(),
                              [mode](const ModeDefaults& d) { return d.mode == mode; });
    return found == mode_defaults.end() ? nullptr : &*found;
}

// Colours loaded by the BIOS.
constexpr std::array<uint8_t, 16> ega_default_palette{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr uint8_t ega_light_cyan = 0x3B;
constexpr uint8_t ega_light_magenta = 0x3D;
constexpr uint8_t ega_white = 0x3F;
constexpr int ega_colour_count = 64;
constexpr uint8_t ega_third = 0x15;       // 6-bit level of a lower-case (one-third) bit
constexpr uint8_t ega_two_thirds = 0x2A;  // and of an upper-case one

// The default 256-colour DAC: 16 CGA colours, 16 greys, then 9 groups of 24
// hues (three intensities, three saturations each), then black.
constexpr std::array<uint8_t, 48> vga_cga_colours{
    0x00, 0x00, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x2A, 0x00, 0x00, 0x2A, 0x2A, 0x2A, 0x00, 0x00, 0x2A,
    0x00, 0x2A, 0x2A, 0x15, 0x00, 0x2A, 0x2A, 0x2A, 0x15, 0x15, 0x15, 0x15, 0x15, 0x3F, 0x15, 0x3F,
    0x15, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x15, 0x3F, 0x15, 0x3F, 0x3F, 0x3F, 0x15, 0x3F, 0x3F, 0x3F};
constexpr std::array<uint8_t, 16> vga_greys{0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                            0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// Per group the five levels from the lowest component to the highest.
constexpr std::array<std::array<uint8_t, 5>, 9> vga_hue_levels{{
    {0x00, 0x10, 0x1F, 0x2F, 0x3F},
    {0x1F, 0x27, 0x2F, 0x37, 0x3F},
    {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C},
    {0x0E, 0x11, 0x15, 0x18, 0x1C},
    {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10},
    {0x08, 0x0A, 0x0C, 0x0E, 0x10},
    {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
}};
constexpr int hues_per_group = 24;
constexpr int hue_steps = 4;  // steps between two corners of the colour wheel

// The colour wheel from blue: red rises, blue falls, green rises, red falls,
// blue rises, green falls. Each leg is (component, rising).
struct HueLeg {
    int component;
    bool rising;
};
constexpr std::array<HueLeg, 6> hue_legs{{{0, true}, {2, false}, {1, true}, {0, false}, {2, true}, {1, false}}};

void load_vga_default_dac(std::array<uint8_t, 3 * dac_registers>& dac) {
    dac.fill(0);
    std::copy(vga_cga_colours.begin(), vga_cga_colours.end(), dac.begin());
    size_t at = vga_cga_colours.size();
    for (uint8_t grey : vga_greys) {
        dac[at++] = grey;
        dac[at++] = grey;
        dac[at++] = grey;
    }
    for (const auto& levels : vga_hue_levels) {
        std::array<int, 3> step{0, 0, hue_steps};  // blue
        for (int hue = 0; hue < hues_per_group; ++hue) {
            for (int c = 0; c < 3; ++c) dac[at++] = levels[step[c]];
            const HueLeg& leg = hue_legs[hue / hue_steps];
            step[leg.component] += leg.rising ? 1 : -1;
        }
    }
}

void load_ega_dac(std::array<uint8_t, 3 * dac_registers>& dac) {
    dac.fill(0);
    for (int code = 0; code < ega_colour_count; ++code) {
        // Bits r g b R G B from bit 5 down; red is component 0.
        for (int c = 0; c < 3; ++c) {
            bool lower = code & (0x20 >> c);
            bool upper = code & (0x04 >> c);
            dac[3 * code + c] = static_cast<uint8_t>((lower ? ega_third : 0) + (upper ? ega_two_thirds : 0));
        }
    }
}

void load_colours(VideoAdapter& v, ModeColours colours) {
    std::copy(ega_default_palette.begin(), ega_default_palette.end(), v.palette.begin());
    v.palette[overscan] = 0;
    switch (colours) {
        case ModeColours::ega16: load_ega_dac(v.dac); break;
        case ModeColours::cga4:
            v.palette[1] = ega_light_cyan;
            v.palette[2] = ega_light_magenta;
            v.palette[3] = ega_white;
            load_ega_dac(v.dac);
            break;
        case ModeColours::cga2:
            v.palette[1] = ega_white;
            load_ega_dac(v.dac);
            break;
        case ModeColours::vga256:
            for (int i = 0; i < overscan; ++i) v.palette[i] = static_cast<uint8_t>(i);
            load_vga_default_dac(v.dac);
            break;
    }
}

constexpr uint16_t text_blank = 0x0720;  // a space in light grey on black

void fill_text_blank(VideoAdapter& v) {
    auto cga = v.b000.begin() + cga_start;
    for (size_t i = 0; i < cga_memory_size; i += 2) {
        cga[i] = static_cast<uint8_t>(text_blank & 0xFF);
        cga[i + 1] = static_cast<uint8_t>(text_blank >> 8);
    }
}

// The text blank is left to the first access (see text_blank_pending).
void clear_memory(VideoAdapter& v, ModeMemory memory) {
    auto cga = v.b000.begin() + cga_start;
    switch (memory) {
        case ModeMemory::text: break;
        case ModeMemory::cga: std::fill(cga, cga + cga_memory_size, 0); break;
        case ModeMemory::planar: zero_pages(v.planes); break;
        case ModeMemory::banked:
            // Taken only by the first set of the mode.
            if (v.banked.empty())
                v.banked = zero_page_memory(banked_memory_size);
            else
                zero_pages(v.banked);
            break;
    }
}

void store_word(std::array<uint8_t, 256>& area, size_t at, uint16_t value) {
    area[at] = static_cast<uint8_t>(value & 0xFF);
    area[at + 1] = static_cast<uint8_t>(value >> 8);
}

void store_bios_data(VideoAdapter& v, const ModeDefaults& d) {
    v.bios_data[bios_mode] = static_cast<uint8_t>(d.mode);
    store_word(v.bios_data, bios_columns, d.columns);
    store_word(v.bios_data, bios_regen_length, d.regen_length);
    store_word(v.bios_data, bios_page_offset, 0);
    std::fill_n(v.bios_data.begin() + bios_cursor_positions, bios_cursor_positions_size, 0);
    v.bios_data[bios_active_page] = 0;
    store_word(v.bios_data, bios_crtc_port, video_port::crtc_index);
    v.bios_data[bios_rows_minus_one] = d.rows_minus_one;
}

// The planar pipeline of the graphics controller.

bool chain4_on(const VideoAdapter& v) { return v.sequencer[sequencer_register::memory_mode] & chain4_bit; }

uint8_t rotate_right(uint8_t value, int count) {
    return count == 0 ? value : static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

uint8_t logical_function(uint8_t data, uint8_t latch, int function) {
    switch (function) {
        case 1: return data & latch;
        case 2: return data | latch;
        case 3: return data ^ latch;
        default: return data;
    }
}

uint8_t expand_bit(uint8_t bits, int plane) { return (bits >> plane) & 1 ? 0xFF : 0x00; }

void write_planar(VideoAdapter& v, uint32_t window_offset, uint8_t value) {
    uint8_t enabled = v.sequencer[sequencer_register::map_mask];
    uint32_t at = window_offset;
    if (chain4_on(v)) {
        enabled &= static_cast<uint8_t>(1 << (at & 3));
        at >>= 2;
    }
    const auto& g = v.graphics;
    const int write_mode = g[graphics_register::graphics_mode] & write_mode_mask;
    const uint8_t rotated = rotate_right(value, g[graphics_register::data_rotate] & rotate_count_mask);
    const int function = (g[graphics_register::data_rotate] >> logical_function_shift) & logical_function_mask;
    uint8_t mask = g[graphics_register::bit_mask];
    if (write_mode == 3) mask &= rotated;
    for (int p = 0; p < 4; ++p) {
        if (!((enabled >> p) & 1)) continue;
        const uint8_t latch = v.latches[p];
        uint8_t result = latch;
        if (write_mode != 1) {
            uint8_t data;
            if (write_mode == 0)
                data = (g[graphics_register::enable_set_reset] >> p) & 1
                           ? expand_bit(g[graphics_register::set_reset], p)
                           : rotated;
            else if (write_mode == 2)
                data = expand_bit(value, p);
            else
                data = expand_bit(g[graphics_register::set_reset], p);
            result = static_cast<uint8_t>((logical_function(data, latch, function) & mask) | (latch & ~mask));
        }
        v.planes[p][at] = result;
    }
}

uint8_t read_planar(VideoAdapter& v, uint32_t window_offset) {
    uint32_t at = window_offset;
    int plane = v.graphics[graphics_register::read_map_select] & 3;
    if (chain4_on(v)) {
        plane = static_cast<int>(at & 3);
        at >>= 2;
    }
    for (int p = 0; p < 4; ++p) v.latches[p] = v.planes[p][at];
    if (!(v.graphics[graphics_register::graphics_mode] & read_mode_bit)) return v.latches[plane];
    // Read mode 1: a bit is set where every plane that counts matches the compare colour.
    uint8_t matches = 0xFF;
    const uint8_t care = v.graphics[graphics_register::colour_dont_care];
    const uint8_t colour = v.graphics[graphics_register::colour_compare];
    for (int p = 0; p < 4; ++p)
        if ((care >> p) & 1) matches &= static_cast<uint8_t>(~(v.latches[p] ^ expand_bit(colour, p)));
    return matches;
}

size_t write_bank_base(const VideoAdapter& v) { return (v.tseng_segment & tseng_bank_mask) * window_size; }
size_t read_bank_base(const VideoAdapter& v) {
    return ((v.tseng_segment >> tseng_read_bank_shift) & tseng_bank_mask) * window_size;
}

// Rendering.

struct Rgb {
    uint8_t red, green, blue;
};
using ColourTable = std::array<Rgb, dac_registers>;

uint8_t to_8bit(uint8_t level) {
    return static_cast<uint8_t>(((level & dac_value_mask) * 255 + dac_max / 2) / dac_max);
}

ColourTable dac_colours(const VideoAdapter& v) {
    ColourTable table{};
    for (int i = 0; i < dac_registers; ++i)
        table[i] = {to_8bit(v.dac[3 * i]), to_8bit(v.dac[3 * i + 1]), to_8bit(v.dac[3 * i + 2])};
    return table;
}

// Pixel values 0..15 through the attribute palette, then the DAC.
ColourTable attribute_colours(const VideoAdapter& v) {
    ColourTable dac = dac_colours(v);
    ColourTable table{};
    for (int i = 0; i < overscan; ++i) table[i] = dac[v.palette[i] & palette_value_mask];
    return table;
}

RgbImage blank_image(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    return image;
}

void put(RgbImage& image, size_t pixel, const Rgb& colour) {
    uint8_t* at = image.rgb.data() + 3 * pixel;
    at[0] = colour.red;
    at[1] = colour.green;
    at[2] = colour.blue;
}

// Packed pixels in interleaved banks: CGA (2 banks) and Hercules (4 banks).
RgbImage render_interleaved(const uint8_t* memory, const ModeLayout& layout, const ColourTable& colours) {
    const auto [width, height] = layout.screen;
    RgbImage image = blank_image(width, height);
    const int bits_per_pixel = layout.bits_per_pixel;
    const int pixels_per_byte = bits_per_byte / bits_per_pixel;
    const uint8_t value_mask = static_cast<uint8_t>((1 << bits_per_pixel) - 1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = memory + row_offset(layout, y);
        for (int x = 0; x < width; ++x) {
            const int shift = bits_per_pixel * (pixels_per_byte - 1 - x % pixels_per_byte);
            put(image, static_cast<size_t>(y) * width + x, colours[(line[x / pixels_per_byte] >> shift) & value_mask]);
        }
    }
    return image;
}

RgbImage render_hercules(const VideoAdapter& v) {
    ColourTable mono{};
    mono[1] = {255, 255, 255};
    const size_t page = (v.hercules_mode_control & hercules_page1_bit) ? hercules_page_size : 0;
    return render_interleaved(v.b000.data() + page, mode_layout::hercules, mono);
}

RgbImage render_cga(const VideoAdapter& v, const ModeLayout& layout) {
    return render_interleaved(v.b000.data() + cga_start, layout, attribute_colours(v));
}

RgbImage render_planar(const VideoAdapter& v, const ModeLayout& layout) {
    const auto [width, height] = layout.screen;
    RgbImage image = blank_image(width, height);
    const ColourTable colours = attribute_colours(v);
    const int bytes_per_line = layout.bytes_per_line;
    for (int y = 0; y < height; ++y) {
        for (int column = 0; column < bytes_per_line; ++column) {
            const size_t at = static_cast<size_t>(y) * bytes_per_line + column;
            const uint8_t p0 = v.planes[0][at], p1 = v.planes[1][at], p2 = v.planes[2][at], p3 = v.planes[3][at];
            for (int bit = 0; bit < bits_per_byte; ++bit) {
                const int shift = bits_per_byte - 1 - bit;
                const int value = ((p0 >> shift) & 1) | (((p1 >> shift) & 1) << 1) | (((p2 >> shift) & 1) << 2) |
                                  (((p3 >> shift) & 1) << 3);
                put(image, static_cast<size_t>(y) * width + column * bits_per_byte + bit, colours[value]);
            }
        }
    }
    return image;
}

// 256 colours spread over the planes as the unchained screen keeps them:
// chain-4 addressing stores linear memory this way too.
RgbImage render_vga256(const VideoAdapter& v, int height) {
    const ModeLayout& layout = mode_layout::unchained;
    const int width = layout.screen.width;
    constexpr int planes = 4;
    RgbImage image = blank_image(width, height);
    const ColourTable colours = dac_colours(v);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(image, static_cast<size_t>(y) * width + x,
                colours[v.planes[x % planes][static_cast<size_t>(y) * layout.bytes_per_line + x / planes]]);
    return image;
}

RgbImage render_banked(const VideoAdapter& v) {
    const auto [width, height] = mode_layout::tseng_640x480.screen;
    RgbImage image = blank_image(width, height);
    const ColourTable colours = dac_colours(v);
    const size_t pixels = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < pixels; ++i) put(image, i, colours[v.banked[i]]);
    return image;
}

}  // namespace

VideoAdapter::VideoAdapter() {
    for (auto& plane : planes) plane = zero_page_memory(plane_size);
    b000 = zero_page_memory(b000_size);
    rom_text = zero_page_memory(rom_text_size);
    std::copy(default_rom_text.begin(), default_rom_text.end(), rom_text.begin());
    set_mode(video_mode::text_80x25);
}

void VideoAdapter::set_mode(int new_mode) {
    const ModeDefaults* defaults = find_mode(new_mode);
    if (defaults == nullptr) return;  // the BIOS leaves the screen alone for a mode it lacks
    if (before_mode_set) before_mode_set();
    current_mode = new_mode;
    sequencer.fill(0);
    std::copy(defaults->sequencer.begin(), defaults->sequencer.end(), sequencer.begin());
    graphics = defaults->graphics;
    crtc = defaults->crtc;
    latches.fill(0);
    tseng_segment = 0;
    attribute_expects_index = true;
    load_colours(*this, defaults->colours);
    const ModeMemory memory = memory_of(new_mode);
    clear_memory(*this, memory);
    if (memory == ModeMemory::text) text_blank_pending = true;
    if (memory == ModeMemory::cga) text_blank_pending = false;
    store_bios_data(*this, *defaults);
    hercules_mode_control &= static_cast<uint8_t>(~hercules_graphics_bit);
    ++change_count;
    if (after_mode_set) after_mode_set();
}

void VideoAdapter::set_palette_register(uint8_t reg, uint8_t value) {
    if (reg < overscan)
        palette[reg] = value & palette_value_mask;
    else if (reg == attribute_overscan_index)
        palette[overscan] = value;
    ++change_count;
}

void VideoAdapter::set_palette_block(const uint8_t* block17) {
    for (int i = 0; i < overscan; ++i) palette[i] = block17[i] & palette_value_mask;
    palette[overscan] = block17[overscan];
    ++change_count;
}

void VideoAdapter::get_palette_block(uint8_t* block17) const { std::copy(palette.begin(), palette.end(), block17); }

void VideoAdapter::set_dac_register(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue) {
    dac[3 * reg] = red & dac_value_mask;
    dac[3 * reg + 1] = green & dac_value_mask;
    dac[3 * reg + 2] = blue & dac_value_mask;
    ++change_count;
}

// Register numbers wrap past 255, as the DAC's own index does.
void VideoAdapter::set_dac_block(int first, int count, const uint8_t* rgb) {
    for (int i = 0; i < count; ++i)
        set_dac_register(static_cast<uint8_t>(first + i), rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

void VideoAdapter::get_dac_block(int first, int count, uint8_t* rgb) const {
    for (int i = 0; i < count; ++i) {
        const size_t reg = static_cast<uint8_t>(first + i);
        std::copy_n(dac.begin() + 3 * reg, 3, rgb + 3 * i);
    }
}

void VideoAdapter::grey_sum(int first, int count) {
    constexpr int red_weight = 30, green_weight = 59, blue_weight = 11, total_weight = 100;
    for (int i = 0; i < count; ++i) {
        const size_t at = 3 * static_cast<size_t>(static_cast<uint8_t>(first + i));
        const int sum = red_weight * dac[at] + green_weight * dac[at + 1] + blue_weight * dac[at + 2];
        const auto grey = static_cast<uint8_t>((sum + total_weight / 2) / total_weight);
        dac[at] = dac[at + 1] = dac[at + 2] = grey;
    }
    ++change_count;
}

void VideoAdapter::out(uint16_t port, uint8_t value) {
    switch (port) {
        case video_port::sequencer_index: sequencer_index = value; break;
        case video_port::sequencer_data:
            if (sequencer_index < sequencer.size()) sequencer[sequencer_index] = value;
            break;
        case video_port::graphics_index: graphics_index = value; break;
        case video_port::graphics_data:
            if (graphics_index < graphics.size()) graphics[graphics_index] = value;
            break;
        case video_port::crtc_index: crtc_index = value; break;
        case video_port::crtc_data:
            if (crtc_index < crtc.size()) crtc[crtc_index] = value;
            break;
        case video_port::attribute:
            if (attribute_expects_index) {
                attribute_index = value & attribute_index_mask;
            } else if (attribute_index < overscan) {
                palette[attribute_index] = value & palette_value_mask;
            } else if (attribute_index == attribute_overscan_index) {
                palette[overscan] = value;
            }
            attribute_expects_index = !attribute_expects_index;
            break;
        case video_port::dac_read_index:
            dac_read_index = value;
            dac_component = 0;
            break;
        case video_port::dac_write_index:
            dac_write_index = value;
            dac_component = 0;
            break;
        case video_port::dac_data:
            dac[3 * dac_write_index + dac_component] = value & dac_value_mask;
            if (++dac_component == 3) {
                dac_component = 0;
                ++dac_write_index;
            }
            break;
        case video_port::tseng_segment_select: tseng_segment = value; break;
        case video_port::hercules_crtc_index: hercules_crtc_index = value; break;
        case video_port::hercules_crtc_data:
            if (hercules_crtc_index < hercules_crtc.size()) hercules_crtc[hercules_crtc_index] = value;
            break;
        case video_port::hercules_mode_control:
            if (value & hercules_page1_bit) write_pending_text_blank(b000_start + hercules_page_size, 1);  // shown
            hercules_mode_control = value;
            break;
        case video_port::hercules_configuration: hercules_configuration = value; break;
        default: return;
    }
    ++change_count;
}

void VideoAdapter::out16(uint16_t port, uint16_t value) {
    out(port, static_cast<uint8_t>(value & 0xFF));
    out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t VideoAdapter::in(uint16_t port) {
    switch (port) {
        case video_port::sequencer_index: return sequencer_index;
        case video_port::sequencer_data:
            return sequencer_index < sequencer.size() ? sequencer[sequencer_index] : open_bus;
        case video_port::graphics_index: return graphics_index;
        case video_port::graphics_data: return graphics_index < graphics.size() ? graphics[graphics_index] : open_bus;
        case video_port::crtc_index: return crtc_index;
        case video_port::crtc_data: return crtc_index < crtc.size() ? crtc[crtc_index] : open_bus;
        case video_port::attribute: return attribute_index;
        case attribute_data_read:
            if (attribute_index < overscan) return palette[attribute_index];
            return attribute_index == attribute_overscan_index ? palette[overscan] : 0;
        case video_port::dac_write_index: return dac_write_index;
        case video_port::dac_data: {
            const uint8_t level = dac[3 * dac_read_index + dac_component];
            if (++dac_component == 3) {
                dac_component = 0;
                ++dac_read_index;
            }
            return level;
        }
        case video_port::tseng_segment_select: return tseng_segment;
        case video_port::hercules_crtc_index: return hercules_crtc_index;
        case video_port::hercules_crtc_data:
            return hercules_crtc_index < hercules_crtc.size() ? hercules_crtc[hercules_crtc_index] : open_bus;
        case input_status:
            attribute_expects_index = true;
            in_retrace = !in_retrace;
            return in_retrace ? vertical_retrace_bits : 0;
        case hercules_status: in_retrace = !in_retrace; return in_retrace ? 0 : hercules_retrace_bit;
        default: return open_bus;
    }
}

void VideoAdapter::write_pending_text_blank(uint32_t address, size_t count) {
    if (text_blank_pending && address < b000_start + b000_size && address + count > b000_start + cga_start) {
        fill_text_blank(*this);
        text_blank_pending = false;
    }
}

uint8_t VideoAdapter::read(uint16_t segment, uint16_t offset) {
    const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & address_mask;
    write_pending_text_blank(address, 1);
    if (address >= bios_data_start && address < bios_data_start + bios_data.size())
        return bios_data[address - bios_data_start];
    if (address >= vga_window_start && address < vga_window_start + window_size) {
        const uint32_t at = address - vga_window_start;
        if (current_mode == video_mode::tseng_640x480x256) return banked[read_bank_base(*this) + at];
        return read_planar(*this, at);
    }
    if (address >= b000_start && address < b000_start + b000.size()) return b000[address - b000_start];
    if (address >= rom_text_start && address - rom_text_start < rom_text.size())
        return rom_text[address - rom_text_start];
    return open_bus;
}

void VideoAdapter::write(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & address_mask;
    write_pending_text_blank(address, 1);
    if (address >= bios_data_start && address < bios_data_start + bios_data.size()) {
        bios_data[address - bios_data_start] = value;
        return;
    }
    if (address >= vga_window_start && address < vga_window_start + window_size) {
        const uint32_t at = address - vga_window_start;
        if (current_mode == video_mode::tseng_640x480x256)
            banked[write_bank_base(*this) + at] = value;
        else
            write_planar(*this, at, value);
        ++change_count;
        return;
    }
    if (address >= b000_start && address < b000_start + b000.size()) {
        b000[address - b000_start] = value;
        ++change_count;
    }
    // The ROM and the memory outside the adapter take no writes here.
}

namespace {

// A run of bytes that stays inside one memory area: the fast paths below
// take it whole instead of byte by byte.
bool run_within(uint32_t address, size_t count, uint16_t offset, uint32_t start, size_t size) {
    return address >= start && address + count <= start + size && offset + count <= window_size;
}

// The graphics controller passing data straight through: in chain-4 each
// byte goes to plane (address AND 3) at (address / 4), otherwise to every
// plane the map mask lets it reach, at the address.
bool plain_writes(const VideoAdapter& v) {
    const auto& g = v.graphics;
    return (g[graphics_register::graphics_mode] & write_mode_mask) == 0 && g[graphics_register::data_rotate] == 0 &&
           g[graphics_register::enable_set_reset] == 0 && g[graphics_register::bit_mask] == 0xFF;
}

constexpr uint8_t all_planes_mask = 0x0F;
constexpr size_t chain4_run = 4 * lane_count;  // bytes of one group of lanes from each plane

// Read mode 0: the byte of one plane, chosen by the address in chain-4 and
// by Read Map Select otherwise.
bool plain_reads(const VideoAdapter& v) { return !(v.graphics[graphics_register::graphics_mode] & read_mode_bit); }

}  // namespace

void VideoAdapter::write_block(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count) {
    const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & address_mask;
    if (count == 0) return;
    if (run_within(address, count, offset, vga_window_start, window_size)) {
        const uint32_t at = address - vga_window_start;
        // The 256-colour window of the Tseng modes is plain memory: one copy.
        if (current_mode == video_mode::tseng_640x480x256) {
            std::copy_n(bytes, count, banked.begin() + static_cast<std::ptrdiff_t>(write_bank_base(*this) + at));
            ++change_count;
            return;
        }
        if (plain_writes(*this) && !chain4_on(*this)) {
            const uint8_t enabled = sequencer[sequencer_register::map_mask];
            for (int p = 0; p < 4; ++p)
                if ((enabled >> p) & 1) std::copy_n(bytes, count, planes[p].begin() + at);
            ++change_count;
            return;
        }
        if (plain_writes(*this)) {
            const uint8_t enabled = sequencer[sequencer_register::map_mask];
            std::array<uint8_t*, 4> plane{planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
            size_t i = 0;
            auto one = [&] {
                const uint32_t a = at + static_cast<uint32_t>(i);
                if ((enabled >> (a & 3)) & 1) plane[a & 3][a >> 2] = bytes[i];
                ++i;
            };
            if (enabled == all_planes_mask) {
                // Whole groups of four: one byte into each plane, sixteen groups at a time.
                while (i < count && (at + i) % 4 != 0) one();
                for (; i + chain4_run <= count; i += chain4_run) {
                    const uint32_t q = (at + static_cast<uint32_t>(i)) >> 2;
                    ByteLanes lanes[4];
                    deinterleave_four(bytes + i, lanes);
                    for (int p = 0; p < 4; ++p) store_lanes(plane[p] + q, lanes[p]);
                }
                for (; i + 4 <= count; i += 4) {
                    const uint32_t q = (at + static_cast<uint32_t>(i)) >> 2;
                    for (int p = 0; p < 4; ++p) plane[p][q] = bytes[i + p];
                }
            }
            while (i < count) one();
            ++change_count;
            return;
        }
    }
    if (run_within(address, count, offset, b000_start, b000.size())) {
        write_pending_text_blank(address, count);
        std::copy_n(bytes, count, b000.begin() + static_cast<std::ptrdiff_t>(address - b000_start));
        ++change_count;
        return;
    }
    for (size_t i = 0; i < count; ++i) write(segment, static_cast<uint16_t>(offset + i), bytes[i]);
}

void VideoAdapter::read_block(uint16_t segment, uint16_t offset, uint8_t* bytes, size_t count) {
    const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & address_mask;
    if (count == 0) return;
    if (run_within(address, count, offset, vga_window_start, window_size) &&
        current_mode != video_mode::tseng_640x480x256 && plain_reads(*this) && !chain4_on(*this)) {
        const uint32_t at = address - vga_window_start;
        const auto& plane = planes[graphics[graphics_register::read_map_select] & 3];
        std::copy_n(plane.begin() + at, count, bytes);
        read_planar(*this, at + static_cast<uint32_t>(count) - 1);  // the latches hold the last byte read
        return;
    }
    if (run_within(address, count, offset, vga_window_start, window_size) &&
        current_mode != video_mode::tseng_640x480x256 && plain_reads(*this)) {
        const uint32_t at = address - vga_window_start;
        const std::array<const uint8_t*, 4> plane{planes[0].data(), planes[1].data(), planes[2].data(),
                                                  planes[3].data()};
        size_t i = 0;
        for (; i < count && (at + i) % 4 != 0; ++i) bytes[i] = plane[(at + i) & 3][(at + i) >> 2];
        for (; i + chain4_run <= count; i += chain4_run) {
            const uint32_t q = (at + static_cast<uint32_t>(i)) >> 2;
            const ByteLanes lanes[4]{load_lanes(plane[0] + q), load_lanes(plane[1] + q), load_lanes(plane[2] + q),
                                     load_lanes(plane[3] + q)};
            interleave_four(lanes, bytes + i);
        }
        for (; i + 4 <= count; i += 4) {
            const uint32_t q = (at + static_cast<uint32_t>(i)) >> 2;
            for (int p = 0; p < 4; ++p) bytes[i + p] = plane[p][q];
        }
        for (; i < count; ++i) bytes[i] = plane[(at + i) & 3][(at + i) >> 2];
        read_planar(*this, at + static_cast<uint32_t>(count) - 1);  // the latches hold the last byte read
        return;
    }
    if (run_within(address, count, offset, b000_start, b000.size())) {
        write_pending_text_blank(address, count);
        std::copy_n(b000.begin() + static_cast<std::ptrdiff_t>(address - b000_start), count, bytes);
        return;
    }
    for (size_t i = 0; i < count; ++i) bytes[i] = read(segment, static_cast<uint16_t>(offset + i));
}

RgbImage VideoAdapter::render() const {
    if ((hercules_mode_control & (hercules_graphics_bit | hercules_screen_on_bit)) ==
        (hercules_graphics_bit | hercules_screen_on_bit))
        return render_hercules(*this);
    const ModeLayout* layout = find_mode_layout(current_mode);
    if (layout == nullptr || !layout->set_by_adapter) return {};
    switch (layout->memory) {
        case PixelMemory::packed:
            if (layout->segment == video_segment::cga) return render_cga(*this, *layout);
            if (layout->segment != video_segment::vga) return {};  // Hercules: shown through its ports alone
            // 0x13: chained or with doubled rows, as its mode set leaves it, or turned unchained.
            if (chain4_on(*this) || (crtc[crtc_register::maximum_scan_line] & scan_line_repeat_mask) != 0)
                return render_vga256(*this, layout->screen.height);
            return render_vga256(*this, mode_layout::unchained.screen.height);
        case PixelMemory::planar: return render_planar(*this, *layout);
        case PixelMemory::banked: return render_banked(*this);
        case PixelMemory::unchained: return {};
    }
    return {};
}

}  // namespace platform
