#include "screen/read_back.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "formats/bit_planes.h"

namespace rastova {

namespace {

namespace vm = platform::video_mode;
namespace ml = platform::mode_layout;

using platform::bits_per_byte;
constexpr int planes = platform::planar_planes;

// Each byte's four 2-bit pixels, leftmost first, one to a byte of a word
// that lies in memory as those four pixels.
constexpr std::array<uint32_t, 256> spread_pairs = [] {
    std::array<uint32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::array<uint8_t, 4> pixels{};
        for (int pixel = 0; pixel < 4; ++pixel) pixels[pixel] = static_cast<uint8_t>(byte >> (6 - 2 * pixel) & 3);
        table[byte] = std::bit_cast<uint32_t>(pixels);
    }
    return table;
}();

// Banked 1- and 2-bit layouts: line y lies in bank y mod banks. The bytes
// the pixels lie in are read as one run; each whole byte becomes its pixels
// through a table.
template <int bits_per_pixel>
void fetch_banked(platform::VideoAdapter& video, const platform::ModeLayout& layout, int x, int y,
                  std::span<uint8_t> values) {
    if (values.empty()) return;
    constexpr int pixels_per_byte = bits_per_byte / bits_per_pixel;
    constexpr int value_mask = (1 << bits_per_pixel) - 1;
    const uint16_t line = platform::row_offset(layout, y);
    const int first_byte = x / pixels_per_byte;
    const int last_byte = (x + static_cast<int>(values.size()) - 1) / pixels_per_byte;
    std::vector<uint8_t> bytes(static_cast<size_t>(last_byte - first_byte + 1));
    video.read_block(layout.segment, static_cast<uint16_t>(line + first_byte), bytes.data(), bytes.size());
    const auto pixel = [&bytes, first_byte](int column) {
        const uint8_t byte = bytes[static_cast<size_t>(column / pixels_per_byte - first_byte)];
        const int place = pixels_per_byte - 1 - column % pixels_per_byte;
        return static_cast<uint8_t>((byte >> bits_per_pixel * place) & value_mask);
    };
    size_t i = 0;
    int column = x;
    for (; i < values.size() && column % pixels_per_byte != 0; ++i, ++column) values[i] = pixel(column);
    for (size_t at = static_cast<size_t>(column / pixels_per_byte - first_byte); values.size() - i >= pixels_per_byte;
         i += pixels_per_byte, column += pixels_per_byte, ++at) {
        if constexpr (bits_per_pixel == 1) {
            std::memcpy(&values[i], &formats::spread_bits[bytes[at]], pixels_per_byte);
        } else {
            std::memcpy(&values[i], &spread_pairs[bytes[at]], pixels_per_byte);
        }
    }
    for (; i < values.size(); ++i, ++column) values[i] = pixel(column);
}

// Planes 3 down to 0, each chosen through Read Map Select and read as one
// run of the bytes the pixels lie in; leaves plane 0 selected. A pixel's
// value is plane3 * 8 + plane2 * 4 + plane1 * 2 + plane0.
void fetch_planar(platform::VideoAdapter& video, const platform::ModeLayout& layout, int x, int y,
                  std::span<uint8_t> values) {
    if (values.empty()) return;
    const int first_byte = x / bits_per_byte;
    const int last_byte = (x + static_cast<int>(values.size()) - 1) / bits_per_byte;
    const auto start = static_cast<uint16_t>(platform::row_offset(layout, y) + first_byte);
    const size_t row_bytes = static_cast<size_t>(last_byte - first_byte) + 1;
    std::vector<uint8_t> plane_rows(planes * row_bytes);  // plane p's bytes from p * row_bytes
    for (int plane = planes - 1; plane >= 0; --plane) {
        video.out16(platform::video_port::graphics_index,
                    static_cast<uint16_t>(plane << 8 | platform::graphics_register::read_map_select));
        video.read_block(layout.segment, start, plane_rows.data() + plane * row_bytes, row_bytes);
    }
    const uint8_t* row[planes] = {plane_rows.data(), plane_rows.data() + row_bytes, plane_rows.data() + 2 * row_bytes,
                                  plane_rows.data() + 3 * row_bytes};
    const auto pixel = [&row, first_byte](int column) {
        const size_t at = static_cast<size_t>(column / bits_per_byte - first_byte);
        const int bit = bits_per_byte - 1 - column % bits_per_byte;
        int value = 0;
        for (int plane = planes - 1; plane >= 0; --plane) value = value << 1 | ((row[plane][at] >> bit) & 1);
        return static_cast<uint8_t>(value);
    };
    size_t i = 0;
    int column = x;
    for (; i < values.size() && column % bits_per_byte != 0; ++i, ++column) values[i] = pixel(column);
    // Eight pixels at once: each plane's bits land in their own bit of every
    // byte. The planes' rows are read through locals, which no pixel stored
    // can alias.
    const auto& spread = formats::spread_bits;
    const size_t whole_bytes = (values.size() - i) / bits_per_byte;
    const size_t start_at = static_cast<size_t>(column / bits_per_byte - first_byte);
    const uint8_t* const plane0 = row[0] + start_at;
    const uint8_t* const plane1 = row[1] + start_at;
    const uint8_t* const plane2 = row[2] + start_at;
    const uint8_t* const plane3 = row[3] + start_at;
    uint8_t* const out = values.data() + i;
    for (size_t at = 0; at < whole_bytes; ++at) {
        const uint64_t eight =
            spread[plane3[at]] << 3 | spread[plane2[at]] << 2 | spread[plane1[at]] << 1 | spread[plane0[at]];
        std::memcpy(out + at * bits_per_byte, &eight, sizeof eight);
    }
    i += whole_bytes * bits_per_byte;
    column += static_cast<int>(whole_bytes) * bits_per_byte;
    for (; i < values.size(); ++i, ++column) values[i] = pixel(column);
}

}  // namespace

const platform::ModeLayout& read_back_layout(int16_t mode) {
    switch (mode) {
        case vm::text_40x25:
        case vm::text_80x25_grey:
        case vm::cga_320x200x4_grey: return ml::cga_320x200x4;
        default: break;
    }
    const platform::ModeLayout* own = platform::find_mode_layout(mode);
    if (own == nullptr || own->memory == platform::PixelMemory::banked ||
        own->memory == platform::PixelMemory::unchained)
        return ml::vga_640x480x16;
    return *own;
}

void fetch_pixels(platform::VideoAdapter& video, const platform::ModeLayout& layout, int x, int y,
                  std::span<uint8_t> values) {
    switch (layout.memory) {
        case platform::PixelMemory::planar: return fetch_planar(video, layout, x, y, values);
        case platform::PixelMemory::packed:
            if (layout.bits_per_pixel == 1) return fetch_banked<1>(video, layout, x, y, values);
            if (layout.bits_per_pixel == 2) return fetch_banked<2>(video, layout, x, y, values);
            return video.read_block(layout.segment, static_cast<uint16_t>(platform::row_offset(layout, y) + x),
                                    values.data(), values.size());
        case platform::PixelMemory::banked:
        case platform::PixelMemory::unchained: break;  // read_back_layout names none
    }
}

}  // namespace rastova
