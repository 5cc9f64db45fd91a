// A one-line count of a batch on the host's standard error when it is a
// terminal: the files done of those found so far and the one being
// converted, redrawn in place and cleared at the end; and the frames of a
// long animation written so far. A single picture, or standard error
// towards a file or a pipe, shows nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dad {

struct Progress {
    static Progress host();  // on standard error when it is a terminal

    void found(size_t count);
    void converting(std::string_view name);
    void converted();
    // The frames of a long animation written so far, on the same line.
    void frames(std::string_view name, size_t frames_done, size_t frame_count);
    // Takes the line away, before a reason is written and at the end.
    void clear();

    // An animation of this many frames takes long enough to show its progress.
    static constexpr size_t long_animation_frames = 200;
    static constexpr size_t frames_a_redraw = 16;

    int fd = -1;  // where the line shows; -1: nowhere
    size_t found_so_far = 0;
    size_t done = 0;
    bool shown = false;

private:
    void draw(std::string line);
};

}  // namespace dad
