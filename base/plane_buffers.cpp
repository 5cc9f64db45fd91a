#include "base/plane_buffers.h"

#include <algorithm>

#include "base/run_exits.h"
#include "platform/host/error.h"

namespace rastova {

namespace {
// The planes not filled stay empty: a zero-filled plane that nothing writes
// would cost a page fault for every 4 KB of it.
std::vector<std::vector<uint8_t>> allocate_planes(const PlaneBufferSet& set, const platform::Memory& memory,
                                                  int filled) {
    std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(set.plane_count));
    for (int p = 0; p < std::max(1, std::min(filled, set.plane_count)); ++p)
        planes[static_cast<size_t>(p)] = memory.allocate(set.bytes_per_plane);
    return planes;
}
}  // namespace

void reserve_plane_buffers(PlaneBuffers& buffers, const PlaneBufferSet& set, const platform::Memory& memory,
                           int picture_planes) {
    release_plane_buffers(buffers);
    buffers.planes = allocate_planes(set, memory, picture_planes);
    if (set.split_in_halves) buffers.lower_halves = allocate_planes(set, memory, picture_planes);
    buffers.row_length = set.row_length;
}

void refuse_plane(int plane, size_t planes_in_set) {
    throw RunError{platform::dos_error::subscript_out_of_range,
                   "plane " + std::to_string(plane) + " of a mode that has " + std::to_string(planes_in_set)};
}

void release_plane_buffers(PlaneBuffers& buffers) { buffers = PlaneBuffers{}; }

}  // namespace rastova
