#include "ilbm/body_unpack.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "base/run_exits.h"
#include "formats/byte_run.h"
#include "formats/iff.h"
#include "platform/host/byte_lanes.h"
#include "platform/host/error.h"
#include "platform/pc/video.h"

namespace rastova {

namespace {

// Pieces of 8 KB: a page first written costs as much as several reads, and
// one buffer of two pages is reused for the whole BODY.
constexpr size_t read_ahead = 0x2000;

// The rest of the picture file, read a piece at a time: the BODY is the
// last thing read from the file, which is closed right after it.
struct BodyReader {
    platform::DosFiles& files;
    platform::FileHandle handle;
    const std::string& picture_path;
    size_t left = 0;                      // bytes after the headers, as the file's size said when the BODY began
    std::unique_ptr<uint8_t[]> buffer{};  // every byte written by a read before it is used
    size_t capacity = 0;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;

    // The bytes at data(); the next piece is read only once these are used.
    size_t readable(size_t /*wanted*/);
    const uint8_t* data() const { return next; }
    void take(size_t count) { next += count; }
};

size_t bytes_left(platform::DosFiles& files, platform::FileHandle handle) {
    return static_cast<size_t>(std::max<int64_t>(0, files.size(handle) - files.tell(handle)));
}

// The rest of a small file comes in a buffer of its own size. Past what the
// size said, the pieces are full again, so that a file that grew is read as
// before.
bool refill(BodyReader& reader) {
    const size_t piece = reader.left > 0 ? std::min(reader.left, read_ahead) : read_ahead;
    reader.left -= std::min(reader.left, piece);
    if (reader.capacity < piece) {
        reader.buffer = std::make_unique_for_overwrite<uint8_t[]>(piece);
        reader.capacity = piece;
    }
    reader.next = reader.buffer.get();
    reader.end = reader.next + reader.files.read(reader.handle, reader.buffer.get(), piece);
    return reader.next != reader.end;
}

size_t BodyReader::readable(size_t /*wanted*/) {
    if (next == end) refill(*this);
    return static_cast<size_t>(end - next);
}

// Copies up to count bytes to `to`; at the end of the file fewer come.
// Returns how many came.
size_t take_bytes(BodyReader& reader, size_t count, uint8_t* to) {
    size_t done = 0;
    while (done < count) {
        const size_t piece = std::min(count - done, reader.readable(count - done));
        if (piece == 0) break;
        std::memcpy(to + done, reader.data(), piece);
        reader.take(piece);
        done += piece;
    }
    return done;
}

// A run copied or filled a lane at a time: up to a lane's worth of bytes
// past the run's end is written over (the row has room for it) and read
// (the unpacker leaves that much input after a run).
struct LaneCopy {
    static constexpr size_t overrun = platform::lane_count;
    static void copy(uint8_t* to, const uint8_t* from, size_t count) {
        for (size_t k = 0; k < count; k += platform::lane_count)
            platform::store_lanes(to + k, platform::load_lanes(from + k));
    }
    static void fill(uint8_t* to, uint8_t value, size_t count) {
        const platform::ByteLanes lanes = platform::splat_lanes(value);
        for (size_t k = 0; k < count; k += platform::lane_count) platform::store_lanes(to + k, lanes);
    }
};

// The row's length is tested between runs only, so that a run past its end
// is taken whole into the next row's place; the BODY's length is never
// looked at; a literal run cut by the file's end keeps what came, and only
// a missing control or repeat byte stops the picture.
constexpr byte_run::Rules packed_rows{byte_run::RunPastRowEnd::taken_whole, byte_run::BodyLength::ignored,
                                      byte_run::CutLiteral::kept};

// One plane row as unpacked, with room for a last run that passes the
// row's end and for the lanes a run is copied in.
struct RowData {
    std::vector<uint8_t> bytes;
    size_t length = 0;

    explicit RowData(size_t bytes_per_row) : bytes(bytes_per_row + byte_run::room_past_row<LaneCopy>(packed_rows)) {}
    std::span<const uint8_t> span() const { return {bytes.data(), length}; }
};

void read_packed_row(BodyReader& reader, size_t bytes_per_row, RowData& row) {
    const byte_run::Unpacked unpacked = byte_run::unpack_row<packed_rows, LaneCopy>(reader, row.bytes, bytes_per_row);
    if (unpacked.end != byte_run::RowEnd::whole)
        throw RunError{platform::dos_error::illegal_function_call,
                       reader.picture_path + ": the file ends inside a packed row of its BODY"};
    row.length = unpacked.length;
}

void read_plane_row(BodyReader& reader, const RunState& state, int16_t bytes_per_row, RowData& row) {
    if (state.compression)
        read_packed_row(reader, static_cast<size_t>(std::max<int16_t>(bytes_per_row, 0)), row);
    else if (bytes_per_row < 0)
        throw RunError{platform::dos_error::illegal_function_call,
                       state.picture_path + ": its header gives a negative width"};
    else
        row.length = take_bytes(reader, static_cast<size_t>(bytes_per_row), row.bytes.data());
}

// Puts plane p of row r, which starts at position s in a BODY-shaped buffer,
// where the mode keeps it.
void store_by_mode(RunState& state, int row_number, int plane, int32_t start, std::span<const uint8_t> row) {
    auto& buffers = state.plane_buffers;
    switch (state.screen_mode) {
        case platform::video_mode::hercules_720x348:
        case platform::video_mode::cga_320x200x4:
        case platform::video_mode::ega_320x200x16:
        case platform::video_mode::vga_320x200x256:
        case platform::video_mode::cga_640x200x2:
        case platform::video_mode::ega_640x200x16: store_plane_row(plane_of(buffers.planes, plane), start, row); break;
        case platform::video_mode::vga_640x480x16:
            if (plane > platform::planar_planes) break;
            if (row_number <= rows_per_half)
                store_plane_row(plane_of(buffers.planes, plane), start, row);
            else
                store_plane_row(plane_of(buffers.lower_halves, plane),
                                start - buffer_set::screen_640x480.bytes_per_plane, row);
            break;
        case platform::video_mode::ega_640x350x16:
            if (plane <= platform::planar_planes) store_plane_row(plane_of(buffers.planes, plane), start, row);
            break;
        default: break;  // no mode fits: the BODY is read and dropped
    }
}

// A picture larger than its mode's screen runs out of its plane buffers;
// the converter takes pictures of any size.
void add_converter_hint(const RunState& state, const platform::DosFiles& files, RunError& error) {
    const platform::ScreenSize screen = platform::screen_size(state.screen_mode);
    const auto width = static_cast<uint16_t>(state.picture_width);
    const auto height = static_cast<uint16_t>(state.picture_height);
    if (width <= screen.width && height <= screen.height) return;
    const std::string picture = files.as_typed(state.picture_path);
    error.why += ": " + picture + " is " + std::to_string(width) + "x" + std::to_string(height) + ", " +
                 (height > screen.height ? "taller" : "wider") + " than the " + std::to_string(screen.width) + "x" +
                 std::to_string(screen.height) + " screen of its mode; dad " + picture +
                 " converts it to a 256-colour GIF";
}

}  // namespace

int16_t body_bytes_per_row(int16_t picture_width) { return static_cast<int16_t>((picture_width + 15) / 16 * 2); }

void store_plane_row(std::vector<uint8_t>& buffer, int32_t start, std::span<const uint8_t> row) {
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
    RowData row(static_cast<size_t>(std::max<int16_t>(bytes_per_row, 0)));
    try {
        for (int r = 1; r <= state.picture_height; ++r) {
            const int32_t start = static_cast<int32_t>(r - 1) * bytes_per_row + 1;
            for (int p = 1; p <= planes_to_read; ++p) {
                read_plane_row(reader, state, bytes_per_row, row);
                if (p > state.plane_count) break;  // the mask plane
                store_by_mode(state, r, p, start, row.span());
            }
        }
    } catch (RunError& error) {
        add_converter_hint(state, machine.files, error);
        throw;
    }
    machine.files.close_all();
    state.picture_file = -1;
}

}  // namespace rastova
