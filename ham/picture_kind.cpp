#include "ham/picture_kind.h"

namespace dad {

namespace {

constexpr const char* unread_kind = ": not a picture kind dad reads";

// FORM RGB8 and RGBN: each record a colour and how many pixels have it.
Refusable<PictureKind> record_kind(const PictureModes& modes) {
    const bool rgb8 = modes.form == FormType::rgb8;
    const int planes = rgb8 ? iff::rgb8_planes : iff::rgbn_planes;
    const std::string form = rgb8 ? "a FORM RGB8" : "a FORM RGBN";
    if (modes.header.planes != planes)
        return {std::nullopt, form + " of " + std::to_string(modes.header.planes) + " planes, not " +
                                  std::to_string(planes) + unread_kind};
    if (modes.header.compression != iff::record_compression)
        return {std::nullopt, form + " of compression " + std::to_string(modes.header.compression) +
                                  ", not its run-length records" + unread_kind};
    return {
        PictureKind{rgb8 ? Layout::rgb8_records : Layout::rgbn_records, ColourRule::true_colour, ColourDepth::full, 3},
        {}};
}

}  // namespace

std::optional<FormType> form_type_of(std::string_view type) {
    if (type == iff::ilbm_id) return FormType::ilbm;
    if (type == iff::pbm_id) return FormType::pbm;
    if (type == iff::rgb8_id) return FormType::rgb8;
    if (type == iff::rgbn_id) return FormType::rgbn;
    if (type == iff::acbm_id) return FormType::acbm;
    if (type == iff::deep_id) return FormType::deep;
    return std::nullopt;
}

Refusable<PictureKind> picture_kind(const PictureModes& modes) {
    if (modes.form == FormType::rgb8 || modes.form == FormType::rgbn) return record_kind(modes);
    const bool chunky = modes.form == FormType::pbm;
    const bool has_mask = modes.header.masking == iff::Masking::has_mask;
    if (chunky && has_mask) return {std::nullopt, std::string("a chunky picture with a mask plane") + unread_kind};
    const auto rule = formats::kind_rule_of(chunky, modes.header.planes, modes.camg, has_mask);
    if (rule) {
        PictureKind kind = rule->kind;
        kind.mask_plane = has_mask;
        kind.half_brite = kind.rule == ColourRule::palette && (modes.camg & camg_extra_half_brite_bit) != 0;
        return {kind, {}};
    }
    std::string why = std::to_string(modes.header.planes) + " planes";
    if (!chunky && (modes.camg & camg_ham_bit)) why += " with hold-and-modify";
    return {std::nullopt, why + unread_kind};
}

}  // namespace dad
