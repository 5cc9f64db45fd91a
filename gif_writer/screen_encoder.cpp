#include "gif_writer/screen_encoder.h"

#include "gif_writer/dos_file_sink.h"
#include "gif_writer/lzw_encoder.h"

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
constexpr int planes = 4;

// Banked 1- and 2-bit layouts: line y lies in bank y mod banks.
uint8_t fetch_banked(platform::VideoAdapter& video, uint16_t segment, int banks, uint16_t bytes_per_line,
                     int bits_per_pixel, int x, int y) {
    const int pixels_per_byte = 8 / bits_per_pixel;
    const auto offset =
        static_cast<uint16_t>(bank_size * (y % banks) + bytes_per_line * (y / banks) + x / pixels_per_byte);
    const int shift = bits_per_pixel * (pixels_per_byte - 1 - x % pixels_per_byte);
    return static_cast<uint8_t>((video.read(segment, offset) >> shift) & ((1 << bits_per_pixel) - 1));
}

// Planes 3 down to 0, each chosen through Read Map Select; leaves plane 0 selected.
uint8_t fetch_planar(platform::VideoAdapter& video, uint16_t bytes_per_line, int x, int y) {
    const auto offset = static_cast<uint16_t>(bytes_per_line * y + x / 8);
    const int bit = 7 - x % 8;
    uint8_t value = 0;
    for (int plane = planes - 1; plane >= 0; --plane) {
        video.out16(platform::video_port::graphics_index,
                    static_cast<uint16_t>(plane << 8 | platform::graphics_register::read_map_select));
        value = static_cast<uint8_t>(value << 1 | ((video.read(platform::video_segment::vga, offset) >> bit) & 1));
    }
    return value;
}

}  // namespace

ScreenLayout screen_layout(int16_t mode) {
    switch (mode) {
        case 1:
        case 2:
        case platform::video_mode::cga_320x200x4:
        case 5: return {PixelLayout::cga_4_colour, cga_bytes_per_line};
        case platform::video_mode::cga_640x200x2: return {PixelLayout::cga_2_colour, cga_bytes_per_line};
        case platform::video_mode::hercules_720x348: return {PixelLayout::hercules, hercules_bytes_per_line};
        case platform::video_mode::vga_320x200x256: return {PixelLayout::vga_256_colour, vga_256_bytes_per_line};
        case platform::video_mode::ega_320x200x16: return {PixelLayout::planar, ega_320_bytes_per_line};
        case mode_800x600x16: return {PixelLayout::planar, planar_800_bytes_per_line};
        default: return {PixelLayout::planar, planar_bytes_per_line};
    }
}

uint8_t fetch_pixel(platform::VideoAdapter& video, const ScreenLayout& layout, int x, int y) {
    using platform::video_segment::cga;
    using platform::video_segment::hercules;
    switch (layout.layout) {
        case PixelLayout::cga_4_colour: return fetch_banked(video, cga, cga_banks, layout.bytes_per_line, 2, x, y);
        case PixelLayout::cga_2_colour: return fetch_banked(video, cga, cga_banks, layout.bytes_per_line, 1, x, y);
        case PixelLayout::hercules: return fetch_banked(video, hercules, hercules_banks, layout.bytes_per_line, 1, x, y);
        case PixelLayout::vga_256_colour:
            return video.read(platform::video_segment::vga, static_cast<uint16_t>(layout.bytes_per_line * y + x));
        case PixelLayout::planar: return fetch_planar(video, layout.bytes_per_line, x, y);
    }
    return 0;
}

int32_t encode_screen_gif(platform::Machine& machine, int16_t handle, int16_t mode, int16_t min_code_size,
                          int16_t left, int16_t top, int16_t width, int16_t height, int16_t interlaced) {
    const ScreenLayout layout = screen_layout(mode);
    auto out_buffer = machine.memory.try_allocate(lzw::out_buffer_size);
    if (!out_buffer) return encoder_no_memory;
    auto code_table = machine.memory.try_allocate(lzw::code_table_size);
    if (!code_table) return encoder_no_memory;
    if (!valid_min_code_size(min_code_size)) return encoder_bad_code_size;

    LzwMemory memory{std::move(*out_buffer), std::move(*code_table)};
    auto& video = machine.video;
    const PixelSource screen = [&video, &layout](int x, int y, std::span<uint8_t> values) {
        for (auto& value : values) value = fetch_pixel(video, layout, x++, y);
    };
    lzw_encode(min_code_size, {left, top, width, height, interlaced != 0}, screen,
               dos_file_sink(machine.files, handle), memory);
    return static_cast<int32_t>(machine.files.tell(handle));
}

}  // namespace rastova
