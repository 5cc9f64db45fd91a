// Chain-4 memory in lanes: each fourth byte of the CPU's view belongs to one
// plane, so sixteen bytes of each of four planes make 64 bytes of the view.
#pragma once

#include <cstdint>

#include "platform/host/byte_lanes.h"

namespace platform {

// The even and the odd bytes of a followed by those of b: the inverse of zipping.
inline ByteLanes even_bytes(ByteLanes a, ByteLanes b) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}
inline ByteLanes odd_bytes(ByteLanes a, ByteLanes b) {
    return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}
inline ByteLanes even_words(ByteLanes a, ByteLanes b) {
    return reinterpret_cast<ByteLanes>(__builtin_shufflevector(
        reinterpret_cast<WordLanes>(a), reinterpret_cast<WordLanes>(b), 0, 2, 4, 6, 8, 10, 12, 14));
}
inline ByteLanes odd_words(ByteLanes a, ByteLanes b) {
    return reinterpret_cast<ByteLanes>(__builtin_shufflevector(
        reinterpret_cast<WordLanes>(a), reinterpret_cast<WordLanes>(b), 1, 3, 5, 7, 9, 11, 13, 15));
}

// Chain-4 order: byte 4k + p of the 64 bytes at `to` is byte k of planes[p].
inline void interleave_four(const ByteLanes (&planes)[4], uint8_t* to) {
    const ByteLanes low01 = low_bytes_zipped(planes[0], planes[1]), high01 = high_bytes_zipped(planes[0], planes[1]);
    const ByteLanes low23 = low_bytes_zipped(planes[2], planes[3]), high23 = high_bytes_zipped(planes[2], planes[3]);
    store_lanes(to, low_words_zipped(low01, low23));
    store_lanes(to + lane_count, high_words_zipped(low01, low23));
    store_lanes(to + 2 * lane_count, low_words_zipped(high01, high23));
    store_lanes(to + 3 * lane_count, high_words_zipped(high01, high23));
}

// The inverse: planes[p] takes bytes p, p + 4, p + 8 ... of the 64 bytes at `from`.
inline void deinterleave_four(const uint8_t* from, ByteLanes (&planes)[4]) {
    const ByteLanes v0 = load_lanes(from), v1 = load_lanes(from + lane_count);
    const ByteLanes v2 = load_lanes(from + 2 * lane_count), v3 = load_lanes(from + 3 * lane_count);
    const ByteLanes low01 = even_words(v0, v1), low23 = odd_words(v0, v1);
    const ByteLanes high01 = even_words(v2, v3), high23 = odd_words(v2, v3);
    planes[0] = even_bytes(low01, high01);
    planes[1] = odd_bytes(low01, high01);
    planes[2] = even_bytes(low23, high23);
    planes[3] = odd_bytes(low23, high23);
}

}  // namespace platform
