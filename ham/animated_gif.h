// The converter's animated GIF89a file: frames of palette indices written
// through the encoder of ham/gif_stream.h, each as the rectangle that
// changed since the frame before, its pixels that stay as they were
// transparent, with its own colour table when its colours are not the
// first frame's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ham/gif_encoder.h"
#include "ham/ham_picture.h"
#include "platform/dos/memory.h"

namespace dad {

// The longest delay a frame can carry: 16 bits of centiseconds.
constexpr int64_t longest_frame_delay = 0xFFFF;

// One picture of an animation: a palette index a pixel, row by row, and
// the colours of the indices as the GIF shows them.
struct MotionFrame {
    std::vector<uint8_t> indices;
    std::array<PaletteEntry, palette_entries> colours{};
};

class AnimatedGif {
public:
    // bits: of a pixel, 1 to 8; the colour tables hold 2^bits entries.
    AnimatedGif(const OutputSink& sink, int width, int height, int bits, const platform::Memory& memory);

    // The frame shows from start (centiseconds after the first frame's
    // start) on; a frame that changes nothing lengthens the one before.
    // Returns gif_ok or the encoder's failure.
    [[nodiscard]] int add(const MotionFrame& frame, int64_t start);
    // Writes the last frame, showing until end, and the trailer.
    [[nodiscard]] int finish(int64_t end);

    // Frames written, and delays cut to the longest a GIF holds.
    int frames_written = 0;
    int delays_cut = 0;

private:
    struct Rectangle {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };
    Rectangle changed_rectangle(const MotionFrame& frame) const;
    int transparent_index(const Rectangle& r) const;
    int write_pending(int64_t end);

    OutputSink sink;
    int width;
    int height;
    int bits;
    const platform::Memory& memory;
    bool started = false;
    std::array<PaletteEntry, palette_entries> global_colours{};
    MotionFrame shown;  // the canvas before the pending frame
    MotionFrame pending;
    Rectangle pending_rectangle;
    int64_t pending_start = 0;
};

}  // namespace dad
