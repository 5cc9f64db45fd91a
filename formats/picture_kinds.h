// The kinds of IFF picture the converter reads, told apart by the form type,
// the number of planes and the CAMG viewport mode: dad reads them, and
// rastova points to dad for the ones it cannot show itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace formats {

// CAMG viewport mode bits.
constexpr uint32_t camg_extra_half_brite_bit = 0x80;
constexpr uint32_t camg_ham_bit = 0x800;

// How BODY rows hold their pixels.
enum class Layout {
    planar,  // one row of each plane in turn, the leftmost pixel in the most significant bit
    chunky,  // "PBM " forms: one byte per pixel, rows of an even length
    // FORM RGB8 and RGBN: records of a colour and a count of pixels, running
    // on from row to row.
    rgb8_records,
    rgbn_records,
};

// How a pixel's value becomes a colour.
enum class ColourRule {
    palette,      // the value is a palette index
    ham6,         // two control bits above four data bits
    ham8,         // two control bits above six data bits
    true_colour,  // 8 bits each of red, green and blue
};

// Bits a colour component keeps once decoded.
enum class ColourDepth {
    twelve_bit,  // 4 a component: the hardware the older kinds were made for showed no more
    full,        // 8 a component: as the file or the hardware holds them
};

struct PictureKind {
    Layout layout = Layout::planar;
    ColourRule rule = ColourRule::palette;
    ColourDepth depth = ColourDepth::twelve_bit;
    // Bytes of value per pixel once a row is unpacked: 1, or 3 for true colour.
    int channels = 1;
    // A mask plane follows the colour planes of each row.
    bool mask_plane = false;
    // Colours 32..63 are 0..31 at half brightness.
    bool half_brite = false;
    // Planes of each true colour component, the least significant first:
    // 16-bit components keep their upper 8.
    int component_planes = 8;
};

// A row of the table of kinds: the pictures it covers, and their kind.
struct KindRule {
    bool chunky;
    int fewest_planes;
    int most_planes;
    uint32_t camg_set;    // bits that must be set
    uint32_t camg_clear;  // bits that must be clear
    PictureKind kind;
};

namespace kind_table {
constexpr uint32_t any_mode = 0;
constexpr auto twelve_bit = ColourDepth::twelve_bit;
constexpr auto full = ColourDepth::full;
}  // namespace kind_table

// The first rule that covers a picture gives its kind.
// clang-format off
constexpr std::array<KindRule, 9> kind_rules = [] {
    using namespace kind_table;
    return std::array<KindRule, 9>{{
        {true,   1,  8, any_mode,     any_mode,     {Layout::chunky, ColourRule::palette,     full,       1}},
        {false,  1,  6, camg_ham_bit, any_mode,     {Layout::planar, ColourRule::ham6,        twelve_bit, 1}},
        {false,  8,  8, camg_ham_bit, any_mode,     {Layout::planar, ColourRule::ham8,        full,       1}},
        {false,  1,  6, any_mode,     camg_ham_bit, {Layout::planar, ColourRule::palette,     twelve_bit, 1}},
        {false,  7,  8, any_mode,     camg_ham_bit, {Layout::planar, ColourRule::palette,     full,       1}},
        {false, 24, 24, any_mode,     any_mode,     {Layout::planar, ColourRule::true_colour, full,       3}},
        {false, 32, 32, any_mode,     any_mode,     {Layout::planar, ColourRule::true_colour, full,       3}},
        {false, 48, 48, any_mode,     any_mode,     {Layout::planar, ColourRule::true_colour, full,       3, false, false, 16}},
        {false, 64, 64, any_mode,     any_mode,     {Layout::planar, ColourRule::true_colour, full,       3, false, false, 16}},
    }};
}();
// clang-format on

constexpr bool covers(const KindRule& rule, bool chunky, int planes, uint32_t camg) {
    return rule.chunky == chunky && planes >= rule.fewest_planes && planes <= rule.most_planes &&
           (camg & rule.camg_set) == rule.camg_set && (camg & rule.camg_clear) == 0;
}

// The rule of a picture's kind; none for a kind dad does not read (and
// chunky rows have no plane for a mask to follow).
constexpr std::optional<KindRule> kind_rule_of(bool chunky, int planes, uint32_t camg, bool mask) {
    if (chunky && mask) return std::nullopt;
    for (const KindRule& rule : kind_rules) {
        if (covers(rule, chunky, planes, camg)) return rule;
    }
    return std::nullopt;
}

// Whether dad reads the picture whatever its CAMG value says about
// hold-and-modify: for a reader that keeps no more of the CAMG chunk than
// that there is one.
constexpr bool dad_reads_any_mode(bool chunky, int planes, bool mask, bool camg_seen) {
    const bool plain = kind_rule_of(chunky, planes, 0, mask).has_value();
    return camg_seen ? plain && kind_rule_of(chunky, planes, camg_ham_bit, mask).has_value() : plain;
}

}  // namespace formats
