#include "ham/planar_frame.h"

#include <algorithm>
#include <span>
#include <string>

#include "ham/body_rows.h"
#include "ham/colour_rules.h"

namespace dad {

namespace {

constexpr int four_bit_shift = 4;
constexpr int four_bit_scale = 17;  // 15 * 17 = 255

}  // namespace

Refusable<PictureKind> planar_kind(const IlbmModes& ilbm, FrameColours colours) {
    if (!ilbm.header_seen) return {std::nullopt, "picture data before its bitmap header: no picture size"};
    const BitmapHeader& header = ilbm.modes.header;
    if (header.width < 1 || header.height < 1) return {std::nullopt, "no picture to convert"};
    Refusable<PictureKind> kind = picture_kind(ilbm.modes);
    if (!kind.value) return kind;
    if (colours == FrameColours::palette &&
        (kind.value->rule != ColourRule::palette || kind.value->layout != Layout::planar))
        return {std::nullopt, "not a palette picture of bit planes"};
    if (kind.value->layout != Layout::planar) return {std::nullopt, "not a picture of bit planes"};
    return kind;
}

bool read_body_into(SourceFile& file, uint32_t body_length, const IlbmModes& ilbm, PlanarFrame& frame) {
    const Refusable<PictureKind> kind = planar_kind(ilbm, FrameColours::any);
    const BitmapHeader& header = ilbm.modes.header;
    if (!kind.value || header.width != frame.width || header.height != frame.height || header.planes != frame.planes)
        return false;
    if (most_rows_held(header, *kind.value, body_length, bytes_left(file)) < header.height) return false;
    BodyRows rows(file, body_length, header, *kind.value);
    for (int y = 0; y < frame.height; ++y) {
        if (!read_next_row(rows)) return false;
        for (int p = 0; p < frame.planes; ++p)
            std::copy_n(rows.plane_rows.data() + static_cast<size_t>(p) * rows.row_bytes, frame.row_bytes,
                        frame.plane(p) + static_cast<size_t>(y) * frame.row_bytes);
    }
    return true;
}

Refusable<PlanarFrame> read_planar_body(SourceFile& file, uint32_t body_length, const IlbmModes& ilbm) {
    const Refusable<PictureKind> kind = planar_kind(ilbm, FrameColours::any);
    if (!kind.value) return {std::nullopt, kind.why};
    const BitmapHeader& header = ilbm.modes.header;
    // Checked before the planes are taken: what they cost is bounded by
    // what the file holds.
    if (most_rows_held(header, *kind.value, body_length, bytes_left(file)) < header.height)
        return {std::nullopt, "its picture data holds fewer rows than its bitmap header claims"};
    PlanarFrame frame;
    frame.width = header.width;
    frame.height = header.height;
    frame.planes = header.planes;
    frame.row_bytes = plane_row_bytes(header.width);
    frame.bytes.assign(frame.row_bytes * static_cast<size_t>(frame.height) * static_cast<size_t>(frame.planes), 0);
    if (!read_body_into(file, body_length, ilbm, frame))
        return {std::nullopt, "its picture data ends before its last row"};
    return {std::move(frame), {}};
}

void frame_indices(const PlanarFrame& frame, std::vector<uint8_t>& indices) {
    const auto width = static_cast<size_t>(frame.width);
    indices.assign(width * static_cast<size_t>(frame.height), 0);
    std::vector<uint8_t> values(frame.row_bytes * 8);
    for (int y = 0; y < frame.height; ++y) {
        std::fill(values.begin(), values.end(), 0);
        for (int p = 0; p < frame.planes; ++p) {
            const uint8_t* row =
                frame.bytes.data() +
                (static_cast<size_t>(p) * static_cast<size_t>(frame.height) + static_cast<size_t>(y)) * frame.row_bytes;
            gather_plane_bits(std::span<const uint8_t>(row, frame.row_bytes), p, values);
        }
        std::copy_n(values.begin(), width, indices.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * width));
    }
}

void frame_colours(const PlanarFrame& frame, const PictureKind& kind, const ColourMap& palette, bool grey_output,
                   std::span<FullColour> colours) {
    constexpr int channel_planes = 8;
    const auto width = static_cast<size_t>(frame.width);
    RowValues values;
    values.stride = frame.row_bytes * channel_planes;
    values.bytes.resize(values.stride * static_cast<size_t>(kind.channels));
    const bool twelve_bit = kind.depth == ColourDepth::twelve_bit;
    const RowDecoder<uint16_t> twelve_bit_decoder =
        row_decoder(twelve_bit ? kind.rule : ColourRule::palette, palette_colours(palette), grey_output);
    const RowDecoder<FullColour> full_decoder = full_row_decoder(kind.rule, full_palette_colours(palette), grey_output);
    // Of deeper components the upper 8 planes give the colour, as in a still picture.
    const int colour_planes = std::min(frame.planes, kind.channels * kind.component_planes);
    for (int y = 0; y < frame.height; ++y) {
        std::fill(values.bytes.begin(), values.bytes.end(), 0);
        for (int c = 0; c < kind.channels; ++c) {
            const int first = c * kind.component_planes + (kind.component_planes - channel_planes);
            for (int p = std::max(first, 0); p < std::min(first + channel_planes, colour_planes); ++p) {
                const uint8_t* row = frame.bytes.data() + (static_cast<size_t>(p) * static_cast<size_t>(frame.height) +
                                                           static_cast<size_t>(y)) *
                                                              frame.row_bytes;
                gather_plane_bits(
                    std::span<const uint8_t>(row, frame.row_bytes), p - first,
                    std::span(values.bytes).subspan(static_cast<size_t>(c) * values.stride, values.stride));
            }
        }
        const std::span<FullColour> row_colours = colours.subspan(static_cast<size_t>(y) * width, width);
        if (twelve_bit)
            decode_widened_row(twelve_bit_decoder, values, row_colours);
        else
            decode_full_row(full_decoder, values, row_colours);
    }
}

void add_half_brite(ColourMap& palette) {
    HamPicture holder;
    holder.palette = palette;
    add_half_brite_colours(holder);
    palette = holder.palette;
}

std::array<PaletteEntry, palette_entries> shown_colours(const ColourMap& palette, const PictureKind& kind,
                                                        bool grey_output) {
    std::array<PaletteEntry, palette_entries> shown = palette;
    for (PaletteEntry& entry : shown) {
        if (kind.depth == ColourDepth::full) {
            if (!grey_output) continue;
            const auto grey = static_cast<uint8_t>(
                full_grey_level(FullColour{entry.red} << 16 | FullColour{entry.green} << 8 | entry.blue));
            entry = {grey, grey, grey};
            continue;
        }
        uint16_t colour = palette_colour(entry);
        if (grey_output) colour = grey_level(colour);
        auto four_bit = [](uint16_t v) { return static_cast<uint8_t>((v & 0xF) * four_bit_scale); };
        entry = {four_bit(colour >> 8), four_bit(colour >> four_bit_shift), four_bit(colour)};
    }
    return shown;
}

}  // namespace dad
