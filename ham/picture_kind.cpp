#include "ham/picture_kind.h"

namespace dad {

namespace {

constexpr const char* unread_kind = ": not a picture kind dad reads";

}  // namespace

Refusable<PictureKind> picture_kind(const PictureModes& modes) {
    const bool has_mask = modes.header.masking == iff::Masking::has_mask;
    if (modes.chunky && has_mask)
        return {std::nullopt, std::string("a chunky picture with a mask plane") + unread_kind};
    const auto rule = formats::kind_rule_of(modes.chunky, modes.header.planes, modes.camg, has_mask);
    if (rule) {
        PictureKind kind = rule->kind;
        kind.mask_plane = has_mask;
        kind.half_brite = kind.rule == ColourRule::palette && (modes.camg & camg_extra_half_brite_bit) != 0;
        return {kind, {}};
    }
    std::string why = std::to_string(modes.header.planes) + " planes";
    if (!modes.chunky && (modes.camg & camg_ham_bit)) why += " with hold-and-modify";
    return {std::nullopt, why + unread_kind};
}

}  // namespace dad
