#include "ham/ilbm_form.h"

#include <algorithm>

#include "ham/colour_rules.h"
#include "ham/ham_reader.h"

namespace dad {

namespace {

// A colour map this long holds its own half-brite colours.
constexpr size_t half_brite_map_entries = 64;

// The BODY of the picture whose modes are read; why there is none.
std::optional<std::string> read_body_of(SourceFile& file, uint32_t length, FrameColours colours,
                                        PlanarPicture& picture) {
    IlbmModes& ilbm = picture.ilbm;
    const Refusable<PictureKind> kind = planar_kind(ilbm, colours);
    if (!kind.value) return kind.why;
    picture.kind = *kind.value;
    if (picture.kind.half_brite && ilbm.colour_map_entries < half_brite_map_entries) add_half_brite(ilbm.palette);
    Refusable<PlanarFrame> planes = read_planar_body(file, length, ilbm);
    if (!planes.value) return planes.why;
    picture.planes = std::move(*planes.value);
    return std::nullopt;
}

}  // namespace

int64_t enter_file_form(SourceFile& file, std::array<uint8_t, iff::identifier_size>& form_type) {
    ChunkHeader form;
    read_bytes(file, formats::bytes_of(form).data(), sizeof form);
    read_bytes(file, form_type.data(), form_type.size());
    const int64_t claimed = int64_t{form.length.value()} - static_cast<int64_t>(form_type.size());
    return position(file) + std::clamp<int64_t>(claimed, 0, bytes_left(file));
}

Refusable<PlanarPicture> read_ilbm_form(SourceFile& file, int64_t end, FrameColours colours, const OtherChunk& other) {
    PlanarPicture picture;
    IlbmModes& ilbm = picture.ilbm;
    std::optional<std::string> why = "no picture data (no BODY chunk)";
    walk_form_chunks(file, end, [&](const ChunkHeader& chunk) {
        const uint32_t length = chunk.length.value();
        if (chunk.identifier() != iff::body_id) {
            if (!read_property(file, chunk.identifier(), length, ilbm)) other(chunk);
            return iff::Step::next_chunk;
        }
        why = read_body_of(file, length, colours, picture);
        return iff::Step::stop;
    });
    if (why) return {std::nullopt, *why};
    return {std::move(picture), {}};
}

}  // namespace dad
