// Sixteen bytes worked on at once (the compiler's vector extension: SSE2 on
// x86-64, NEON on ARM), and the byte interleaves that the bit transfers and
// chain-4 memory need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

using ByteLanes = uint8_t __attribute__((vector_size(16)));
using WordLanes = uint16_t __attribute__((vector_size(16)));
using QuadLanes = uint32_t __attribute__((vector_size(16)));
constexpr size_t lane_count = sizeof(ByteLanes);

inline ByteLanes load_lanes(const uint8_t* from) {
    ByteLanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

inline void store_lanes(uint8_t* to, ByteLanes lanes) { std::memcpy(to, &lanes, sizeof lanes); }

inline ByteLanes splat_lanes(uint8_t value) { return ByteLanes{} + value; }

// Lanes 0..7 of a and b alternating (a0 b0 a1 b1 ...), and lanes 8..15.
inline ByteLanes low_bytes_zipped(ByteLanes a, ByteLanes b) {
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline ByteLanes high_bytes_zipped(ByteLanes a, ByteLanes b) {
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
inline ByteLanes low_words_zipped(ByteLanes a, ByteLanes b) {
    return reinterpret_cast<ByteLanes>(__builtin_shufflevector(
        reinterpret_cast<WordLanes>(a), reinterpret_cast<WordLanes>(b), 0, 8, 1, 9, 2, 10, 3, 11));
}
inline ByteLanes high_words_zipped(ByteLanes a, ByteLanes b) {
    return reinterpret_cast<ByteLanes>(__builtin_shufflevector(
        reinterpret_cast<WordLanes>(a), reinterpret_cast<WordLanes>(b), 4, 12, 5, 13, 6, 14, 7, 15));
}
inline ByteLanes low_quads_zipped(ByteLanes a, ByteLanes b) {
    return reinterpret_cast<ByteLanes>(
        __builtin_shufflevector(reinterpret_cast<QuadLanes>(a), reinterpret_cast<QuadLanes>(b), 0, 4, 1, 5));
}
inline ByteLanes high_quads_zipped(ByteLanes a, ByteLanes b) {
    return reinterpret_cast<ByteLanes>(
        __builtin_shufflevector(reinterpret_cast<QuadLanes>(a), reinterpret_cast<QuadLanes>(b), 2, 6, 3, 7));
}

}  // namespace platform
