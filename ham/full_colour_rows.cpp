#include "ham/full_colour_rows.h"

#include "ham/row_palettes.h"

namespace dad {

FullColourRows::FullColourRows(const HamPicture& picture)
    : source(held_source(picture.full_colour_body->bytes)),
      rows(source, picture.full_colour_body->length, picture.full_colour_body->header, picture.full_colour_body->kind),
      palette(picture.palette),
      decoder(full_row_decoder(picture.full_colour_body->kind.rule, full_palette_colours(palette),
                               picture.full_colour_body->grey_output)),
      colours(static_cast<size_t>(picture.width)),
      height(picture.height),
      picture(picture) {}

std::span<const FullColour> FullColourRows::next_row() {
    if (next >= height) return {};
    const HeldBody& body = *picture.full_colour_body;
    if (body.row_palettes && body.row_palettes->apply(next, palette))
        decoder = full_row_decoder(body.kind.rule, full_palette_colours(palette), body.grey_output);
    ++next;
    if (!body_ended) body_ended = !read_next_row(rows);
    decode_full_row(decoder, rows.values, colours);
    return colours;
}

}  // namespace dad
