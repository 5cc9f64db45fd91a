// Bit planes, as IFF ILBM files and the planar video memory hold pixels: a
// byte of a plane gives one bit of eight pixels, the leftmost pixel in its
// most significant bit.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace formats {

constexpr int pixels_per_plane_byte = 8;

// Each plane byte's eight bits, one to a byte of a 64-bit word that lies in
// memory as eight pixels, leftmost first: the word shifted by a plane's number
// and OR-ed into eight pixel bytes sets that plane's bit of each.
constexpr std::array<uint64_t, 256> spread_bits = [] {
    std::array<uint64_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::array<uint8_t, pixels_per_plane_byte> pixels{};
        for (int pixel = 0; pixel < pixels_per_plane_byte; ++pixel)
            pixels[pixel] = static_cast<uint8_t>(byte >> (pixels_per_plane_byte - 1 - pixel) & 1);
        table[byte] = std::bit_cast<uint64_t>(pixels);
    }
    return table;
}();

}  // namespace formats
