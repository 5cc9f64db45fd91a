#include "ham/gif_encoder.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "ham/colour_reduction.h"
#include "ham/dos_path.h"
#include "ham/full_colour_reduction.h"
#include "ham/full_colour_rows.h"
#include "ham/quantizer.h"
#include "platform/dos/dos_names.h"
#include "platform/host/error.h"

namespace dad {

namespace {

// A few writes a picture; larger pieces would cost more fresh pages than
// the writes they save.
constexpr size_t output_buffer_bytes = 16 * 1024;
constexpr const char* gif_extension = ".GIF";

}  // namespace

// The GIF file being written, through a buffer; the first failing write
// makes every later byte fail too, and is kept to be reported. It takes the
// place of an older GIF only when it is finished whole; otherwise, also when
// an exception leaves it unfinished, what was written goes and an older GIF
// stays as it was.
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
    std::optional<platform::PlatformError> failure;  // of the first write, or of putting the GIF in place
};

bool flush(GifOutput& output) {
    if (!output.failure && !output.pending.empty()) {
        try {
            output.files.write(output.handle, output.pending);
        } catch (const platform::PlatformError& error) {
            output.failure = error;
        }
    }
    output.pending.clear();
    return !output.failure;
}

int put_output_byte(GifOutput& output, int value) {
    if (output.failure) return write_failed;
    output.pending.push_back(static_cast<uint8_t>(value));
    if (output.pending.size() >= output_buffer_bytes && !flush(output)) return write_failed;
    return 0;
}

int put_output_bytes(GifOutput& output, std::span<const uint8_t> bytes) {
    if (output.failure) return write_failed;
    output.pending.insert(output.pending.end(), bytes.begin(), bytes.end());
    if (output.pending.size() >= output_buffer_bytes && !flush(output)) return write_failed;
    return 0;
}

// True when the GIF took its place.
bool finish_output(GifOutput& output, bool whole) {
    if (output.handle < 0) return false;
    bool written = flush(output) && whole;
    try {
        if (written)
            output.files.commit_replacement(output.handle);
        else
            output.files.close(output.handle);
    } catch (const platform::PlatformError& error) {
        // The older GIF, if any, stays as it was; what was not put in place
        // is gone whole, and a close that only drops it loses nothing.
        if (written) output.failure = error;
        written = false;
    }
    output.handle = -1;
    return written;
}

GifOutput::~GifOutput() { finish_output(*this, false); }

int OutputSink::operator()(int value) const { return put_output_byte(output, value); }
int OutputSink::operator()(std::span<const uint8_t> bytes) const { return put_output_bytes(output, bytes); }

namespace {

// The walk over the picture's pixels: a row is unpacked, and its colours
// looked up in the map, when the walk enters it.
struct PixelWalk {
    const HamPicture& picture;
    const ColourIndexMap& map;
    int next_row = 0;
    std::vector<uint8_t> row_indices;
};

// The encoder's pixel source, a row at a time.
struct WalkRows {
    PixelWalk& walk;

    std::span<const uint8_t> next_row() const {
        if (walk.next_row >= walk.picture.height) return {};
        // Through local pointers: a byte store may alias the vectors' own pointers.
        uint8_t* indices = walk.row_indices.data();
        const uint16_t* map = walk.map.indices.data();
        visit_row(walk.picture, walk.next_row++,
                  [indices, map](int x, uint16_t colour) { indices[x] = static_cast<uint8_t>(map[colour]); });
        return walk.row_indices;
    }
};

// A GIF that could not be written, named as the host knows it (the older
// one, or the name a new one would have had), with the host's reason.
void report_write_failure(platform::DosFiles& files, const std::string& gif_name,
                          const platform::PlatformError& failure, platform::Diagnostics& diagnostics) {
    std::string shown = gif_name;
    bool older = false;
    try {
        std::filesystem::path path = files.resolve(gif_name);
        older = files.stamp(gif_name).has_value();
        if (!older && !files.case_model().empty())
            path = path.parent_path() / platform::cased_like(path.filename().string(), files.case_model());
        shown = path.string();
    } catch (const platform::PlatformError&) {
        // The DOS name says it as well as can be.
    }
    // A name the user gave, as the file loop shows it, comes first.
    const bool given = diagnostics.name_as_given && diagnostics.name_as_given(gif_name) != gif_name;
    diagnostics.report(given ? gif_name : shown,
                       platform::advised_reason(failure) +
                           (older ? "; no new GIF written, the older one is left as it was" : "; no GIF written"));
}

// The same for a picture of 8-bit components: each row decoded anew from
// the held body and its colours mapped to their nearest in the palette.
struct FullColourWalk {
    FullColourRows rows;
    NearestColour nearest;
    std::vector<uint8_t> row_indices;
};

struct WalkFullColourRows {
    FullColourWalk& walk;

    std::span<const uint8_t> next_row() const {
        const std::span<const FullColour> colours = walk.rows.next_row();
        // A run of one colour asks once.
        uint8_t index = 0;
        for (size_t x = 0; x < colours.size(); ++x) {
            if (x == 0 || colours[x] != colours[x - 1]) index = walk.nearest.index_of(colours[x]);
            walk.row_indices[x] = index;
        }
        return colours.empty() ? std::span<const uint8_t>{} : walk.row_indices;
    }
};

// The colour table of a palette, 8 bits a component.
std::array<PaletteEntry, palette_entries> colour_table_of(const FullColourPalette& palette) {
    std::array<PaletteEntry, palette_entries> table{};
    for (size_t i = 0; i < palette.colours.size(); ++i) {
        const FullColour c = palette.colours[i];
        table[i] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
    }
    return table;
}

// The 12-bit colours of the store, by the 256 most frequent; no_memory when
// the map cannot be had (the GIF then stays empty).
int encode_twelve_bit_colours(HamPicture& picture, const OutputSink& sink, const platform::Memory& memory,
                              TextOutput& out) {
    auto map = obtain_colour_index_map(memory);
    if (!map) return no_memory;
    const int bits = reduce_colours(picture, *map, memory, out);
    const auto width = static_cast<size_t>(picture.width);
    PixelWalk walk{picture, *map, 0, std::vector<uint8_t>(width)};
    return gif_encode(WalkRows{walk}, sink, picture.width, picture.height, dad_colour_resolution, 0, bits, true,
                      picture.palette, memory);
}

int encode_full_colours(const HamPicture& picture, const OutputSink& sink, const platform::Memory& memory) {
    const FullColourPalette palette = reduce_full_colours(picture, memory);
    FullColourWalk walk{FullColourRows(picture), NearestColour(palette.colours),
                        std::vector<uint8_t>(static_cast<size_t>(picture.width))};
    return gif_encode(WalkFullColourRows{walk}, sink, picture.width, picture.height, full_colour_resolution, 0,
                      palette.bits, true, colour_table_of(palette), memory);
}

}  // namespace

std::string gif_name_for(const std::string& source_name, const std::string& output_folder) {
    DosPathParts parts = split_path(source_name);
    parts.extension = gif_extension;
    if (!output_folder.empty()) return output_folder + parts.base + parts.extension;
    return join_path(parts);
}

bool write_gif_file(const std::string& gif_name, platform::DosFiles& files, TextOutput& out,
                    platform::Diagnostics& diagnostics, const std::function<int(const OutputSink&)>& encode) {
    platform::FileHandle handle = -1;
    try {
        handle = files.create_replacement(gif_name);
    } catch (const platform::PlatformError& error) {
        out.write(cannot_open_text);
        diagnostics.report(error.name, platform::advised_reason(error));
        return false;
    }
    GifOutput output{files, handle};
    const int result = encode(OutputSink{output});
    const bool written = finish_output(output, result == gif_ok);
    if (output.failure) report_write_failure(files, gif_name, *output.failure, diagnostics);
    return written;
}

bool write_gif_for(HamPicture& picture, const std::string& gif_name, platform::DosFiles& files,
                   const platform::Memory& memory, TextOutput& out, platform::Diagnostics& diagnostics) {
    return write_gif_file(gif_name, files, out, diagnostics, [&](const OutputSink& sink) {
        return picture.full_colour_body ? encode_full_colours(picture, sink, memory)
                                        : encode_twelve_bit_colours(picture, sink, memory, out);
    });
}

}  // namespace dad
