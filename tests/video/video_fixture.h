// Small helpers for driving the adapter the way the programs do.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/video.h"

namespace video_test {

using Rgb = std::array<uint8_t, 3>;

constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};

inline Rgb pixel(const platform::RgbImage& image, int x, int y) {
    const size_t at = 3 * (static_cast<size_t>(y) * image.width + x);
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

inline size_t lit_pixels(const platform::RgbImage& image) {
    size_t count = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3)
        if (image.rgb[i] || image.rgb[i + 1] || image.rgb[i + 2]) ++count;
    return count;
}

inline void sequencer(platform::VideoAdapter& v, int index, uint8_t value) {
    v.out(platform::video_port::sequencer_index, static_cast<uint8_t>(index));
    v.out(platform::video_port::sequencer_data, value);
}

inline void graphics(platform::VideoAdapter& v, int index, uint8_t value) {
    v.out16(platform::video_port::graphics_index, static_cast<uint16_t>(value << 8 | index));
}

inline uint8_t read_register(platform::VideoAdapter& v, uint16_t index_port, int index) {
    v.out(index_port, static_cast<uint8_t>(index));
    return v.in(static_cast<uint16_t>(index_port + 1));
}

// Read, change the named bits and write back, as the unchained set-up does.
inline void change_register(platform::VideoAdapter& v, uint16_t index_port, int index, uint8_t clear, uint8_t set) {
    const uint8_t old = read_register(v, index_port, index);
    v.out(static_cast<uint16_t>(index_port + 1), static_cast<uint8_t>((old & ~clear) | set));
}

// The 320x400 unchained screen as the viewer programs it.
inline void set_mode_320x400(platform::VideoAdapter& v) {
    using namespace platform;
    v.set_mode(video_mode::vga_320x200x256);
    change_register(v, video_port::sequencer_index, sequencer_register::memory_mode, 0x08, 0x04);
    change_register(v, video_port::graphics_index, graphics_register::graphics_mode, 0x10, 0);
    change_register(v, video_port::graphics_index, graphics_register::miscellaneous, 0x02, 0);
    sequencer(v, sequencer_register::map_mask, 0x0F);
    for (uint32_t offset = 0; offset < 0x10000; ++offset) v.write(video_segment::vga, static_cast<uint16_t>(offset), 0);
    change_register(v, video_port::crtc_index, crtc_register::maximum_scan_line, 0x1F, 0);
    change_register(v, video_port::crtc_index, crtc_register::underline_location, 0x40, 0);
    change_register(v, video_port::crtc_index, crtc_register::mode_control, 0, 0x40);
}

inline void put_pixel_unchained(platform::VideoAdapter& v, int x, int y, uint8_t colour) {
    sequencer(v, platform::sequencer_register::map_mask, static_cast<uint8_t>(1 << (x % 4)));
    v.write(platform::video_segment::vga, static_cast<uint16_t>(80 * y + x / 4), colour);
}

inline uint8_t get_pixel_unchained(platform::VideoAdapter& v, int x, int y) {
    graphics(v, platform::graphics_register::read_map_select, static_cast<uint8_t>(x % 4));
    return v.read(platform::video_segment::vga, static_cast<uint16_t>(80 * y + x / 4));
}

// The Hercules card switched to its graphics page 0, as the program does it.
inline void hercules_graphics_on(platform::VideoAdapter& v) {
    using namespace platform;
    const std::array<uint8_t, 30> bios{0x07, 0x50, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0, 0, 0, 0,    0,    0,    0,
                                       0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0xB4, 0x03, 0x0A, 0x00};
    for (size_t i = 0; i < bios.size(); ++i)
        v.write(video_segment::bios_data, static_cast<uint16_t>(0x49 + i), bios[i]);
    v.out(video_port::hercules_configuration, 1);
    v.out(video_port::hercules_mode_control, 0);
    const std::array<uint8_t, 8> crtc{0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57};
    for (size_t i = 0; i < crtc.size(); ++i) {
        v.out(video_port::hercules_crtc_index, static_cast<uint8_t>(i));
        v.out(video_port::hercules_crtc_data, crtc[i]);
    }
    v.out(video_port::hercules_crtc_index, 9);
    v.out(video_port::hercules_crtc_data, 3);
    v.out(video_port::hercules_mode_control, 0x0A);
    for (uint32_t offset = 0; offset < 0x8000; ++offset)
        v.write(video_segment::hercules, static_cast<uint16_t>(offset), 0);
}

}  // namespace video_test
