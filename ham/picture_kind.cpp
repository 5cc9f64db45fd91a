#include "ham/picture_kind.h"

#include <array>

namespace dad {

namespace {

// A row of the table of kinds: the pictures it covers, and their kind.
struct KindRule {
    bool chunky;
    int fewest_planes;
    int most_planes;
    uint32_t camg_set;    // bits that must be set
    uint32_t camg_clear;  // bits that must be clear
    PictureKind kind;
};

constexpr uint32_t any_mode = 0;

constexpr auto twelve_bit = ColourDepth::twelve_bit;
constexpr auto full = ColourDepth::full;

// The first rule that covers a picture gives its kind.
// clang-format off
constexpr std::array<KindRule, 7> kind_rules{{
    {true,   1,  8, any_mode,     any_mode,     {Layout::chunky, ColourRule::palette,     full,       1}},
    {false,  1,  6, camg_ham_bit, any_mode,     {Layout::planar, ColourRule::ham6,        twelve_bit, 1}},
    {false,  8,  8, camg_ham_bit, any_mode,     {Layout::planar, ColourRule::ham8,        full,       1}},
    {false,  1,  6, any_mode,     camg_ham_bit, {Layout::planar, ColourRule::palette,     twelve_bit, 1}},
    {false,  7,  8, any_mode,     camg_ham_bit, {Layout::planar, ColourRule::palette,     full,       1}},
    {false, 24, 24, any_mode,     any_mode,     {Layout::planar, ColourRule::true_colour, full,       3}},
    {false, 32, 32, any_mode,     any_mode,     {Layout::planar, ColourRule::true_colour, full,       3}},
}};
// clang-format on

bool covers(const KindRule& rule, const PictureModes& modes) {
    const int planes = modes.header.planes;
    return rule.chunky == modes.chunky && planes >= rule.fewest_planes && planes <= rule.most_planes &&
           (modes.camg & rule.camg_set) == rule.camg_set && (modes.camg & rule.camg_clear) == 0;
}

constexpr const char* unread_kind = ": not a picture kind dad reads";

}  // namespace

Refusable<PictureKind> picture_kind(const PictureModes& modes) {
    const bool has_mask = modes.header.masking == iff::Masking::has_mask;
    // Chunky rows have no plane for a mask to follow.
    if (modes.chunky && has_mask)
        return {std::nullopt, std::string("a chunky picture with a mask plane") + unread_kind};
    for (const KindRule& rule : kind_rules) {
        if (!covers(rule, modes)) continue;
        PictureKind kind = rule.kind;
        kind.mask_plane = has_mask;
        kind.half_brite = kind.rule == ColourRule::palette && (modes.camg & camg_extra_half_brite_bit) != 0;
        return {kind, {}};
    }
    std::string why = std::to_string(modes.header.planes) + " planes";
    if (!modes.chunky && (modes.camg & camg_ham_bit)) why += " with hold-and-modify";
    return {std::nullopt, why + unread_kind};
}

}  // namespace dad
