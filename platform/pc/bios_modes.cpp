#include <algorithm>
#include <array>

#include "platform/pc/adapter_registers.h"
#include "platform/pc/video.h"

namespace platform {

using namespace adapter;

namespace {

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

}  // namespace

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

}  // namespace platform
