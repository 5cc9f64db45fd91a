// Deluxe Paint's animations (FORM ANIM) and the colour cycling ranges of
// its pictures: chunk identifiers and records of their file size. Numbers
// are stored high byte first.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "formats/record.h"

namespace anim {

using formats::Big16;
using formats::Big32;

constexpr std::string_view anim_id = "ANIM";
constexpr std::string_view anim_header_id = "ANHD";
constexpr std::string_view delta_id = "DLTA";
constexpr std::string_view colour_range_id = "CRNG";
constexpr std::string_view cycling_id = "CCRT";
constexpr std::string_view dpaint_range_id = "DRNG";

// ANHD operations.
constexpr uint8_t whole_picture = 0;
constexpr uint8_t byte_vertical = 5;
constexpr uint8_t short_long_vertical = 7;
constexpr uint8_t word_long_vertical = 8;
constexpr uint8_t graham_delta = 'J';
constexpr uint8_t long_vertical = 'l';
// ANHD bits: the data items of operations 7 and 8 are longs; operation 5
// exclusive-ors its bytes into the frame.
constexpr uint32_t long_data_bit = 1;
constexpr uint32_t xor_bit = 2;
// Interleave 0 means the default, a delta against the frame two back.
constexpr uint8_t default_interleave = 2;
// Jiffies of ANHD times: sixtieths of a second.
constexpr int jiffies_per_second = 60;

// ANHD: 40 bytes.
struct AnimHeader {
    uint8_t operation = 0;
    uint8_t mask = 0;
    Big16 width;
    Big16 height;
    Big16 x;
    Big16 y;
    Big32 abstime;
    Big32 reltime;
    uint8_t interleave = 0;
    uint8_t pad0 = 0;
    Big32 bits;
    std::array<uint8_t, 16> pad{};
};
static_assert(sizeof(AnimHeader) == 40);

// DLTA of operations 5, 7 and 8: 16 offsets from the chunk's data start,
// one a plane (7: the first eight to op lists, the next eight to data);
// 0 leaves a plane as it was.
constexpr int delta_pointers = 16;
constexpr int delta_planes = 8;

// CRNG: 8 bytes. rate 16,384 is 60 steps a second.
struct ColourRange {
    Big16 pad;
    Big16 rate;
    Big16 flags;
    uint8_t low = 0;
    uint8_t high = 0;
};
static_assert(sizeof(ColourRange) == 8);
constexpr uint16_t range_active_bit = 1;
constexpr uint16_t range_reverse_bit = 2;
constexpr int steps_per_second_at_full_rate = 60;
constexpr int full_rate = 16384;

// CCRT: 14 bytes; direction 0 does not cycle, 1 forward, -1 backward.
struct CyclingRange {
    Big16 direction;
    uint8_t start = 0;
    uint8_t end = 0;
    Big32 seconds;
    Big32 microseconds;
    Big16 pad;
};
static_assert(sizeof(CyclingRange) == 14);
constexpr uint32_t microseconds_per_second = 1000000;

// DRNG: 8 bytes, then ntrue 4-byte fixed colours (cell, red, green, blue)
// and nregs 2-byte register cells (cell, register); the register cells
// are what cycles.
struct DpaintRange {
    uint8_t min = 0;
    uint8_t max = 0;
    Big16 rate;
    Big16 flags;
    uint8_t ntrue = 0;
    uint8_t nregs = 0;
};
static_assert(sizeof(DpaintRange) == 8);
constexpr size_t drng_colour_bytes = 4;
constexpr size_t drng_index_bytes = 2;

}  // namespace anim
