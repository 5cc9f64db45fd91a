#include "ilbm/chunk_parser.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/run_exits.h"
#include "formats/iff.h"
#include "platform/error.h"

namespace rastova {

namespace {

using iff::identifier_size;
constexpr int16_t height_limit = 480;
// cmap_length is 16-bit; colours past this many bytes could never be named.
constexpr size_t cmap_length_limit = std::numeric_limits<int16_t>::max() / 3 * 3;

// A header cut short or a negative length.
[[noreturn]] void refuse_damaged_chunk() { throw RunError{platform::dos_error::illegal_function_call}; }

struct PictureFile {
    platform::DosFiles& files;
    platform::FileHandle handle;
};

std::string read_text(PictureFile& file, size_t count) {
    auto bytes = file.files.read(file.handle, count);
    return {bytes.begin(), bytes.end()};
}

uint8_t read_byte(PictureFile& file) {
    uint8_t byte = 0;
    if (file.files.read(file.handle, &byte, 1) != 1) refuse_damaged_chunk();
    return byte;
}

// Skips count bytes, or to the end of the file if it is nearer.
void skip(PictureFile& file, int64_t count) {
    int64_t here = file.files.tell(file.handle);
    file.files.seek(file.handle, std::min(here + count, file.files.size(file.handle)));
}

// The full 32-bit length, so that long chunks are skipped whole.
int64_t read_chunk_length(PictureFile& file) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | read_byte(file);
    return static_cast<int32_t>(length);
}

[[noreturn]] void refuse(RunState& state, platform::Machine& machine, std::string_view text) {
    machine.console.print_line(state.picture_path + std::string(text));
    throw EndRun{};
}

void read_form_header(RunState& state, platform::Machine& machine, PictureFile& file) {
    std::string identifier = read_text(file, identifier_size);
    read_text(file, identifier_size);  // the FORM length
    std::string form_type = read_text(file, identifier_size);
    if (identifier != iff::form_id || form_type != iff::ilbm_id) refuse(state, machine, " Is not a valid LBM or IFF file");
}

void read_bitmap_header(RunState& state, platform::Machine& machine, PictureFile& file) {
    iff::BitmapHeader header;
    const auto bytes = formats::bytes_of(header);
    if (file.files.read(file.handle, bytes.data(), bytes.size()) != bytes.size()) refuse_damaged_chunk();
    state.picture_width = static_cast<int16_t>(header.width.value());
    state.picture_height = std::min(static_cast<int16_t>(header.height.value()), height_limit);
    state.plane_count = header.planes;
    state.masking = header.masking;
    if (state.masking == iff::Masking::has_mask) {
        machine.console.print_line("File has a MASKing plane");
        state.mask_flag = true;
    }
    if (state.masking == iff::Masking::has_transparent_colour) {
        machine.console.print_line("GRABed brush type file");
        state.mask_flag = true;
    }
    if (header.compression > iff::byte_run_1) refuse(state, machine, " Is not a valid LBM, IFF, or DAD file");
    state.compression = header.compression == iff::byte_run_1;
}

void read_colour_map(RunState& state, PictureFile& file, int64_t chunk_length) {
    size_t kept = std::min(static_cast<size_t>(chunk_length), cmap_length_limit);
    state.cmap_data = file.files.read(file.handle, kept);
    state.cmap_length = static_cast<int16_t>(kept);
    skip(file, chunk_length - static_cast<int64_t>(kept));
    state.cmap_seen = true;
}

}  // namespace

void read_ilbm_chunks(RunState& state, platform::Machine& machine, BodyStage body_stage) {
    PictureFile file{machine.files, state.picture_file};
    read_form_header(state, machine, file);
    state.bmhd_seen = false;
    state.cmap_seen = false;
    for (;;) {
        if (machine.files.at_end(file.handle)) throw GoToClosingSequence{};
        std::string identifier = read_text(file, identifier_size);
        int64_t chunk_length = read_chunk_length(file);
        if (identifier == iff::body_id) {
            // The BODY's length is never consulted: the header says how much to read.
            if (!state.bmhd_seen) refuse(state, machine, " Is a corrupted file");
            body_stage(state, machine);
            return;
        }
        if (chunk_length < 0) refuse_damaged_chunk();
        if (identifier == iff::bitmap_header_id) {
            read_bitmap_header(state, machine, file);
            state.bmhd_seen = true;
        } else if (identifier == iff::amiga_mode_id) {
            machine.console.print_line("Amiga DAD File");
            skip(file, chunk_length);
            state.camg_seen = true;
        } else if (identifier == iff::colour_map_id) {
            read_colour_map(state, file, chunk_length);
        } else {
            skip(file, chunk_length);
        }
        if (chunk_length % 2 != 0) read_text(file, 1);
    }
}

}  // namespace rastova
