#include "screen/palettes.h"

#include "screen/primitives.h"

namespace rastova {

namespace {

constexpr int level_step = 64;            // CMAP values per EGA level
constexpr uint8_t level_value = 85;       // 0, 85, 170, 255
constexpr uint8_t third_red = 0x20;       // r: one-third intensity
constexpr uint8_t two_thirds_red = 0x04;  // R: two-thirds intensity
constexpr int padded_palette_size = 16;
constexpr uint8_t overscan = 0;
constexpr int bytes_per_colour = 3;
constexpr int dac_maximum = 63;
constexpr int cmap_maximum = 255;
constexpr uint8_t grey_register = 255;
constexpr uint8_t grey_register_level = 62;
constexpr int greyed_registers = 254;

// The components of each whole colour of the map; a trailing part of a
// colour is not one.
template <typename Visit>
void for_each_colour(const std::vector<uint8_t>& cmap, Visit visit) {
    for (size_t k = 0; k + bytes_per_colour <= cmap.size(); k += bytes_per_colour)
        visit(k / bytes_per_colour, cmap[k], cmap[k + 1], cmap[k + 2]);
}

bool takes_vga_route(const RunState& state) {
    return state.display_option == DisplayOption::vga || state.display_option == DisplayOption::vga16 ||
           state.grey_shades == 1;
}

// The palette registers made an identity: the BIOS sets them so for mode
// 0x13, and they are carried over into the final mode.
void setup_identity_palette(RunState& state, platform::VideoAdapter& video) {
    video.set_mode(platform::video_mode::vga_320x200x256);
    state.ega_palette.assign(platform::palette_block_size, 0);
    get_palette_registers(video, state.ega_palette);
    state.ega_palette.resize(padded_palette_size);
    state.ega_palette.push_back(overscan);
    video.set_mode(state.screen_mode);
    set_palette_registers(video, state.ega_palette);
    setup_vga_palette(state, video);
}

// The mode's own 16 colours, as the table that the GIF takes its colours from.
void keep_standard_palette(RunState& state, platform::VideoAdapter& video) {
    get_palette_registers(video, state.ega_palette);
    state.ega_palette.resize(platform::palette_block_size);
    for (int i = 0; i < padded_palette_size; ++i)
        for (int component = 0; component < bytes_per_colour; ++component)
            state.ega_colour_table.push_back(ega_code_level(state.ega_palette[i], component));
}

void load_palette(const RunState& state, platform::VideoAdapter& video) {
    if (!state.tandy_present) {
        set_palette_registers(video, state.ega_palette);
        return;
    }
    // One register at a time, register i - 1 taking the i-th colour code;
    // the Tandy has 16 of them.
    for (size_t i = 0; i < state.ega_palette.size() && i < padded_palette_size; ++i)
        video.set_palette_register(static_cast<uint8_t>(i), state.ega_palette[i]);
}

void setup_palette_from_cmap(RunState& state, platform::VideoAdapter& video) {
    state.ega_palette.clear();
    state.ega_colour_table.clear();
    if (state.cmap_data.empty()) {
        keep_standard_palette(state, video);
        return;
    }
    for_each_colour(state.cmap_data, [&](size_t, uint8_t red, uint8_t green, uint8_t blue) {
        state.ega_palette.push_back(ega_colour_code(red, green, blue));
        for (uint8_t value : {red, green, blue}) state.ega_colour_table.push_back(ega_component(value).level);
    });
    if (state.ega_palette.size() < padded_palette_size) state.ega_palette.resize(padded_palette_size, 0);
    state.ega_palette.push_back(overscan);
    load_palette(state, video);
}

}  // namespace

EgaComponent ega_component(uint8_t value) {
    static constexpr uint8_t red_bits[] = {0, third_red, two_thirds_red, third_red | two_thirds_red};
    int level = value / level_step;
    return {static_cast<uint8_t>(level * level_value), red_bits[level]};
}

uint8_t ega_colour_code(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>(ega_component(red).red_bits | ega_component(green).red_bits >> 1 |
                                ega_component(blue).red_bits >> 2);
}

uint8_t ega_code_level(uint8_t code, int component) {
    // Green and blue sit one and two bits below red.
    int third = code << component & third_red;
    int two_thirds = code << component & two_thirds_red;
    return static_cast<uint8_t>((third ? level_value : 0) + (two_thirds ? 2 * level_value : 0));
}

uint8_t dac_intensity(uint8_t value) {
    return static_cast<uint8_t>((value * dac_maximum + cmap_maximum / 2) / cmap_maximum);
}

void setup_ega_palette(RunState& state, platform::VideoAdapter& video) {
    if (takes_vga_route(state))
        setup_identity_palette(state, video);
    else
        setup_palette_from_cmap(state, video);
}

void setup_vga_palette(RunState& state, platform::VideoAdapter& video) {
    for_each_colour(state.cmap_data, [&](size_t k, uint8_t red, uint8_t green, uint8_t blue) {
        // The DAC has 256 registers; colours past them cannot be named by a pixel.
        if (k < platform::dac_registers)
            video.set_dac_register(static_cast<uint8_t>(k), dac_intensity(red), dac_intensity(green),
                                   dac_intensity(blue));
    });
    state.dac_table.assign(dac_table_size, 0);
    get_dac_block(video, state.dac_table);
    if (state.grey_shades != 1) return;
    grey_dac_registers(video);
    state.dac_table.assign(dac_table_size, 0);
    get_dac_block(video, state.dac_table);
}

void grey_dac_registers(platform::VideoAdapter& video) {
    video.set_dac_register(grey_register, grey_register_level, grey_register_level, grey_register_level);
    video.grey_sum(0, greyed_registers);
}

}  // namespace rastova
