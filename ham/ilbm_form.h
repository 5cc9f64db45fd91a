// The chunks of an IFF form, walked by their headers, and the palette
// picture of an ILBM form read into bit planes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "formats/anim.h"
#include "formats/iff.h"
#include "ham/planar_frame.h"
#include "ham/source_file.h"

namespace dad {

struct ChunkHeader {
    std::array<uint8_t, iff::identifier_size> id{};
    anim::Big32 length;
};
static_assert(sizeof(ChunkHeader) == 8);

// A chunk's or a form type's identifier as text.
inline std::string_view identifier_of(const uint8_t* bytes) {
    return {reinterpret_cast<const char*>(bytes), iff::identifier_size};
}

// The next chunk's header, when a whole one lies before end.
std::optional<ChunkHeader> read_chunk_header(SourceFile& file, int64_t end);

// A chunk's length with its pad byte.
inline int64_t padded(uint32_t length) { return int64_t{length} + (length & 1); }

// Where a form that starts at position 0 ends: where it says, or where the
// file does; the file is left after its form type, which is returned.
int64_t enter_file_form(SourceFile& file, std::array<uint8_t, iff::identifier_size>& form_type);

// A chunk the picture reading does not take, with the file at its data.
using OtherChunk = std::function<void(const ChunkHeader& chunk)>;

// A palette picture of planes, its kind and its modes.
struct PlanarPicture {
    IlbmModes ilbm;
    PictureKind kind;
    PlanarFrame planes;
};

// Reads the chunks up to end (BMHD, CAMG, CMAP, and the BODY into planes,
// after which the walk ends), handing the others to other; why there is
// no palette picture of planes.
Refusable<PlanarPicture> read_ilbm_form(SourceFile& file, int64_t end, const OtherChunk& other);

}  // namespace dad
