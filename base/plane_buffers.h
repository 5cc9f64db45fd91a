// The plane buffers: one zero-filled buffer per plane with the byte layout of
// one plane of the chosen video mode (bit 7 of a byte is the leftmost pixel).
// A plane of the set that the picture does not have is left empty: nothing
// is unpacked into it, and every transfer takes a short plane as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memory.h"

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

namespace buffer_set {
constexpr PlaneBufferSet hercules{1, 31320, 90, false};
constexpr PlaneBufferSet screen_320x200{8, 8000, 40, false};
constexpr PlaneBufferSet screen_640x200{4, 16000, 80, false};
constexpr PlaneBufferSet screen_640x350{4, 28000, 80, false};
constexpr PlaneBufferSet screen_640x480{4, 19200, 80, true};  // bytes per half
}  // namespace buffer_set

constexpr int rows_per_half = 240;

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
