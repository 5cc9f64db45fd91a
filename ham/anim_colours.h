// The GIF colours of an animation whose frames are colours of their own
// (hold-and-modify, deep): every frame's colours counted in a first pass,
// then each frame made into palette indices in a second.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "ham/animated_gif.h"
#include "ham/colour_reduction.h"
#include "ham/ham_picture.h"
#include "ham/quantizer.h"
#include "platform/dos/memory.h"

namespace dad {

class AnimColours {
public:
    // Throws platform::PlatformError when the memory to count colours cannot be had.
    explicit AnimColours(const platform::Memory& memory);

    // The first pass: one frame's colour of every pixel.
    void count(std::span<const FullColour> colours);
    // Between the passes: every colour of the animation in one table when
    // there are at most 256; else each frame's own when none has more;
    // else one quantized table for them all.
    void settle();
    // The pixel bits of the frames' tables: 8 until settled.
    int bits() const { return bits_; }
    // Whether the colours were reduced.
    bool quantized() const { return tables_ == Tables::shared_quantized; }
    // The second pass: the frame's indices and its table (unsettled, each
    // frame's own, quantized when it has more than 256 colours).
    void index(std::span<const FullColour> colours, MotionFrame& frame);

private:
    enum class Tables { shared_exact, per_frame, shared_quantized };

    platform::Memory memory_;
    ColourCounts all_;
    bool each_frame_fits_ = true;
    size_t most_in_a_frame_ = 0;
    Tables tables_ = Tables::shared_exact;
    int bits_ = max_bits;
    std::vector<FullColour> shared_;
    std::optional<NearestColour> nearest_;
};

}  // namespace dad
