// One picture through the converter's per-file step: read_iff or
// read_raw_ham by its first bytes, decode_ham, reduce_colours, gif_encode and
// the GIF file beside it. The first byte chooses grey output, an older GIF of
// the same name, the extension (.DAD or .IFF) and how much memory a block may
// take; the rest is the picture file.
//
// The step leaves no file but the picture and its GIF; the GIF is the older
// one untouched or a complete one of the picture's size, which, when the
// picture has no more than 256 colours, shows every pixel in its own colour
// (at 8 bits a component for the kinds read at 8 bits; with more colours,
// those show every pixel in its nearest palette colour).
#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "ham/colour_reduction.h"
#include "ham/file_loop.h"
#include "ham/full_colour_reduction.h"
#include "ham/full_colour_rows.h"
#include "ham/ham_reader.h"
#include "ham/source_file.h"
#include "older_gif.h"
#include "support/gif_reader.h"
#include "support/rgb.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t grey_flag = 0x01;
constexpr uint8_t older_gif = 0x02;
constexpr uint8_t iff_name = 0x04;
constexpr int memory_shift = 3;

// A cap that keeps a tall bitmap header from costing seconds; the counts
// table and the string table (32 KB each) refused, just and by far; the
// colour map refused; a raw picture's store granted, a larger one refused;
// the quantizer's histogram (4 MB) granted.
const std::array<size_t, 6> memory_limits{1 << 20, 32767, 25014, 8191, 96000, 1 << 22};

constexpr int component_scale = 17;  // 4-bit components in the GIF's 8 bits

// The picture as the converter reads it, to compare its GIF with.
std::optional<dad::HamPicture> read_again(platform::DosFiles& files, const std::string& name,
                                          const platform::Memory& memory, bool grey) {
    try {
        dad::SourceFile file = dad::open_source(files, name);
        std::array<uint8_t, 4> signature{};
        dad::read_bytes(file, signature.data(), signature.size());
        dad::seek(file, 0);
        return (dad::is_iff_signature(signature) ? dad::read_iff(file, memory, grey)
                                                 : dad::read_raw_ham(file, memory, grey))
            .value;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Every pixel in its own colour when there are at most 256, else in the
// nearest one of the palette: the table's first entries, the rest of it
// filling the table to its power of two.
void check_full_colour_gif(const test_support::DecodedGif& gif, const dad::HamPicture& picture,
                           const platform::Memory& memory) {
    const dad::FullColourPalette palette = dad::reduce_full_colours(picture, memory);
    const int palette_size = static_cast<int>(palette.colours.size());
    if (palette_size > gif.colour_count) fuzz::fail("a palette larger than the colour table");
    for (int k = 0; k < palette_size; ++k)
        if (test_support::table_rgb(gif, static_cast<size_t>(k)) != palette.colours[static_cast<size_t>(k)])
            fuzz::fail("the colour table is not the palette");
    std::set<dad::FullColour> colours;
    {
        dad::FullColourRows rows(picture);
        for (auto row = rows.next_row(); !row.empty(); row = rows.next_row()) colours.insert(row.begin(), row.end());
    }
    std::set<dad::FullColour> nearest_checked;
    dad::FullColourRows rows(picture);
    int y = 0;
    for (auto row = rows.next_row(); !row.empty(); row = rows.next_row(), ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const size_t index = gif.pixels[static_cast<size_t>(y) * gif.width + x];
            if (static_cast<int>(index) >= palette_size) fuzz::fail("a pixel beyond the palette");
            const dad::FullColour colour = row[static_cast<size_t>(x)];
            const uint32_t distance = test_support::squared_rgb_distance(colour, test_support::table_rgb(gif, index));
            if (colours.size() <= dad::max_gif_colours && distance != 0)
                fuzz::fail("GIF pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has another colour");
            if (!nearest_checked.insert(colour).second) continue;
            for (int k = 0; k < palette_size; ++k)
                if (test_support::squared_rgb_distance(colour, test_support::table_rgb(gif, static_cast<size_t>(k))) <
                    distance)
                    fuzz::fail("GIF pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") not at its nearest");
        }
    }
}

void check_gif(const test_support::DecodedGif& gif, const dad::HamPicture& picture, const platform::Memory& memory) {
    if (gif.width != picture.width || gif.height != picture.height || gif.image_width != picture.width ||
        gif.image_height != picture.height)
        fuzz::fail("the GIF is not of the picture's size");
    if (picture.full_colour_body) return check_full_colour_gif(gif, picture, memory);
    std::vector<uint16_t> row(static_cast<size_t>(picture.width));
    std::array<bool, dad::colour_count> seen{};
    size_t colours = 0;
    for (int y = 0; y < picture.height; ++y) {
        dad::load_rows(picture, row, y, 1);
        for (uint16_t colour : row)
            if (!seen[colour]) {
                seen[colour] = true;
                ++colours;
            }
    }
    if (colours > dad::max_gif_colours) return;
    for (int y = 0; y < picture.height; ++y) {
        dad::load_rows(picture, row, y, 1);
        for (int x = 0; x < picture.width; ++x) {
            const size_t index = gif.pixels[static_cast<size_t>(y) * gif.width + x];
            if (static_cast<int>(index) >= gif.colour_count) fuzz::fail("a pixel beyond the colour table");
            const uint16_t colour = row[static_cast<size_t>(x)];
            const std::array<int, 3> components{colour >> 8 & 0xF, colour >> 4 & 0xF, colour & 0xF};
            for (int c = 0; c < 3; ++c)
                if (gif.palette[3 * index + c] != components[c] * component_scale)
                    fuzz::fail("GIF pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has another colour");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const fs::path drive = fuzz::fuzz_folder().path / "C";
    fuzz::fuzz_folder().empty(drive);
    const std::string picture_name = flags & iff_name ? "PIC.IFF" : "PIC.DAD";
    test_support::write_file(drive / picture_name, std::vector<uint8_t>(data + 1, data + size));
    if (flags & older_gif) test_support::write_file(drive / "PIC.GIF", fuzz::older_gif_bytes);

    platform::DosFiles files;
    files.add_drive('C', drive);
    files.select_drive('C');
    platform::Memory memory;
    memory.largest_block = memory_limits[(flags >> memory_shift) % memory_limits.size()];
    dad::TextOutput out;
    dad::DadRun run;
    run.grey_output = flags & grey_flag;
    dad::DadSystem system{files, memory, out};
    dad::convert_file("C:\\" + picture_name, run, system);

    const std::set<std::string> left = fuzz::names_in(drive);
    for (const std::string& name : left)
        if (name != picture_name && name != "PIC.GIF") fuzz::fail("the conversion left the file " + name);
    if (!left.count("PIC.GIF")) {
        if (flags & older_gif) fuzz::fail("the older GIF is gone");
        return 0;
    }
    const std::vector<uint8_t> gif = test_support::read_file(drive / "PIC.GIF");
    if ((flags & older_gif) && gif == fuzz::older_gif_bytes) return 0;
    std::string error;
    const auto decoded = test_support::decode_gif_bytes(gif, &error);
    if (!decoded) fuzz::fail("the GIF left is not complete: " + error);
    const auto picture = read_again(files, "C:\\" + picture_name, memory, run.grey_output);
    if (!picture) fuzz::fail("a GIF was written for a picture that cannot be read");
    check_gif(*decoded, *picture, memory);
    return 0;
}
