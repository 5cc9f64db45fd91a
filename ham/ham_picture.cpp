/*
 * Creates pictures with pixels packed in pairs, and copies runs of rows between that store and
 * flat arrays of one 16-bit value per pixel. Allocating a store or storing rows empties the colour
 * tally, and start_tally must then size it again.
 */
#include "ham/ham_picture.h"

#include <algorithm>
#include <cassert>

namespace dad {

// An odd last pixel takes a whole pair: width 5 gives (5 + 1) / 2 = 3 pairs, as width 6 does.
int row_bytes(int width) { return (width + 1) / 2 * pair_bytes; }

bool allocate_pixel_store(HamPicture& picture, int16_t width, int16_t height, const platform::Memory& memory) {
    picture.pixels.clear();
    picture.colour_tally.clear();
    // The bytes come unset, so create_picture zeroes them; on failure the picture keeps its old
    // size but has no pixels.
    auto store = memory.try_allocate_unset(static_cast<size_t>(height) * row_bytes(width));
    if (!store) return false;
    picture.width = width;
    picture.height = height;
    picture.pixels = std::move(*store);
    return true;
}

std::optional<HamPicture> create_picture(int16_t width, int16_t height, const platform::Memory& memory) {
    HamPicture picture;
    if (!allocate_pixel_store(picture, width, height, memory)) return std::nullopt;
    std::fill(picture.pixels.begin(), picture.pixels.end(), uint8_t{0});
    return picture;
}

void load_rows(const HamPicture& picture, std::span<uint16_t> destination, int first_row, int row_count) {
    const int width = picture.width;
    assert(destination.size() >= static_cast<size_t>(width) * row_count);
    for (int r = 0; r < row_count; ++r) {
        uint16_t* values = destination.data() + static_cast<size_t>(r) * width;
        visit_row(picture, first_row + r, [values](int x, uint16_t colour) { values[x] = colour; });
    }
}

void store_rows(HamPicture& picture, std::span<const uint16_t> source, int first_row, int row_count) {
    const int width = picture.width;
    assert(source.size() >= static_cast<size_t>(width) * row_count);
    // Counts made from the old pixels would not match the new ones.
    picture.colour_tally.clear();
    for (int r = 0; r < row_count; ++r) {
        const uint16_t* values = source.data() + static_cast<size_t>(r) * width;
        // Captured by reference, the pointer moves on with each call.
        pack_row(picture, first_row + r, [&values] { return *values++ & colour_mask; });
    }
}

// Earlier counts are discarded, so a repeated call starts from zero.
void start_tally(HamPicture& picture) { picture.colour_tally.assign(size_t{tally_halves} * colour_count, 0); }

void release_picture(std::optional<HamPicture>& picture) { picture.reset(); }

}  // namespace dad
