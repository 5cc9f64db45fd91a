// A palette picture kept as its bit planes, as Deluxe Paint's animation
// deltas change it, and its pixels and colours for an animated GIF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ham/animated_gif.h"
#include "ham/ham_picture.h"
#include "ham/ham_reader.h"
#include "ham/picture_kind.h"
#include "ham/source_file.h"

namespace dad {

struct PlanarFrame {
    int width = 0;
    int height = 0;
    int planes = 0;
    size_t row_bytes = 0;  // of one plane row, word-aligned
    // Plane p, row y, byte c at (p * height + y) * row_bytes + c.
    std::vector<uint8_t> bytes;

    uint8_t* plane(int p) { return bytes.data() + static_cast<size_t>(p) * static_cast<size_t>(height) * row_bytes; }
};

// What an ILBM form holds of a palette picture before its BODY.
using IlbmModes = PictureProperties;

// Entries 32..63 become entries 0..31 halved, as for a still picture.
void add_half_brite(ColourMap& palette);

// Which pictures of planes a reading takes: colour cycling moves a
// palette's registers, which hold-and-modify and deep pictures have not;
// an animation's frames may be of any kind.
enum class FrameColours { palette, any };

// The kind of a picture of planes, or why it is none.
Refusable<PictureKind> planar_kind(const IlbmModes& ilbm, FrameColours colours);

// Reads a BODY of body_length bytes into a frame of the picture's size;
// why it cannot, when its header is missing or its data cannot hold it.
Refusable<PlanarFrame> read_planar_body(SourceFile& file, uint32_t body_length, const IlbmModes& ilbm);
// The same into a frame of that size that exists.
[[nodiscard]] bool read_body_into(SourceFile& file, uint32_t body_length, const IlbmModes& ilbm, PlanarFrame& frame);

// The palette index of every pixel, row by row.
void frame_indices(const PlanarFrame& frame, std::vector<uint8_t>& indices);

// Whether the frames of the kind are colours of their own, not registers.
inline bool is_full_colour(const PictureKind& kind) { return kind.rule != ColourRule::palette; }

// The colour of every pixel of a hold-and-modify or deep frame, row by
// row, as dad's still GIF of the kind has them (12-bit colours widened);
// grey levels with grey output. colours holds width * height.
void frame_colours(const PlanarFrame& frame, const PictureKind& kind, const ColourMap& palette, bool grey_output,
                   std::span<FullColour> colours);

// The colours of the registers as dad's still GIF of the kind shows them:
// 4 bits a component for the kinds made for 12-bit hardware, else 8; grey
// levels with grey output.
std::array<PaletteEntry, palette_entries> shown_colours(const ColourMap& palette, const PictureKind& kind,
                                                        bool grey_output);

// The pixel bits the frames need: 1 to 8.
inline int frame_bits(const PlanarFrame& frame) { return frame.planes < 1 ? 1 : frame.planes; }

}  // namespace dad
