#include "ilbm/chunk_parser.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dad_hint.h"
#include "base/run_exits.h"
#include "formats/anim.h"
#include "formats/chunk_walk.h"
#include "formats/iff.h"
#include "platform/host/error.h"

namespace rastova {

namespace {

using iff::identifier_size;
constexpr int16_t height_limit = 480;
// cmap_length is 16-bit; colours past this many bytes could never be named.
constexpr size_t cmap_length_limit = std::numeric_limits<int16_t>::max() / 3 * 3;

// A header cut short or a negative length.
[[noreturn]] void refuse_damaged_chunk() {
    throw RunError{platform::dos_error::illegal_function_call,
                   "the picture ends inside a chunk, or a chunk has a negative length"};
}

// The picture file as the chunk walk reads it. A seek past the end stops
// at the end, as a read there would.
struct PictureFile {
    platform::DosFiles& files;
    platform::FileHandle handle;

    size_t read(uint8_t* to, size_t count) { return files.read(handle, to, count); }
    int64_t position() { return files.tell(handle); }
    void seek(int64_t to) { files.seek(handle, std::min(to, files.size(handle))); }
};

std::string read_text(PictureFile& file, size_t count) {
    auto bytes = file.files.read(file.handle, count);
    return {bytes.begin(), bytes.end()};
}

// Skips count bytes, or to the end of the file if it is nearer.
void skip(PictureFile& file, int64_t count) {
    if (count != 0) file.seek(file.position() + count);
}

[[noreturn]] void refuse(RunState& state, platform::Machine& machine, std::string_view text, std::string_view why) {
    machine.console.print_line(state.picture_path + std::string(text));
    machine.diagnostics.report(state.picture_path, why);
    throw EndRun{};
}

// The first count bytes of the chunk wanted among those before the picture
// data (the chunk data_id), if the file has them.
std::optional<std::vector<uint8_t>> find_chunk_start(PictureFile& file, std::string_view wanted,
                                                     std::string_view data_id, size_t count) {
    std::optional<std::vector<uint8_t>> start;
    iff::walk_chunks(file, iff::to_the_file_end, {iff::NextChunk::after_its_length, iff::CutHeader::ends_walk},
                     [&](const iff::ChunkHeader& header) {
                         if (header.identifier() == data_id) return iff::Step::stop;
                         if (header.identifier() != wanted) return iff::Step::next_chunk;
                         auto bytes = file.files.read(file.handle, count);
                         if (bytes.size() == count) start = std::move(bytes);
                         return iff::Step::stop;
                     });
    return start;
}

std::optional<iff::BitmapHeader> find_bitmap_header(PictureFile& file) {
    iff::BitmapHeader header;
    const auto record = formats::bytes_of(header);
    const auto start = find_chunk_start(file, iff::bitmap_header_id, iff::body_id, record.size());
    if (!start) return std::nullopt;
    std::copy(start->begin(), start->end(), record.begin());
    return header;
}

// dad reads a DEEP of pixels as they are or in runs (its DGBL's compression
// 0 or 1, a 16-bit number after the width and height).
bool dad_reads_deep(PictureFile& file) {
    constexpr size_t compression_end = 6;
    constexpr uint8_t most_read_compression = 1;
    const auto start = find_chunk_start(file, iff::deep_global_id, iff::deep_body_id, compression_end);
    return start && (*start)[4] == 0 && (*start)[5] <= most_read_compression;
}

// The forms rastova does not show but dad reads, named as the hint names
// them; none for the others (and for those of a kind dad does not read).
std::optional<std::string> form_dad_reads(std::string_view form_type, const iff::BitmapHeader& header) {
    const bool mask = header.masking == iff::Masking::has_mask;
    if (form_type == iff::pbm_id && dad_reads(true, header.planes, mask, false)) return "a chunky PBM picture";
    if (form_type == iff::acbm_id && dad_reads(false, header.planes, mask, false)) return "an ACBM picture";
    const bool records = header.compression == iff::record_compression;
    if (form_type == iff::rgb8_id && records && header.planes == iff::rgb8_planes) return "an RGB8 picture";
    if (form_type == iff::rgbn_id && records && header.planes == iff::rgbn_planes) return "an RGBN picture";
    return std::nullopt;
}

// Chunky PBM, ACBM, RGB8, RGBN and DEEP pictures and Deluxe Paint's
// animations are no ILBM, but dad reads most of them.
std::string why_not_ilbm(RunState& state, PictureFile& file, std::string_view identifier, std::string_view form_type) {
    const std::string why = "is no IFF ILBM picture (it does not begin with FORM and ILBM)";
    if (identifier != iff::form_id) return why;
    if (form_type == anim::anim_id)
        return "is a Deluxe Paint animation, which rastova does not show; " +
               dad_animates_it(file.files.as_typed(state.picture_path));
    std::optional<std::string> form;
    if (form_type == iff::deep_id) {
        if (dad_reads_deep(file)) form = "a DEEP picture";
    } else if (const std::optional<iff::BitmapHeader> header = find_bitmap_header(file)) {
        form = form_dad_reads(form_type, *header);
    }
    if (!form) return why;
    return "is " + *form + ", which rastova does not show; " + dad_converts_it(file.files.as_typed(state.picture_path));
}

void read_form_header(RunState& state, platform::Machine& machine, PictureFile& file) {
    // "FORM", its length and the form type, with one read.
    const std::string header = read_text(file, 3 * identifier_size);
    const std::string identifier = header.substr(0, identifier_size);
    const std::string form_type = header.size() > 2 * identifier_size ? header.substr(2 * identifier_size) : "";
    if (identifier == iff::form_id && form_type == iff::ilbm_id) return;
    refuse(state, machine, " Is not a valid LBM or IFF file", why_not_ilbm(state, file, identifier, form_type));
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
    if (header.compression > iff::byte_run_1)
        refuse(state, machine, " Is not a valid LBM, IFF, or DAD file",
               "its planes are packed with method " + std::to_string(header.compression) +
                   "; only 0 (none) and 1 (ByteRun1) can be read");
    state.compression = header.compression == iff::byte_run_1;
}

void read_colour_map(RunState& state, PictureFile& file, int64_t chunk_length) {
    size_t kept = std::min(static_cast<size_t>(chunk_length), cmap_length_limit);
    state.cmap_data = file.files.read(file.handle, kept);
    state.cmap_length = static_cast<int16_t>(kept);
    skip(file, chunk_length - static_cast<int64_t>(kept));
    state.cmap_seen = true;
}

// A chunk before the BODY: its reader leaves the file where the next
// chunk (after a pad byte) begins. The BODY stops the walk at its data.
iff::Step read_chunk(RunState& state, platform::Machine& machine, PictureFile& file, const iff::ChunkHeader& header) {
    const std::string_view identifier = header.identifier();
    const auto chunk_length = static_cast<int32_t>(header.length.value());
    if (identifier == iff::body_id) {
        // The BODY's length is never consulted: the header says how much to read.
        if (!state.bmhd_seen)
            refuse(state, machine, " Is a corrupted file",
                   "its BODY comes before its BMHD header, so its size is unknown");
        return iff::Step::stop;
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
    } else if (iff::is_line_palettes_id(identifier)) {
        state.line_palettes_chunk = identifier;
        skip(file, chunk_length);
    } else {
        skip(file, chunk_length);
    }
    return iff::Step::next_chunk;
}

}  // namespace

bool read_ilbm_chunks(RunState& state, platform::Machine& machine) {
    PictureFile file{machine.files, state.picture_file};
    read_form_header(state, machine, file);
    state.bmhd_seen = false;
    state.cmap_seen = false;
    // A header cut short damages the file; one not begun is its end.
    const iff::WalkEnd end = iff::walk_chunks(
        file, iff::to_the_file_end, {iff::NextChunk::after_what_was_read, iff::CutHeader::damages_file},
        [&](const iff::ChunkHeader& header) { return read_chunk(state, machine, file, header); });
    if (end == iff::WalkEnd::cut_header) refuse_damaged_chunk();
    if (end == iff::WalkEnd::no_more_chunks) {
        machine.diagnostics.report(state.picture_path, "ends before its BODY chunk: there is no picture to show");
        return false;
    }
    return true;
}

}  // namespace rastova
