// A decoded picture and its packed store of 12-bit pixels.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ham/picture_kind.h"
#include "ham/source_file.h"
#include "platform/dos/memory.h"

namespace dad {

class RowPalettes;

constexpr int palette_entries = 256;

// 12-bit colours: red in bits 11..8, green 7..4, blue 3..0.
constexpr uint16_t colour_mask = 0xFFF;
constexpr int colour_count = 4096;

// 24-bit colours, of the kinds read at 8 bits a component: red in bits
// 23..16, green 15..8, blue 7..0.
using FullColour = uint32_t;

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
static_assert(sizeof(PaletteEntry) == 3);

using ColourMap = std::array<PaletteEntry, palette_entries>;

// A picture of 8-bit components has no pixel store: its BODY, held as the
// file has it, is unpacked and decoded anew on each pass over its rows, so
// that nothing per pixel is kept beyond the file's own bytes.
struct HeldBody {
    HeldBytes bytes;
    uint32_t length = 0;  // as the BODY chunk gives it
    BitmapHeader header;
    PictureKind kind;
    bool grey_output = false;
    // The changes of the palette from row to row, if the picture has them.
    std::shared_ptr<const RowPalettes> row_palettes;
};

struct HamPicture {
    std::string source_name;
    bool ham = false;
    int16_t width = 0;
    int16_t height = 0;
    ColourMap palette{};
    // pixel_store: two pixels in three bytes; a row of an odd width gets a
    // whole last pair so that its last pixel has a slot.
    platform::UnsetBlock<uint8_t> pixels;
    // The pixels of each colour, counted by decode_row as it stored every
    // row once after start_tally; empty once the store was written otherwise.
    // Two counts a colour (see tally_halves).
    std::vector<uint32_t> colour_tally;
    // Pictures after this one in the file's container, not converted.
    int pictures_passed_over = 0;
    // Pictures of 8-bit components only (their pixels and tally stay empty).
    std::optional<HeldBody> full_colour_body;
};

// The tally counts the pixels of a row's even and odd columns apart, at
// colour * 2 and colour * 2 + 1, so that a run of one colour does not wait
// on its own count from one pixel to the next.
constexpr int tally_halves = 2;

inline uint32_t tallied_pixels(const HamPicture& picture, int colour) {
    const auto at = static_cast<size_t>(colour) * tally_halves;
    return picture.colour_tally[at] + picture.colour_tally[at + 1];
}

// Two pixels in three bytes.
constexpr int pair_bytes = 3;

// Bytes of one packed row.
int row_bytes(int width);

// A zero-filled picture of the given size with its pixel_store, or nothing
// when the store cannot be had.
[[nodiscard]] std::optional<HamPicture> create_picture(int16_t width, int16_t height, const platform::Memory& memory);
// Gets an unset store for a new size (a second bitmap header replaces the
// first); the caller writes every row.
[[nodiscard]] bool allocate_pixel_store(HamPicture& picture, int16_t width, int16_t height,
                                        const platform::Memory& memory);

// Four bytes as a number, the first in the high byte, and back.
inline uint32_t big_endian_word(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    return word;
}
inline void put_big_endian_word(uint8_t* bytes, uint32_t word) {
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    std::memcpy(bytes, &word, sizeof word);
}

// The two 12-bit values of a pair, left one in bits 23..12.
inline uint32_t pair_at(const uint8_t* packed) {
    return static_cast<uint32_t>(packed[0]) << 16 | static_cast<uint32_t>(packed[1]) << 8 | packed[2];
}

// Hands every 12-bit value of one row to visit(x, colour), left to right,
// for passes that need no row of values in between. The visitor is taken
// by value: in a copy that no byte store can reach, what it holds stays in
// registers.
template <class Visit>
void visit_row(const HamPicture& picture, int row, Visit visit) {
    const int width = picture.width;
    const uint8_t* packed = picture.pixels.data() + static_cast<size_t>(row) * row_bytes(width);
    // Every pair but the row's last is read in one 4-byte load: the byte
    // after it belongs to the next pair.
    const int last_pair = (width - 1) / 2;
    int x = 0;
    for (int pair = 0; pair < last_pair; ++pair, x += 2, packed += pair_bytes) {
        const uint32_t values = big_endian_word(packed) >> 8;
        visit(x, static_cast<uint16_t>(values >> 12));
        visit(x + 1, static_cast<uint16_t>(values & colour_mask));
    }
    const uint32_t values = pair_at(packed);
    visit(x, static_cast<uint16_t>(values >> 12));
    if (x + 1 < width) visit(x + 1, static_cast<uint16_t>(values & colour_mask));
}

// Two colours of 12 bits into a pair.
inline void put_pair(uint8_t* packed, uint32_t left, uint32_t right) {
    const uint32_t values = left << 12 | right;
    packed[0] = static_cast<uint8_t>(values >> 16);
    packed[1] = static_cast<uint8_t>(values >> 8);
    packed[2] = static_cast<uint8_t>(values);
}

// Packs one row, next_colour() giving each of its 12-bit colours in turn,
// left to right.
template <class NextColour>
void pack_row(HamPicture& picture, int row, NextColour&& next_colour) {
    const int width = picture.width;
    uint8_t* packed = picture.pixels.data() + static_cast<size_t>(row) * row_bytes(width);
    // Every pair but the row's last is written in one 4-byte store, whose
    // last byte the next pair then writes over.
    const int last_pair = (width - 1) / 2;
    int x = 0;
    for (int pair = 0; pair < last_pair; ++pair, x += 2, packed += pair_bytes) {
        const uint32_t left = next_colour();
        put_big_endian_word(packed, (left << 12 | next_colour()) << 8);
    }
    const uint32_t left = next_colour();
    put_pair(packed, left, x + 1 < width ? next_colour() : 0);
}

// Unpacks rows into 12-bit values, width values per row.
void load_rows(const HamPicture& picture, std::span<uint16_t> destination, int first_row, int row_count);
// Packs rows, keeping the low 12 bits of each value; the tally goes.
void store_rows(HamPicture& picture, std::span<const uint16_t> source, int first_row, int row_count);

// An empty tally of every colour, for decoding all rows anew.
void start_tally(HamPicture& picture);

void release_picture(std::optional<HamPicture>& picture);

}  // namespace dad
