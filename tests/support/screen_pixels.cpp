#include "support/screen_pixels.h"

#include <stdexcept>
#include <string>

namespace test_support {

namespace {

namespace vm = platform::video_mode;
namespace vs = platform::video_segment;
namespace vp = platform::video_port;

constexpr int planar_planes = 4;
constexpr int interleave_bank = 0x2000;

bool is_planar(int mode) {
    return mode == vm::ega_320x200x16 || mode == vm::ega_640x200x16 || mode == vm::ega_640x350x16 ||
           mode == vm::vga_640x480x16;
}

std::vector<uint8_t> read_planar(platform::VideoAdapter& video, ScreenGeometry screen) {
    const uint8_t saved_index = video.graphics_index;
    const uint8_t saved_map = video.graphics[platform::graphics_register::read_map_select];
    const uint8_t saved_mode = video.graphics[platform::graphics_register::graphics_mode];
    const int line_bytes = screen.width / 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(screen.width) * screen.height, 0);
    video.out(vp::graphics_index, platform::graphics_register::graphics_mode);
    video.out(vp::graphics_data, 0);  // read mode 0
    for (int plane = 0; plane < planar_planes; ++plane) {
        video.out(vp::graphics_index, platform::graphics_register::read_map_select);
        video.out(vp::graphics_data, static_cast<uint8_t>(plane));
        for (int y = 0; y < screen.height; ++y) {
            for (int column = 0; column < line_bytes; ++column) {
                uint8_t byte = video.read(vs::vga, static_cast<uint16_t>(y * line_bytes + column));
                for (int bit = 0; bit < 8; ++bit)
                    if (byte >> (7 - bit) & 1)
                        pixels[static_cast<size_t>(y) * screen.width + column * 8 + bit] |=
                            static_cast<uint8_t>(1 << plane);
            }
        }
    }
    video.out(vp::graphics_index, platform::graphics_register::graphics_mode);
    video.out(vp::graphics_data, saved_mode);
    video.out(vp::graphics_index, platform::graphics_register::read_map_select);
    video.out(vp::graphics_data, saved_map);
    video.out(vp::graphics_index, saved_index);
    return pixels;
}

// Interleaved memory: line y in bank y mod banks, pixels packed from bit 7.
std::vector<uint8_t> read_packed(platform::VideoAdapter& video, ScreenGeometry screen, uint16_t segment, int banks,
                                 int line_bytes, int bits_per_pixel) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(screen.width) * screen.height);
    const int per_byte = 8 / bits_per_pixel;
    const int mask = (1 << bits_per_pixel) - 1;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            int offset = interleave_bank * (y % banks) + line_bytes * (y / banks) + x / per_byte;
            uint8_t byte = video.read(segment, static_cast<uint16_t>(offset));
            int shift = bits_per_pixel * (per_byte - 1 - x % per_byte);
            pixels.push_back(static_cast<uint8_t>(byte >> shift & mask));
        }
    }
    return pixels;
}

std::vector<uint8_t> read_chained(platform::VideoAdapter& video, ScreenGeometry screen) {
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(screen.width) * screen.height);
    for (int offset = 0; offset < screen.width * screen.height; ++offset)
        pixels.push_back(video.read(vs::vga, static_cast<uint16_t>(offset)));
    return pixels;
}

}  // namespace

ScreenGeometry screen_geometry(int screen_mode) {
    switch (screen_mode) {
        case vm::cga_320x200x4: return {320, 200};
        case vm::cga_640x200x2: return {640, 200};
        case vm::hercules_720x348: return {720, 348};
        case vm::ega_320x200x16: return {320, 200};
        case vm::ega_640x200x16: return {640, 200};
        case vm::ega_640x350x16: return {640, 350};
        case vm::vga_640x480x16: return {640, 480};
        case vm::vga_320x200x256: return {320, 200};
        default: throw std::invalid_argument("no pixel reader for mode " + std::to_string(screen_mode));
    }
}

std::vector<uint8_t> read_screen_pixels(platform::VideoAdapter& video, int screen_mode) {
    ScreenGeometry screen = screen_geometry(screen_mode);
    if (is_planar(screen_mode)) return read_planar(video, screen);
    switch (screen_mode) {
        case vm::cga_320x200x4: return read_packed(video, screen, vs::cga, 2, 80, 2);
        case vm::cga_640x200x2: return read_packed(video, screen, vs::cga, 2, 80, 1);
        case vm::hercules_720x348: return read_packed(video, screen, vs::hercules, 4, 90, 1);
        default: return read_chained(video, screen);
    }
}

}  // namespace test_support
