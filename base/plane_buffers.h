// The plane buffers: one zero-filled buffer per plane with the byte layout of
// one plane of the chosen video mode (bit 7 of a byte is the leftmost pixel).
// A plane of the set that the picture does not have is left empty: nothing
// is unpacked into it, and every transfer takes a short plane as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dos/memory.h"
#include "platform/pc/mode_layout.h"

namespace rastova {

struct PlaneBuffers {
    int row_length = 0;                              // bytes per buffer row
    std::vector<std::vector<uint8_t>> planes;        // index 0 is plane 1
    std::vector<std::vector<uint8_t>> lower_halves;  // 640x480 only: rows 241 to 480
};

// The shape of one set of buffers, as one display mode lays out its planes.
struct PlaneBufferSet {
    int plane_count;
    int bytes_per_plane;
    int row_length;
    bool split_in_halves;  // 640x480: an upper and a lower half per plane
};

// A plane for each bit of the mode's pixels, each the size of one bit plane
// of its screen (of half its screen when split in halves).
constexpr PlaneBufferSet buffers_for(const platform::ModeLayout& screen, bool split_in_halves = false) {
    const int row_length = platform::plane_row_bytes(screen);
    const int rows = split_in_halves ? screen.screen.height / 2 : screen.screen.height;
    return {screen.bits_per_pixel, row_length * rows, row_length, split_in_halves};
}

namespace buffer_set {
namespace ml = platform::mode_layout;
constexpr PlaneBufferSet hercules = buffers_for(ml::hercules);
constexpr PlaneBufferSet screen_320x200 = buffers_for(ml::vga_320x200x256);
constexpr PlaneBufferSet screen_640x200 = buffers_for(ml::ega_640x200x16);
constexpr PlaneBufferSet screen_640x350 = buffers_for(ml::ega_640x350x16);
constexpr PlaneBufferSet screen_640x480 = buffers_for(ml::vga_640x480x16, true);  // bytes per half
}  // namespace buffer_set

constexpr int rows_per_half = platform::mode_layout::vga_640x480x16.screen.height / 2;

// Replaces the buffers by a zero-filled set of the given shape, its planes
// past the picture's first picture_planes left empty; run-time error 7 when
// the memory cannot be had. The first plane is always taken, so that a set
// is refused alike whatever the picture holds.
constexpr int every_plane = 0x7FFF;
void reserve_plane_buffers(PlaneBuffers& buffers, const PlaneBufferSet& set, const platform::Memory& memory,
                           int picture_planes = every_plane);

// Run-time error 9: plane p (from 1) lies past the end of a set of this many.
[[noreturn]] void refuse_plane(int plane, size_t planes_in_set);

// Buffer of plane p (from 1) of a set; run-time error 9 past the set's end.
// Taken for every plane row, so the refusal stays out of line.
inline std::vector<uint8_t>& plane_of(std::vector<std::vector<uint8_t>>& set, int plane) {
    if (plane < 1 || plane > std::ssize(set)) refuse_plane(plane, set.size());
    return set[plane - 1];
}

// Gives the 640x480 halves back once they are on the screen.
void release_plane_buffers(PlaneBuffers& buffers);

}  // namespace rastova
