// Deluxe Paint's animations (FORM ANIM): the first frame an ILBM picture,
// each later one the frame before (or two before) changed by its DLTA,
// handed out in order as palette indices and shown colours (made from
// each pixel's colour where the frames are hold-and-modify or deep).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ham/animated_gif.h"
#include "ham/picture_kind.h"
#include "ham/source_file.h"
#include "platform/dos/memory.h"

namespace dad {

// Beyond these an animation is refused before a frame is written: its
// time and memory stay bounded whatever it claims.
constexpr size_t most_anim_frames = 20000;
constexpr uint64_t most_anim_frame_pixels = uint64_t{1} << 32;  // frames times pixels a frame

// Whether the file, at position 0, is a FORM ANIM; it is left at position 0.
bool is_anim(SourceFile& file);

struct AnimShape {
    int width = 0;
    int height = 0;
    int bits = 1;  // of a GIF pixel, for frames of registers
    size_t frames = 0;
    bool full_colour = false;  // hold-and-modify or deep frames: their colours go through IndexFrame
};

// A frame shown from start (sixtieths of a second after the first) on.
using ShowFrame = std::function<int(const MotionFrame& frame, int64_t start)>;
// Once the first frame is read, before it is shown.
using StartAnim = std::function<void(const AnimShape& shape)>;
// Makes a hold-and-modify or deep frame's colours, one a pixel, into the
// frame's palette indices and their colours.
using IndexFrame = std::function<void(std::span<const FullColour> colours, MotionFrame& frame)>;

struct AnimResult {
    int gif_result = 0;            // the first failure of show, or 0
    int64_t end = 0;               // when the last frame shown ends, in sixtieths
    bool closing_dropped = false;  // Deluxe Paint's two looping frames were not shown
};

// Reads the animation, from position 0, showing its frames. Deluxe Paint's
// two closing frames that repeat the first two are not shown. Returns why
// the file is no animation dad converts.
Refusable<AnimResult> read_anim(SourceFile& file, const platform::Memory& memory, bool grey_output,
                                const StartAnim& start, const IndexFrame& index, const ShowFrame& show);

}  // namespace dad
