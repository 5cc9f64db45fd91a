#include "ham/gif_encoder.h"

#include <vector>

#include "ham/colour_reduction.h"
#include "ham/dos_path.h"
#include "platform/error.h"

namespace dad {

namespace {

// Small enough to stay in the cache beside the hash table.
constexpr size_t output_buffer_bytes = 4096;
constexpr const char* gif_extension = ".GIF";

// The GIF file being written, through a buffer; the first failing write
// makes every later byte fail too. It takes the place of an older GIF only
// when it is finished whole; otherwise, also when an exception leaves it
// unfinished, what was written goes and an older GIF stays as it was.
struct GifOutput {
    GifOutput(platform::DosFiles& files, platform::FileHandle handle) : files(files), handle(handle) {
        pending.reserve(output_buffer_bytes);
    }
    GifOutput(const GifOutput&) = delete;
    GifOutput& operator=(const GifOutput&) = delete;
    ~GifOutput();

    platform::DosFiles& files;
    platform::FileHandle handle;  // -1 once finished
    std::vector<uint8_t> pending;
    bool failed = false;
};

bool flush(GifOutput& output) {
    if (!output.failed && !output.pending.empty()) {
        try {
            output.files.write(output.handle, output.pending);
        } catch (const platform::PlatformError&) {
            output.failed = true;
        }
    }
    output.pending.clear();
    return !output.failed;
}

int put_output_byte(GifOutput& output, int value) {
    if (output.failed) return write_failed;
    output.pending.push_back(static_cast<uint8_t>(value));
    if (output.pending.size() >= output_buffer_bytes && !flush(output)) return write_failed;
    return 0;
}

void finish_output(GifOutput& output, bool whole) {
    if (output.handle < 0) return;
    const bool written = flush(output) && whole;
    try {
        if (written)
            output.files.commit_replacement(output.handle);
        else
            output.files.close(output.handle);
    } catch (const platform::PlatformError&) {
        // The older GIF, if any, stays as it was.
    }
    output.handle = -1;
}

GifOutput::~GifOutput() { finish_output(*this, false); }

// The walk over the picture's pixels: a row is unpacked, and its colours
// looked up in the map, when the walk enters it.
struct PixelWalk {
    const HamPicture& picture;
    const ColourIndexMap& map;
    int next_row = 0;
    std::vector<uint8_t> row_indices;
    const uint8_t* next = nullptr;  // next pixel of the row entered last
    const uint8_t* row_end = nullptr;
};

// Out of line, so that taking a pixel inlines into the compressor.
[[gnu::noinline]] void enter_row(PixelWalk& walk) {
    // Through local pointers: a byte store may alias the vectors' own pointers.
    uint8_t* indices = walk.row_indices.data();
    const uint16_t* map = walk.map.indices.data();
    visit_row(walk.picture, walk.next_row++,
              [indices, map](int x, uint16_t colour) { indices[x] = static_cast<uint8_t>(map[colour]); });
    walk.next = walk.row_indices.data();
    walk.row_end = walk.next + walk.row_indices.size();
}

int next_pixel(PixelWalk& walk) {
    while (walk.next == walk.row_end) [[unlikely]] {
            if (walk.next_row >= walk.picture.height) return end_of_pixels;
            enter_row(walk);
        }
    return *walk.next++;
}

std::string gif_name_for(const std::string& source_name) {
    DosPathParts parts = split_path(source_name);
    parts.extension = gif_extension;
    return join_path(parts);
}

}  // namespace

void write_gif_for(HamPicture& picture, platform::DosFiles& files, const platform::Memory& memory, std::ostream& out,
                   platform::Diagnostics& diagnostics) {
    platform::FileHandle handle = -1;
    try {
        handle = files.create_replacement(gif_name_for(picture.source_name));
    } catch (const platform::PlatformError& error) {
        out << cannot_open_text;
        out.flush();
        diagnostics.report("", error.what());
        return;
    }
    GifOutput output{files, handle};
    auto map = obtain_colour_index_map(memory);
    if (!map) return;
    const int bits = reduce_colours(picture, *map, memory, out);
    const auto width = static_cast<size_t>(picture.width);
    PixelWalk walk{picture, *map, 0, std::vector<uint8_t>(width)};
    const int result =
        gif_encode([&] { return next_pixel(walk); }, [&](int value) { return put_output_byte(output, value); },
                   picture.width, picture.height, dad_colour_resolution, 0, bits, true, picture.palette, memory);
    finish_output(output, result == gif_ok);
}

}  // namespace dad
