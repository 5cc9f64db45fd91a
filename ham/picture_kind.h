// The kinds of picture the converter reads, told apart by the bitmap header,
// the CAMG viewport mode and the form type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/iff.h"

namespace dad {

// A value, or why there is none (in words for the user).
template <typename T>
struct [[nodiscard]] Refusable {
    std::optional<T> value;
    std::string why;
};

// The bitmap header fields the converter uses.
struct BitmapHeader {
    int16_t width = 0;
    int16_t height = 0;
    int planes = 0;
    iff::Masking masking = iff::Masking::none;
    bool compressed = false;
};

// CAMG viewport mode bits.
constexpr uint32_t camg_extra_half_brite_bit = 0x80;
constexpr uint32_t camg_ham_bit = 0x800;

// How BODY rows hold their pixels.
enum class Layout {
    planar,  // one row of each plane in turn, the leftmost pixel in the most significant bit
    chunky,  // "PBM " forms: one byte per pixel, rows of an even length
};

// How a pixel's value becomes a colour.
enum class ColourRule {
    palette,      // the value is a palette index
    ham6,         // two control bits above four data bits
    ham8,         // two control bits above six data bits
    true_colour,  // 8 bits each of red, green and blue
};

// Bits a colour component keeps once decoded.
enum class ColourDepth {
    twelve_bit,  // 4 a component: the hardware the older kinds were made for showed no more
    full,        // 8 a component: as the file or the hardware holds them
};

struct PictureKind {
    Layout layout = Layout::planar;
    ColourRule rule = ColourRule::palette;
    ColourDepth depth = ColourDepth::twelve_bit;
    // Bytes of value per pixel once a row is unpacked: 1, or 3 for true colour.
    int channels = 1;
    // A mask plane follows the colour planes of each row.
    bool mask_plane = false;
    // Colours 32..63 are 0..31 at half brightness.
    bool half_brite = false;
};

struct PictureModes {
    BitmapHeader header;
    uint32_t camg = 0;  // 0 without a CAMG chunk before the BODY
    bool chunky = false;
};

// The kind of picture, or why the converter does not read it.
Refusable<PictureKind> picture_kind(const PictureModes& modes);

}  // namespace dad
