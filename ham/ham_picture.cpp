#include "ham/ham_picture.h"

#include <cassert>

namespace dad {

namespace {

void put_pair(uint8_t* packed, uint16_t left, uint16_t right) {
    const uint32_t values = static_cast<uint32_t>(left & colour_mask) << 12 | (right & colour_mask);
    packed[0] = static_cast<uint8_t>(values >> 16);
    packed[1] = static_cast<uint8_t>(values >> 8);
    packed[2] = static_cast<uint8_t>(values);
}

}  // namespace

int row_bytes(int width) { return (width + 1) / 2 * pair_bytes; }

bool allocate_pixel_store(HamPicture& picture, int16_t width, int16_t height, const platform::Memory& memory) {
    picture.pixels.clear();
    auto store = memory.try_allocate(static_cast<size_t>(height) * row_bytes(width));
    if (!store) return false;
    picture.width = width;
    picture.height = height;
    picture.pixels = std::move(*store);
    return true;
}

std::optional<HamPicture> create_picture(int16_t width, int16_t height, const platform::Memory& memory) {
    HamPicture picture;
    if (!allocate_pixel_store(picture, width, height, memory)) return std::nullopt;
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
    const int bytes = row_bytes(width);
    assert(source.size() >= static_cast<size_t>(width) * row_count);
    for (int r = 0; r < row_count; ++r) {
        uint8_t* packed = picture.pixels.data() + static_cast<size_t>(first_row + r) * bytes;
        const uint16_t* values = source.data() + static_cast<size_t>(r) * width;
        int x = 0;
        for (; x + 1 < width; x += 2, packed += pair_bytes) put_pair(packed, values[x], values[x + 1]);
        if (x < width) put_pair(packed, values[x], 0);
    }
}

void release_picture(std::optional<HamPicture>& picture) { picture.reset(); }

}  // namespace dad
