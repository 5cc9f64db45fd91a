#include "gif_writer/screen_encoder.h"

#include "formats/bit_planes.h"
#include "gif_writer/dos_file_sink.h"
#include "gif_writer/lzw_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace rastova {

namespace {

constexpr uint16_t bank_size = 0x2000;
constexpr int cga_banks = 2;
constexpr int hercules_banks = 4;
constexpr uint16_t cga_bytes_per_line = 80;
constexpr uint16_t hercules_bytes_per_line = 90;
constexpr uint16_t vga_256_bytes_per_line = 320;
constexpr uint16_t planar_bytes_per_line = 80;
constexpr uint16_t ega_320_bytes_per_line = 40;
constexpr uint16_t planar_800_bytes_per_line = 100;
constexpr int16_t mode_800x600x16 = 0x29;
// Further BIOS modes read with the CGA 4-colour layout.
constexpr int16_t mode_40x25_text = 1;
constexpr int16_t mode_80x25_grey_text = 2;
constexpr int16_t mode_320x200x4_grey = 5;
constexpr int planes = 4;
constexpr int bits_per_byte = 8;
// The code table's block, asked for beside the output buffer as the encoder
// always has, so that a machine short of memory refuses the same way; the
// compressor keeps its string tables in memory of its own.
constexpr size_t code_table_size = 20480;

// Each byte's four 2-bit pixels, leftmost first, one to a byte of a word
// that lies in memory as those four pixels.
constexpr std::array<uint32_t, 256> spread_pairs = [] {
    std::array<uint32_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::array<uint8_t, 4> pixels{};
        for (int pixel = 0; pixel < 4; ++pixel) pixels[pixel] = static_cast<uint8_t>(byte >> (6 - 2 * pixel) & 3);
        table[byte] = std::bit_cast<uint32_t>(pixels);
    }
    return table;
}();

// Banked 1- and 2-bit layouts: line y lies in bank y mod banks. The bytes
// the pixels lie in are read as one run; each whole byte becomes its pixels
// through a table.
template <int bits_per_pixel>
void fetch_banked(platform::VideoAdapter& video, uint16_t segment, int banks, uint16_t bytes_per_line, int x, int y,
                  std::span<uint8_t> values) {
    if (values.empty()) return;
    constexpr int pixels_per_byte = bits_per_byte / bits_per_pixel;
    constexpr int value_mask = (1 << bits_per_pixel) - 1;
    const uint16_t line = static_cast<uint16_t>(bank_size * (y % banks) + bytes_per_line * (y / banks));
    const int first_byte = x / pixels_per_byte;
    const int last_byte = (x + static_cast<int>(values.size()) - 1) / pixels_per_byte;
    std::vector<uint8_t> bytes(static_cast<size_t>(last_byte - first_byte + 1));
    video.read_block(segment, static_cast<uint16_t>(line + first_byte), bytes.data(), bytes.size());
    const auto pixel = [&bytes, first_byte](int column) {
        const uint8_t byte = bytes[static_cast<size_t>(column / pixels_per_byte - first_byte)];
        const int place = pixels_per_byte - 1 - column % pixels_per_byte;
        return static_cast<uint8_t>((byte >> bits_per_pixel * place) & value_mask);
    };
    size_t i = 0;
    int column = x;
    for (; i < values.size() && column % pixels_per_byte != 0; ++i, ++column) values[i] = pixel(column);
    for (size_t at = static_cast<size_t>(column / pixels_per_byte - first_byte); values.size() - i >= pixels_per_byte;
         i += pixels_per_byte, column += pixels_per_byte, ++at) {
        if constexpr (bits_per_pixel == 1) {
            std::memcpy(&values[i], &formats::spread_bits[bytes[at]], pixels_per_byte);
        } else {
            std::memcpy(&values[i], &spread_pairs[bytes[at]], pixels_per_byte);
        }
    }
    for (; i < values.size(); ++i, ++column) values[i] = pixel(column);
}

// Planes 3 down to 0, each chosen through Read Map Select and read as one
// run of the bytes the pixels lie in; leaves plane 0 selected. A pixel's
// value is plane3 * 8 + plane2 * 4 + plane1 * 2 + plane0.
void fetch_planar(platform::VideoAdapter& video, uint16_t bytes_per_line, int x, int y, std::span<uint8_t> values) {
    if (values.empty()) return;
    const int first_byte = x / bits_per_byte;
    const int last_byte = (x + static_cast<int>(values.size()) - 1) / bits_per_byte;
    const auto start = static_cast<uint16_t>(bytes_per_line * y + first_byte);
    const size_t row_bytes = static_cast<size_t>(last_byte - first_byte + 1);
    std::vector<uint8_t> plane_rows(planes * row_bytes);  // plane p's bytes from p * row_bytes
    for (int plane = planes - 1; plane >= 0; --plane) {
        video.out16(platform::video_port::graphics_index,
                    static_cast<uint16_t>(plane << 8 | platform::graphics_register::read_map_select));
        video.read_block(platform::video_segment::vga, start, plane_rows.data() + plane * row_bytes, row_bytes);
    }
    const uint8_t* row[planes] = {plane_rows.data(), plane_rows.data() + row_bytes, plane_rows.data() + 2 * row_bytes,
                                  plane_rows.data() + 3 * row_bytes};
    const auto pixel = [&row, first_byte](int column) {
        const size_t at = static_cast<size_t>(column / bits_per_byte - first_byte);
        const int bit = bits_per_byte - 1 - column % bits_per_byte;
        int value = 0;
        for (int plane = planes - 1; plane >= 0; --plane) value = value << 1 | ((row[plane][at] >> bit) & 1);
        return static_cast<uint8_t>(value);
    };
    size_t i = 0;
    int column = x;
    for (; i < values.size() && column % bits_per_byte != 0; ++i, ++column) values[i] = pixel(column);
    // Eight pixels at once: each plane's bits land in their own bit of every
    // byte. The planes' rows are read through locals, which no pixel stored
    // can alias.
    const auto& spread = formats::spread_bits;
    const size_t whole_bytes = (values.size() - i) / bits_per_byte;
    const size_t start_at = static_cast<size_t>(column / bits_per_byte - first_byte);
    const uint8_t* const plane0 = row[0] + start_at;
    const uint8_t* const plane1 = row[1] + start_at;
    const uint8_t* const plane2 = row[2] + start_at;
    const uint8_t* const plane3 = row[3] + start_at;
    uint8_t* const out = values.data() + i;
    for (size_t at = 0; at < whole_bytes; ++at) {
        const uint64_t eight =
            spread[plane3[at]] << 3 | spread[plane2[at]] << 2 | spread[plane1[at]] << 1 | spread[plane0[at]];
        std::memcpy(out + at * bits_per_byte, &eight, sizeof eight);
    }
    i += whole_bytes * bits_per_byte;
    column += static_cast<int>(whole_bytes) * bits_per_byte;
    for (; i < values.size(); ++i, ++column) values[i] = pixel(column);
}

}  // namespace

ScreenLayout screen_layout(int16_t mode) {
    switch (mode) {
        case mode_40x25_text:
        case mode_80x25_grey_text:
        case platform::video_mode::cga_320x200x4:
        case mode_320x200x4_grey: return {PixelLayout::cga_4_colour, cga_bytes_per_line};
        case platform::video_mode::cga_640x200x2: return {PixelLayout::cga_2_colour, cga_bytes_per_line};
        case platform::video_mode::hercules_720x348: return {PixelLayout::hercules, hercules_bytes_per_line};
        case platform::video_mode::vga_320x200x256: return {PixelLayout::vga_256_colour, vga_256_bytes_per_line};
        case platform::video_mode::ega_320x200x16: return {PixelLayout::planar, ega_320_bytes_per_line};
        case mode_800x600x16: return {PixelLayout::planar, planar_800_bytes_per_line};
        default: return {PixelLayout::planar, planar_bytes_per_line};
    }
}

void fetch_pixels(platform::VideoAdapter& video, const ScreenLayout& layout, int x, int y, std::span<uint8_t> values) {
    using platform::video_segment::cga;
    using platform::video_segment::hercules;
    const uint16_t line_length = layout.bytes_per_line;
    switch (layout.layout) {
        case PixelLayout::cga_4_colour: return fetch_banked<2>(video, cga, cga_banks, line_length, x, y, values);
        case PixelLayout::cga_2_colour: return fetch_banked<1>(video, cga, cga_banks, line_length, x, y, values);
        case PixelLayout::hercules: return fetch_banked<1>(video, hercules, hercules_banks, line_length, x, y, values);
        case PixelLayout::vga_256_colour:
            return video.read_block(platform::video_segment::vga, static_cast<uint16_t>(line_length * y + x),
                                    values.data(), values.size());
        case PixelLayout::planar: return fetch_planar(video, line_length, x, y, values);
    }
}

int32_t encode_screen_gif(platform::Machine& machine, int16_t handle, int16_t mode, int16_t min_code_size, int16_t left,
                          int16_t top, int16_t width, int16_t height, int16_t interlaced) {
    const ScreenLayout layout = screen_layout(mode);
    auto out_buffer = machine.memory.try_allocate_unset(lzw::out_buffer_size);
    if (!out_buffer) return encoder_no_memory;
    if (!machine.memory.try_allocate_unset(code_table_size)) return encoder_no_memory;
    if (!gif::valid_min_code_size(min_code_size)) return encoder_bad_code_size;

    LzwMemory memory{std::move(*out_buffer)};
    auto& video = machine.video;
    const PixelSource screen = [&video, &layout](int x, int y, std::span<uint8_t> values) {
        fetch_pixels(video, layout, x, y, values);
    };
    lzw_encode(min_code_size, {left, top, width, height, interlaced != 0}, screen, dos_file_sink(machine.files, handle),
               memory);
    return static_cast<int32_t>(machine.files.tell(handle));
}

}  // namespace rastova
