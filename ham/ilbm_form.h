// The chunks of an IFF form, walked by their headers, and the palette
// picture of an ILBM form read into bit planes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "formats/anim.h"
#include "formats/chunk_walk.h"
#include "formats/iff.h"
#include "ham/planar_frame.h"
#include "ham/source_file.h"

namespace dad {

using iff::ChunkHeader;
using iff::padded;

// A chunk's or a form type's identifier as text.
inline std::string_view identifier_of(const uint8_t* bytes) {
    return {reinterpret_cast<const char*>(bytes), iff::identifier_size};
}

// The source as the chunk walk reads it.
struct ChunkSource {
    SourceFile& file;

    size_t read(uint8_t* to, size_t count) { return read_bytes(file, to, count); }
    int64_t position() const { return dad::position(file); }
    void seek(int64_t to) { dad::seek(file, to); }
};

// Every walk of dad's goes on after each chunk's length, whatever was read
// of it, and ends where no whole header lies before end.
template <class ReadChunk>
iff::WalkEnd walk_form_chunks(SourceFile& file, int64_t end, ReadChunk&& read_chunk) {
    ChunkSource source{file};
    return iff::walk_chunks(source, end, {iff::NextChunk::after_its_length, iff::CutHeader::ends_walk},
                            std::forward<ReadChunk>(read_chunk));
}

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
// no picture of planes of those colours.
Refusable<PlanarPicture> read_ilbm_form(SourceFile& file, int64_t end, FrameColours colours, const OtherChunk& other);

}  // namespace dad
