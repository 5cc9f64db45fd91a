// The converter's colour reduction and GIF encoder on a picture made from
// the input: two bytes of width and two of height (each taken modulo a
// bound), a byte choosing how the rest gives colours (12 bits from two bytes,
// or one of a few colours from one byte), then the colours, repeated to fill
// the picture.
//
// reduce_colours keeps the most frequent colours exactly and maps every other
// one to a nearest kept colour; gif_encode writes a GIF that giflib reads back
// as exactly the mapped picture.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "ham/colour_reduction.h"
#include "ham/gif_encoder.h"
#include "ham/ham_picture.h"
#include "support/gif_reader.h"

namespace {

constexpr int largest_width = 700;  // past the readers' 640, as the encoder allows any width
constexpr int largest_height = 200;
constexpr size_t header_bytes = 5;

uint16_t colour_from(const uint8_t* bytes, size_t at, size_t count, uint8_t mode) {
    if (mode & 1) {
        const uint16_t wide = static_cast<uint16_t>(bytes[at % count] << 8 | bytes[(at + 1) % count]);
        return wide & dad::colour_mask;
    }
    // A few colours, so that runs and small tables come often.
    const int few = 2 + (mode >> 1) % 30;
    return static_cast<uint16_t>((bytes[at % count] % few) * 0x111 % dad::colour_count);
}

using Counts = std::array<size_t, dad::colour_count>;

void check_reduction(const dad::HamPicture& picture, const Counts& counts, size_t colours,
                     const dad::ColourIndexMap& map, int bits) {
    int wanted = dad::min_bits;
    while ((size_t{1} << wanted) < colours && wanted < dad::max_bits) ++wanted;
    if (bits != wanted) fuzz::fail("bits " + std::to_string(bits) + " for " + std::to_string(colours) + " colours");
    auto palette_colour = [&](size_t index) {
        const dad::PaletteEntry& e = picture.palette[index];
        return static_cast<uint16_t>(e.red << 8 | e.green << 4 | e.blue);
    };
    // The kept colours, in palette order, are the most frequent ones.
    const size_t kept = std::min<size_t>(colours, dad::max_gif_colours);
    std::vector<size_t> by_count;
    for (size_t count : counts)
        if (count != 0) by_count.push_back(count);
    std::sort(by_count.begin(), by_count.end(), std::greater<>());
    std::array<bool, dad::colour_count> is_kept{};
    for (size_t k = 0; k < kept; ++k) {
        const uint16_t colour = palette_colour(k);
        if (counts[colour] != by_count[k]) fuzz::fail("palette not by frequency");
        if (dad::index_of(map, colour) != k) fuzz::fail("a kept colour maps elsewhere");
        is_kept[colour] = true;
    }
    for (uint16_t colour = 0; colour < dad::colour_count; ++colour) {
        if (counts[colour] == 0 || is_kept[colour]) continue;
        const uint16_t index = dad::index_of(map, colour);
        if (index >= kept) fuzz::fail("a colour maps past the kept ones");
        int best = dad::colour_distance(colour, palette_colour(0));
        for (size_t k = 1; k < kept; ++k) best = std::min(best, dad::colour_distance(colour, palette_colour(k)));
        if (dad::colour_distance(colour, palette_colour(index)) != best) fuzz::fail("a colour maps to a farther one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= header_bytes) return 0;
    const int width = 1 + (data[0] << 8 | data[1]) % largest_width;
    const int height = 1 + (data[2] << 8 | data[3]) % largest_height;
    const uint8_t mode = data[4];
    const uint8_t* colours = data + header_bytes;
    const size_t count = size - header_bytes;

    auto made = dad::create_picture(static_cast<int16_t>(width), static_cast<int16_t>(height), {});
    if (!made) return 0;
    dad::HamPicture& picture = *made;
    std::vector<uint16_t> row(static_cast<size_t>(width));
    std::vector<uint16_t> all;
    Counts counts{};
    size_t colour_total = 0;
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, at += 1 + (mode & 1)) {
            row[static_cast<size_t>(x)] = colour_from(colours, at, count, mode);
            if (counts[row[static_cast<size_t>(x)]]++ == 0) ++colour_total;
        }
        dad::store_rows(picture, row, y, 1);
        all.insert(all.end(), row.begin(), row.end());
    }

    auto map = dad::obtain_colour_index_map({});
    dad::TextOutput out;
    const int bits = dad::reduce_colours(picture, *map, {}, out);
    check_reduction(picture, counts, colour_total, *map, bits);

    std::vector<uint8_t> gif;
    size_t next = 0;
    const int result = dad::gif_encode(
        [&] { return next < all.size() ? static_cast<int>(dad::index_of(*map, all[next++])) : dad::end_of_pixels; },
        [&](int value) {
            gif.push_back(static_cast<uint8_t>(value));
            return 0;
        },
        width, height, dad::dad_colour_resolution, 0, bits, true, picture.palette, {});
    if (result != dad::gif_ok) fuzz::fail("gif_encode failed with " + std::to_string(result));
    std::string error;
    const auto decoded = test_support::decode_gif_bytes(gif, &error);
    if (!decoded) fuzz::fail("giflib cannot read the GIF: " + error);
    if (decoded->image_width != width || decoded->image_height != height) fuzz::fail("the GIF has another size");
    for (size_t i = 0; i < all.size(); ++i)
        if (decoded->pixels[i] != dad::index_of(*map, all[i])) fuzz::fail("pixel " + std::to_string(i) + " differs");
    return 0;
}
