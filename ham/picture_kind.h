// The kinds of picture the converter reads, told apart by the bitmap header,
// the CAMG viewport mode and the form type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    uint8_t compression = iff::no_compression;  // as the header has it
};

using formats::camg_extra_half_brite_bit;
using formats::camg_ham_bit;
using formats::ColourDepth;
using formats::ColourRule;
using formats::Layout;
using formats::PictureKind;

// The FORM types that hold a picture dad reads.
enum class FormType {
    ilbm,
    pbm,   // chunky rows
    rgb8,  // run-length records of 24-bit colours
    rgbn,  // run-length records of 12-bit colours
    acbm,  // an ABIT chunk of whole planes in place of the BODY
    deep,  // a DBOD of pixels whose components a DPEL names
};

// The FORM type of an identifier; none for a form that holds no picture dad reads.
std::optional<FormType> form_type_of(std::string_view type);

struct PictureModes {
    BitmapHeader header;
    uint32_t camg = 0;  // 0 without a CAMG chunk before the BODY
    FormType form = FormType::ilbm;
};

// The kind of picture, or why the converter does not read it.
Refusable<PictureKind> picture_kind(const PictureModes& modes);

}  // namespace dad
