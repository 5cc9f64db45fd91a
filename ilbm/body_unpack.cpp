#include "ilbm/body_unpack.h"

#include <algorithm>

#include "base/run_exits.h"
#include "formats/iff.h"
#include "platform/error.h"

namespace rastova {

namespace {

constexpr uint8_t literal_run_last = iff::byte_run_no_operation - 1;
constexpr int repeat_base = 257;
constexpr size_t read_ahead = 0x10000;

// The rest of the picture file, read in large pieces: the BODY is the last
// thing read from the file, which is closed right after it.
struct BodyReader {
    platform::DosFiles& files;
    platform::FileHandle handle;
    const std::string& picture_path;
    size_t left = 0;  // bytes after the headers, as the file's size said when the BODY began
    std::vector<uint8_t> buffer{};
    size_t position = 0;
};

size_t bytes_left(platform::DosFiles& files, platform::FileHandle handle) {
    return static_cast<size_t>(std::max<int64_t>(0, files.size(handle) - files.tell(handle)));
}

// The rest of a small file comes in a buffer of its own size: a full piece
// would clear pages that nothing fills. Past what the size said, the pieces
// are full again, so that a file that grew is read as before.
bool refill(BodyReader& reader) {
    const size_t piece = reader.left > 0 ? std::min(reader.left, read_ahead) : read_ahead;
    reader.left -= std::min(reader.left, piece);
    reader.buffer = reader.files.read(reader.handle, piece);
    reader.position = 0;
    return !reader.buffer.empty();
}

// A byte the row cannot do without: its absence is run-time error 5.
uint8_t take_byte(BodyReader& reader) {
    if (reader.position == reader.buffer.size() && !refill(reader))
        throw RunError{platform::dos_error::illegal_function_call,
                       reader.picture_path + ": the file ends inside a packed row of its BODY"};
    return reader.buffer[reader.position++];
}

// Appends up to count bytes; at the end of the file fewer come.
void take_bytes(BodyReader& reader, size_t count, std::vector<uint8_t>& row) {
    while (count > 0) {
        if (reader.position == reader.buffer.size() && !refill(reader)) return;
        size_t piece = std::min(count, reader.buffer.size() - reader.position);
        auto from = reader.buffer.begin() + static_cast<std::ptrdiff_t>(reader.position);
        row.insert(row.end(), from, from + static_cast<std::ptrdiff_t>(piece));
        reader.position += piece;
        count -= piece;
    }
}

// ByteRun1. The length is tested only between runs, so a run that passes
// the row's end is taken whole.
void read_packed_row(BodyReader& reader, int16_t bytes_per_row, std::vector<uint8_t>& row) {
    while (std::ssize(row) < bytes_per_row) {
        uint8_t control = take_byte(reader);
        if (control <= literal_run_last) {
            take_bytes(reader, control + 1u, row);
        } else if (control != iff::byte_run_no_operation) {
            uint8_t value = take_byte(reader);
            row.insert(row.end(), static_cast<size_t>(repeat_base - control), value);
        }
    }
}

void read_plane_row(BodyReader& reader, const RunState& state, int16_t bytes_per_row, std::vector<uint8_t>& row) {
    row.clear();
    if (state.compression)
        read_packed_row(reader, bytes_per_row, row);
    else if (bytes_per_row < 0)
        throw RunError{platform::dos_error::illegal_function_call,
                       state.picture_path + ": its header gives a negative width"};
    else
        take_bytes(reader, static_cast<size_t>(bytes_per_row), row);
}

constexpr int planar_planes = 4;

// Puts plane p of row r, which starts at position s in a BODY-shaped buffer,
// where the mode keeps it.
void store_by_mode(RunState& state, int row_number, int plane, int32_t start, const std::vector<uint8_t>& row) {
    auto& buffers = state.plane_buffers;
    switch (state.screen_mode) {
        case platform::video_mode::hercules_720x348:
        case platform::video_mode::cga_320x200x4:
        case platform::video_mode::ega_320x200x16:
        case platform::video_mode::vga_320x200x256:
        case platform::video_mode::cga_640x200x2:
        case platform::video_mode::ega_640x200x16: store_plane_row(plane_of(buffers.planes, plane), start, row); break;
        case platform::video_mode::vga_640x480x16:
            if (plane > planar_planes) break;
            if (row_number <= rows_per_half)
                store_plane_row(plane_of(buffers.planes, plane), start, row);
            else
                store_plane_row(plane_of(buffers.lower_halves, plane),
                                start - buffer_set::screen_640x480.bytes_per_plane, row);
            break;
        case platform::video_mode::ega_640x350x16:
            if (plane <= planar_planes) store_plane_row(plane_of(buffers.planes, plane), start, row);
            break;
        default: break;  // no mode fits: the BODY is read and dropped
    }
}

}  // namespace

int16_t body_bytes_per_row(int16_t picture_width) { return static_cast<int16_t>((picture_width + 15) / 16 * 2); }

void store_plane_row(std::vector<uint8_t>& buffer, int32_t start, const std::vector<uint8_t>& row) {
    if (start < 1 || start > std::ssize(buffer))
        throw RunError{platform::dos_error::illegal_function_call, "a plane row lies outside its buffer"};
    size_t offset = static_cast<size_t>(start - 1);
    size_t count = std::min(row.size(), buffer.size() - offset);
    std::copy_n(row.begin(), count, buffer.begin() + static_cast<std::ptrdiff_t>(offset));
}

void unpack_body(RunState& state, platform::Machine& machine) {
    if (state.camg_seen) machine.console.print_line("Non-Standard Amiga File");
    const int16_t bytes_per_row = body_bytes_per_row(state.picture_width);
    const int planes_to_read = state.plane_count + (state.masking == iff::Masking::has_mask ? 1 : 0);
    BodyReader reader{machine.files, state.picture_file, state.picture_path,
                      bytes_left(machine.files, state.picture_file)};
    std::vector<uint8_t> row;
    for (int r = 1; r <= state.picture_height; ++r) {
        const int32_t start = static_cast<int32_t>(r - 1) * bytes_per_row + 1;
        for (int p = 1; p <= planes_to_read; ++p) {
            read_plane_row(reader, state, bytes_per_row, row);
            if (p > state.plane_count) break;  // the mask plane
            store_by_mode(state, r, p, start, row);
        }
    }
    machine.files.close_all();
    state.picture_file = -1;
}

}  // namespace rastova
