// The kinds of picture the converter reads, told apart by the bitmap header,
// the CAMG viewport mode and the form type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/iff.h"
#include "formats/picture_kinds.h"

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

using formats::camg_extra_half_brite_bit;
using formats::camg_ham_bit;
using formats::ColourDepth;
using formats::ColourRule;
using formats::Layout;
using formats::PictureKind;

struct PictureModes {
    BitmapHeader header;
    uint32_t camg = 0;  // 0 without a CAMG chunk before the BODY
    bool chunky = false;
};

// The kind of picture, or why the converter does not read it.
Refusable<PictureKind> picture_kind(const PictureModes& modes);

}  // namespace dad
