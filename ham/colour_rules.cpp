#include "ham/colour_rules.h"

#include <algorithm>
#include <cassert>

namespace dad {

namespace {

constexpr int ham6_data_bits = 4;
constexpr int ham8_data_bits = 6;
constexpr int nibble_bits = 4;
constexpr unsigned control_palette = 0;
constexpr unsigned control_blue = 1;
constexpr unsigned control_red = 2;
constexpr unsigned control_green = 3;

constexpr int half_brite_first = 32;
constexpr int half_brite_count = 32;

constexpr int grey_red_weight = 11;
constexpr int grey_green_weight = 59;
constexpr int grey_blue_weight = 30;
constexpr int grey_weight_total = 100;
constexpr uint16_t grey_components = 0x111;

uint16_t colour_of(unsigned red, unsigned green, unsigned blue) {
    return static_cast<uint16_t>(red << 8 | green << 4 | blue);
}

// The two control bits above the data bits choose what changes: a palette
// colour (the data is its index), or one component, whose upper four bits
// become the upper four data bits. Control values above 3 hold the colour.
ColourStep hold_and_modify(unsigned value, int data_bits, const PaletteColours& palette) {
    const unsigned control = value >> data_bits;
    const unsigned data = value & ((1u << data_bits) - 1);
    const auto nibble = static_cast<uint16_t>(data >> (data_bits - nibble_bits));
    switch (control) {
        case control_palette: return {0x000, palette[data]};
        case control_blue: return {0xFF0, nibble};
        case control_red: return {0x0FF, static_cast<uint16_t>(nibble << 8)};
        case control_green: return {0xF0F, static_cast<uint16_t>(nibble << 4)};
        default: return {0xFFF, 0x000};
    }
}

// Each colour from the one before and the pixel's value.
template <bool grey_output>
void decode_in_turn(const RowDecoder& decoder, std::span<const uint8_t> values, HamPicture& picture, int row) {
    const uint8_t* value = values.data();
    uint32_t* tally = picture.colour_tally.data();
    uint32_t current = 0x000;
    uint32_t half = 0;
    pack_row(picture, row, [&] {
        const ColourStep step = decoder.steps[*value++];
        current = (current & step.kept) | step.set;
        if constexpr (grey_output) current = grey_level(static_cast<uint16_t>(current));
        ++tally[current * tally_halves + half];
        half ^= 1;
        return current;
    });
}

void decode_true_colour(const RowValues& values, bool grey_output, HamPicture& picture, int row) {
    const auto red = values.channel(0);
    const auto green = values.channel(1);
    const auto blue = values.channel(2);
    uint32_t* tally = picture.colour_tally.data();
    size_t x = 0;
    pack_row(picture, row, [&] {
        uint16_t colour = colour_of(red[x] >> 4, green[x] >> 4, blue[x] >> 4);
        if (grey_output) colour = grey_level(colour);
        ++tally[colour * tally_halves + x % tally_halves];
        ++x;
        return colour;
    });
}

}  // namespace

uint16_t palette_colour(const PaletteEntry& entry) {
    return colour_of(entry.red >> 4, entry.green >> 4, entry.blue >> 4);
}

PaletteColours palette_colours(const HamPicture& picture) {
    PaletteColours colours{};
    std::transform(picture.palette.begin(), picture.palette.end(), colours.begin(), palette_colour);
    return colours;
}

uint16_t grey_level(uint16_t colour) {
    const int red = colour >> 8 & 0x0F;
    const int green = colour >> 4 & 0x0F;
    const int blue = colour & 0x0F;
    const int y = (grey_red_weight * red + grey_green_weight * green + grey_blue_weight * blue) / grey_weight_total;
    return static_cast<uint16_t>(y * grey_components);
}

void add_half_brite_colours(HamPicture& picture) {
    for (int i = 0; i < half_brite_count; ++i) {
        const PaletteEntry& full = picture.palette[i];
        picture.palette[half_brite_first + i] = {static_cast<uint8_t>(full.red >> 1),
                                                 static_cast<uint8_t>(full.green >> 1),
                                                 static_cast<uint8_t>(full.blue >> 1)};
    }
}

RowDecoder row_decoder(ColourRule rule, const PaletteColours& palette, bool grey_output) {
    RowDecoder decoder{rule, grey_output};
    for (unsigned v = 0; v < decoder.steps.size(); ++v) {
        switch (rule) {
            case ColourRule::palette: decoder.steps[v] = {0x000, palette[v]}; break;
            case ColourRule::ham6: decoder.steps[v] = hold_and_modify(v, ham6_data_bits, palette); break;
            case ColourRule::ham8: decoder.steps[v] = hold_and_modify(v, ham8_data_bits, palette); break;
            case ColourRule::true_colour: break;
        }
    }
    return decoder;
}

void decode_row(const RowDecoder& decoder, const RowValues& values, HamPicture& picture, int row) {
    assert(picture.colour_tally.size() == size_t{tally_halves} * colour_count);
    if (decoder.rule == ColourRule::true_colour) {
        decode_true_colour(values, decoder.grey_output, picture, row);
    } else if (decoder.grey_output) {
        decode_in_turn<true>(decoder, values.channel(0), picture, row);
    } else {
        decode_in_turn<false>(decoder, values.channel(0), picture, row);
    }
}

}  // namespace dad
