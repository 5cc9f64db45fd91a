// 24-bit colours (red in bits 23..16, green 15..8, blue 7..0) as the tests
// compare them, written here once apart from the code under test.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "support/gif_reader.h"

namespace test_support {

inline uint32_t squared_rgb_distance(uint32_t a, uint32_t b) {
    uint32_t total = 0;
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
        total += static_cast<uint32_t>(d * d);
    }
    return total;
}

// An entry of the GIF's global colour table.
inline uint32_t table_rgb(const DecodedGif& gif, size_t index) {
    const uint8_t* rgb = &gif.palette[index * 3];
    return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

// Peak signal-to-noise ratio of a picture's colours against the reference,
// over the three components, in dB; infinite when they are the same.
inline double psnr(const std::vector<uint32_t>& reference, const std::vector<uint32_t>& colours) {
    if (reference.size() != colours.size()) throw std::runtime_error("pictures of different sizes");
    double total = 0;
    for (size_t i = 0; i < reference.size(); ++i) total += squared_rgb_distance(reference[i], colours[i]);
    const double mse = total / (3.0 * static_cast<double>(reference.size()));
    constexpr double peak = 255.0 * 255.0;
    return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(peak / mse);
}

}  // namespace test_support
