#include "ham/colour_rules.h"

#include <algorithm>
#include <cassert>

namespace dad {

namespace {

constexpr int ham6_data_bits = 4;
constexpr int ham8_data_bits = 6;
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

FullColour full_colour_of(unsigned red, unsigned green, unsigned blue) { return red << 16 | green << 8 | blue; }

// The two control bits above the data bits choose what changes: a palette
// colour (the data is its index), or one component, whose upper bits become
// the data bits: with fewer data bits than the component has, its lower bits
// stay those of the colour modified, as the hardware keeps them; with more,
// the lower data bits go. Control values above 3 hold the colour.
template <class Colour>
ColourStep<Colour> hold_and_modify(unsigned value, int data_bits, int component_bits,
                                   const std::array<Colour, palette_entries>& palette) {
    const unsigned control = value >> data_bits;
    const unsigned data = value & ((1u << data_bits) - 1);
    const int shift = component_bits - data_bits;
    const unsigned component = shift >= 0 ? data << shift : data >> -shift;
    const unsigned held_low = shift > 0 ? (1u << shift) - 1 : 0;
    const unsigned component_mask = (1u << component_bits) - 1;
    const unsigned whole = (1u << 3 * component_bits) - 1;
    auto modify = [&](int position) {
        return ColourStep<Colour>{static_cast<Colour>((whole & ~(component_mask << position)) | held_low << position),
                                  static_cast<Colour>(component << position)};
    };
    switch (control) {
        case control_palette: return {0, palette[data]};
        case control_blue: return modify(0);
        case control_red: return modify(2 * component_bits);
        case control_green: return modify(component_bits);
        default: return {static_cast<Colour>(whole), 0};
    }
}

template <class Colour>
RowDecoder<Colour> steps_of(ColourRule rule, const std::array<Colour, palette_entries>& palette, bool grey_output,
                            int component_bits) {
    RowDecoder<Colour> decoder{rule, grey_output};
    for (unsigned v = 0; v < decoder.steps.size(); ++v) {
        switch (rule) {
            case ColourRule::palette: decoder.steps[v] = {0, palette[v]}; break;
            case ColourRule::ham6:
                decoder.steps[v] = hold_and_modify(v, ham6_data_bits, component_bits, palette);
                break;
            case ColourRule::ham8:
                decoder.steps[v] = hold_and_modify(v, ham8_data_bits, component_bits, palette);
                break;
            case ColourRule::true_colour: break;
        }
    }
    return decoder;
}

// Each colour from the one before and the pixel's value.
template <bool grey_output>
void decode_in_turn(const RowDecoder<uint16_t>& decoder, std::span<const uint8_t> values, HamPicture& picture,
                    int row) {
    const uint8_t* value = values.data();
    uint32_t* tally = picture.colour_tally.data();
    uint32_t current = 0x000;
    uint32_t half = 0;
    pack_row(picture, row, [&] {
        const ColourStep<uint16_t> step = decoder.steps[*value++];
        current = (current & step.kept) | step.set;
        if constexpr (grey_output) current = grey_level(static_cast<uint16_t>(current));
        ++tally[current * tally_halves + half];
        half ^= 1;
        return current;
    });
}

// Each colour from the one before and the pixel's value, stored as 24-bit
// colours by shown (12-bit colours are widened).
template <bool grey_output, class Colour, class Shown>
void decode_colours_in_turn(const RowDecoder<Colour>& decoder, std::span<const uint8_t> values,
                            std::span<FullColour> colours, Shown shown) {
    Colour current = 0;
    for (size_t x = 0; x < colours.size(); ++x) {
        const ColourStep<Colour> step = decoder.steps[values[x]];
        current = static_cast<Colour>((current & step.kept) | step.set);
        if constexpr (grey_output) {
            if constexpr (sizeof(Colour) == sizeof(FullColour))
                current = full_grey_level(current);
            else
                current = grey_level(current);
        }
        colours[x] = shown(current);
    }
}

template <bool grey_output>
void decode_full_in_turn(const RowDecoder<FullColour>& decoder, std::span<const uint8_t> values,
                         std::span<FullColour> colours) {
    decode_colours_in_turn<grey_output>(decoder, values, colours, [](FullColour colour) { return colour; });
}

// A 12-bit colour at 8 bits a component: each 4 bits twice over.
FullColour widened(uint16_t colour) {
    constexpr FullColour each_nibble_twice = 0x11;
    auto component = [&](int shift) { return (FullColour{colour} >> shift & 0xF) * each_nibble_twice; };
    return component(8) << 16 | component(4) << 8 | component(0);
}

void decode_true_colour(const RowValues& values, bool grey_output, std::span<FullColour> colours) {
    const auto red = values.channel(0);
    const auto green = values.channel(1);
    const auto blue = values.channel(2);
    for (size_t x = 0; x < colours.size(); ++x) {
        const FullColour colour = full_colour_of(red[x], green[x], blue[x]);
        colours[x] = grey_output ? full_grey_level(colour) : colour;
    }
}

constexpr int twelve_bit_component = 4;
constexpr int full_component = 8;

int grey_of(int red, int green, int blue) {
    return (grey_red_weight * red + grey_green_weight * green + grey_blue_weight * blue) / grey_weight_total;
}

}  // namespace

uint16_t palette_colour(const PaletteEntry& entry) {
    return colour_of(entry.red >> 4, entry.green >> 4, entry.blue >> 4);
}

PaletteColours palette_colours(const ColourMap& palette) {
    PaletteColours colours{};
    std::transform(palette.begin(), palette.end(), colours.begin(), palette_colour);
    return colours;
}

FullPaletteColours full_palette_colours(const ColourMap& palette) {
    FullPaletteColours colours{};
    std::transform(palette.begin(), palette.end(), colours.begin(),
                   [](const PaletteEntry& entry) { return full_colour_of(entry.red, entry.green, entry.blue); });
    return colours;
}

uint16_t grey_level(uint16_t colour) {
    const int y = grey_of(colour >> 8 & 0x0F, colour >> 4 & 0x0F, colour & 0x0F);
    return static_cast<uint16_t>(y * grey_components);
}

FullColour full_grey_level(FullColour colour) {
    const auto y = static_cast<FullColour>(grey_of(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF));
    return full_colour_of(y, y, y);
}

void add_half_brite_colours(HamPicture& picture) {
    for (int i = 0; i < half_brite_count; ++i) {
        const PaletteEntry& full = picture.palette[i];
        picture.palette[half_brite_first + i] = {static_cast<uint8_t>(full.red >> 1),
                                                 static_cast<uint8_t>(full.green >> 1),
                                                 static_cast<uint8_t>(full.blue >> 1)};
    }
}

RowDecoder<uint16_t> row_decoder(ColourRule rule, const PaletteColours& palette, bool grey_output) {
    return steps_of(rule, palette, grey_output, twelve_bit_component);
}

RowDecoder<FullColour> full_row_decoder(ColourRule rule, const FullPaletteColours& palette, bool grey_output) {
    return steps_of(rule, palette, grey_output, full_component);
}

void decode_row(const RowDecoder<uint16_t>& decoder, const RowValues& values, HamPicture& picture, int row) {
    assert(picture.colour_tally.size() == size_t{tally_halves} * colour_count);
    // True colour has 8 bits a component.
    assert(decoder.rule != ColourRule::true_colour);
    if (decoder.grey_output) {
        decode_in_turn<true>(decoder, values.channel(0), picture, row);
    } else {
        decode_in_turn<false>(decoder, values.channel(0), picture, row);
    }
}

void decode_widened_row(const RowDecoder<uint16_t>& decoder, const RowValues& values, std::span<FullColour> colours) {
    if (decoder.grey_output) {
        decode_colours_in_turn<true>(decoder, values.channel(0), colours, widened);
    } else {
        decode_colours_in_turn<false>(decoder, values.channel(0), colours, widened);
    }
}

void decode_full_row(const RowDecoder<FullColour>& decoder, const RowValues& values, std::span<FullColour> colours) {
    if (decoder.rule == ColourRule::true_colour) {
        decode_true_colour(values, decoder.grey_output, colours);
    } else if (decoder.grey_output) {
        decode_full_in_turn<true>(decoder, values.channel(0), colours);
    } else {
        decode_full_in_turn<false>(decoder, values.channel(0), colours);
    }
}

}  // namespace dad
