#include "ham/ilbm_form.h"

#include <algorithm>

#include "ham/colour_rules.h"
#include "ham/ham_reader.h"

namespace dad {

namespace {

// A colour map this long holds its own half-brite colours.
constexpr size_t half_brite_map_entries = 64;

}  // namespace

std::optional<ChunkHeader> read_chunk_header(SourceFile& file, int64_t end) {
    ChunkHeader header;
    if (end - position(file) < static_cast<int64_t>(sizeof header)) return std::nullopt;
    if (read_bytes(file, formats::bytes_of(header).data(), sizeof header) < sizeof header) return std::nullopt;
    return header;
}

int64_t enter_file_form(SourceFile& file, std::array<uint8_t, iff::identifier_size>& form_type) {
    ChunkHeader form;
    read_bytes(file, formats::bytes_of(form).data(), sizeof form);
    read_bytes(file, form_type.data(), form_type.size());
    const int64_t claimed = int64_t{form.length.value()} - static_cast<int64_t>(form_type.size());
    return position(file) + std::clamp<int64_t>(claimed, 0, bytes_left(file));
}

Refusable<PlanarPicture> read_ilbm_form(SourceFile& file, int64_t end, const OtherChunk& other) {
    PlanarPicture picture;
    IlbmModes& ilbm = picture.ilbm;
    while (const auto chunk = read_chunk_header(file, end)) {
        const uint32_t length = chunk->length.value();
        const int64_t data_start = position(file);
        const uint8_t* id = chunk->id.data();
        if (identifier_of(id) == iff::body_id) {
            const Refusable<PictureKind> kind = palette_kind(ilbm);
            if (!kind.value) return {std::nullopt, kind.why};
            picture.kind = *kind.value;
            if (picture.kind.half_brite && ilbm.colour_map_entries < half_brite_map_entries)
                add_half_brite(ilbm.palette);
            Refusable<PlanarFrame> planes = read_planar_body(file, length, ilbm);
            if (!planes.value) return {std::nullopt, planes.why};
            picture.planes = std::move(*planes.value);
            return {std::move(picture), {}};
        } else if (!read_property(file, identifier_of(id), length, ilbm)) {
            other(*chunk);
        }
        seek(file, data_start + padded(length));
    }
    return {std::nullopt, "no picture data (no BODY chunk)"};
}

}  // namespace dad
