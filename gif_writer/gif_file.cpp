#include "gif_writer/gif_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/run_exits.h"
#include "formats/gif.h"
#include "gif_writer/screen_encoder.h"
#include "screen/palettes.h"

namespace rastova {

namespace {

// The high digit of the screen flags: table present, and the colour
// resolution of the display.
constexpr char ega_flags_digit = '9';
constexpr char vga_flags_digit = 'D';
constexpr char cga_flags_digit = '8';
constexpr uint8_t tall_16_colour_flags = 0x93;
constexpr uint8_t masked_16_colour_flags = 0xD3;

constexpr size_t sixteen_colours_size = 16 * gif::bytes_per_colour;  // 48 bytes
constexpr int16_t tall_picture_rows = 350;
constexpr int16_t sixteen_colour_planes = 4;
constexpr int largest_depth = 8;  // bits a pixel can have on any screen
constexpr uint8_t camg_image_packed = 7;
constexpr int16_t camg_code_size = 8;
constexpr int dac_maximum = 63;
constexpr int level_maximum = 255;

constexpr int cga_4_colours = 4;
constexpr int cga_2_colours = 2;
constexpr std::array<uint8_t, 6> monochrome_colours{0, 0, 0, 255, 255, 255};

template <class Record>
void append(std::vector<uint8_t>& bytes, const Record& record) {
    const auto record_bytes = formats::bytes_of(record);
    bytes.insert(bytes.end(), record_bytes.begin(), record_bytes.end());
}

// The digit, then the last character of the size field in decimal, read as
// a hexadecimal number.
uint8_t screen_flags(char high_digit, int size_field) {
    const std::string decimal = std::to_string(size_field);
    return static_cast<uint8_t>(std::stoi(std::string{high_digit, decimal.back()}, nullptr, 16));
}

uint8_t dac_level(uint8_t dac) { return static_cast<uint8_t>((dac * level_maximum + dac_maximum / 2) / dac_maximum); }

std::vector<uint8_t> dac_levels(const std::vector<uint8_t>& dac_table, size_t count) {
    std::vector<uint8_t> levels;
    for (size_t i = 0; i < count && i < dac_table.size(); ++i) levels.push_back(dac_level(dac_table[i]));
    return levels;
}

// With grey shades the first 16 DAC registers follow the table once more.
void append_greys(const RunState& state, std::vector<uint8_t>& table) {
    if (state.grey_shades != 1) return;
    const auto greys = dac_levels(state.dac_table, sixteen_colours_size);
    table.insert(table.end(), greys.begin(), greys.end());
}

// The colours a mode of fixed colours shows, for a picture without a CMAP:
// the CGA palette registers as the mode set them, or black and white.
std::vector<uint8_t> fixed_mode_colours(const RunState& state, const platform::VideoAdapter& video) {
    if (state.screen_mode == platform::video_mode::hercules_720x348)
        return {monochrome_colours.begin(), monochrome_colours.end()};
    const int colours = state.screen_mode == platform::video_mode::cga_320x200x4 ? cga_4_colours : cga_2_colours;
    std::vector<uint8_t> table;
    for (int i = 0; i < colours; ++i)
        for (int component = 0; component < gif::bytes_per_colour; ++component)
            table.push_back(ega_code_level(video.palette[i], component));
    return table;
}

struct Description {
    uint8_t flags = 0;
    std::vector<uint8_t> colour_table;
    uint8_t image_packed = 0;
    int16_t min_code_size = 0;
};

void describe_vga(const RunState& state, int depth, Description& described) {
    std::vector<uint8_t> all = dac_levels(state.dac_table, state.dac_table.size());
    described.flags = screen_flags(vga_flags_digit, depth - 1);
    described.colour_table = all;
    // An Amiga picture (CAMG chunk): a size field one larger, its colour map's
    // share of the DAC, and code size 8, which the encoder is given as well.
    if (state.camg_seen) {
        described.flags = screen_flags(vga_flags_digit, depth);
        described.image_packed = camg_image_packed;
        described.min_code_size = camg_code_size;
        described.colour_table.resize(
            std::min(all.size(), static_cast<size_t>(std::max<int16_t>(state.cmap_length, 0))));
    }
    const bool sixteen_colours = state.plane_count == sixteen_colour_planes;
    if (sixteen_colours && state.picture_height >= tall_picture_rows) {
        described.flags = tall_16_colour_flags;
        described.colour_table = dac_levels(state.dac_table, sixteen_colours_size);
        append_greys(state, described.colour_table);
    }
    if (sixteen_colours && state.mask_flag) {
        described.flags = masked_16_colour_flags;
        described.colour_table = dac_levels(state.dac_table, sixteen_colours_size);
    }
}

Description describe(const RunState& state, const platform::VideoAdapter& video) {
    // A screen holds at most 8 bits a pixel; a picture without planes shows
    // one colour.
    const int depth = std::clamp<int>(state.plane_count, 1, largest_depth);
    Description described;
    described.image_packed = static_cast<uint8_t>(depth - 1);
    described.min_code_size = static_cast<int16_t>(std::max(depth, gif::smallest_min_code_size));
    switch (state.display_option) {
        case DisplayOption::ega:
            described.flags = screen_flags(ega_flags_digit, depth - 1);
            described.colour_table = state.ega_colour_table;
            append_greys(state, described.colour_table);
            break;
        case DisplayOption::vga:
        case DisplayOption::vga16: describe_vga(state, depth, described); break;
        default:
            described.flags = screen_flags(cga_flags_digit, depth - 1);
            described.colour_table = state.cmap_data.empty() ? fixed_mode_colours(state, video) : state.cmap_data;
    }
    // Exactly the announced entries: cut what is more, black for what is missing.
    const auto entries = static_cast<size_t>(gif::colours_of(described.flags));
    described.colour_table.resize(entries * gif::bytes_per_colour, 0);
    return described;
}

}  // namespace

GifHeader gif_header(const RunState& state, const platform::VideoAdapter& video) {
    const Description described = describe(state, video);
    const auto width = static_cast<uint16_t>(state.picture_width);
    const auto height = static_cast<uint16_t>(state.picture_height);
    std::vector<uint8_t> bytes;
    append(bytes, gif::Header{});
    append(bytes, gif::ScreenDescriptor{width, height, described.flags});
    bytes.insert(bytes.end(), described.colour_table.begin(), described.colour_table.end());
    append(bytes, gif::ImageDescriptor{
                      .left = 0, .top = 0, .width = width, .height = height, .packed = described.image_packed});
    bytes.push_back(static_cast<uint8_t>(described.min_code_size));
    return {bytes, described.min_code_size};
}

void write_gif(RunState& state, platform::Machine& machine) {
    const GifHeader header = gif_header(state, machine.video);
    // Written afresh beside an older GIF, which it replaces only once it is
    // whole: a write that fails on the way leaves the older file as it was
    // and no part of the new one.
    const platform::FileHandle handle = machine.files.create_replacement(state.gif_path);
    machine.files.write(handle, header.bytes);
    machine.console.beep();
    const int32_t end = encode_screen_gif(machine, static_cast<int16_t>(handle), state.screen_mode,
                                          header.min_code_size, 0, 0, state.picture_width, state.picture_height, 0);
    // A failure result is no file position.
    if (end < 1) {
        machine.files.close(handle);
        throw RunError{platform::dos_error::bad_record_number, state.gif_path + ": the screen could not be encoded"};
    }
    machine.files.commit_replacement(handle);
}

}  // namespace rastova
