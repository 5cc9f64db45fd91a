#include "screen/plane_transfer.h"

#include <array>

#include "screen/primitives.h"

namespace rastova {

namespace {

namespace vs = platform::video_segment;
namespace vp = platform::video_port;

constexpr uint8_t all_planes = 0x0F;
constexpr int planar_planes = 4;
constexpr uint16_t lower_half_offset = 0x4B00;  // 19,200
constexpr int colour_map_stop_divisor = 8;

// Where the bit transfers put pixel (x, y): its byte and the shift of its
// bits within the byte.
struct PixelAddress {
    uint16_t offset;
    int shift;
};

struct BitScreen {
    uint16_t segment;
    int width;
    int height;
    int buffer_row_length;
    uint8_t pixel_mask;  // the bits of one pixel, unshifted
};

constexpr BitScreen hercules_screen{vs::hercules, 720, 348, 90, 0x01};
constexpr BitScreen cga4_screen{vs::cga, 320, 200, 40, 0x03};
constexpr BitScreen cga2_screen{vs::cga, 640, 200, 80, 0x01};
constexpr BitScreen vga256_screen{vs::vga, 320, 200, 40, 0xFF};

constexpr uint16_t bank_size = 0x2000;
constexpr int hercules_line_bytes = 90;
constexpr int cga_line_bytes = 80;
constexpr int vga256_line_bytes = 320;

PixelAddress hercules_pixel(int x, int y) {
    return {static_cast<uint16_t>(bank_size * (y % 4) + hercules_line_bytes * (y / 4) + x / 8), 7 - x % 8};
}
PixelAddress cga4_pixel(int x, int y) {
    return {static_cast<uint16_t>(bank_size * (y % 2) + cga_line_bytes * (y / 2) + x / 4), 2 * (3 - x % 4)};
}
PixelAddress cga2_pixel(int x, int y) {
    return {static_cast<uint16_t>(bank_size * (y % 2) + cga_line_bytes * (y / 2) + x / 8), 7 - x % 8};
}
PixelAddress vga256_pixel(int x, int y) { return {static_cast<uint16_t>(vga256_line_bytes * y + x), 0}; }

// Every pixel of the screen once: where the plane's bit is set, the pixel
// takes its old value ORed with the bit value.
template <typename Address>
void transfer_bits(platform::VideoAdapter& video, const BitScreen& screen, Address address,
                   const std::vector<uint8_t>& plane, int16_t bit_value) {
    const auto bits = static_cast<uint8_t>(bit_value & screen.pixel_mask);
    for (int y = 0; y < screen.height; ++y) {
        const size_t row_start = static_cast<size_t>(y) * screen.buffer_row_length;
        for (int x = 0; x < screen.width; ++x) {
            size_t index = row_start + x / 8;
            if (index >= plane.size() || !(plane[index] >> (7 - x % 8) & 1)) continue;
            PixelAddress pixel = address(x, y);
            uint8_t old = video.read(screen.segment, pixel.offset);
            video.write(screen.segment, pixel.offset, static_cast<uint8_t>(old | bits << pixel.shift));
        }
    }
}

// Whole planes, one block copy each, through the map mask.
void transfer_planar(RunState& state, platform::VideoAdapter& video, int planes) {
    for (int p = 1; p <= planes; ++p) {
        set_map_mask(video, static_cast<uint8_t>(1 << (p - 1)));
        const auto& buffer = plane_of(state.plane_buffers.planes, p);
        move_bytes(buffer, 0, video, vs::vga, 0, static_cast<uint32_t>(buffer.size()), 0);
    }
    set_map_mask(video, all_planes);
}

void transfer_planar_halves(RunState& state, platform::VideoAdapter& video) {
    for (int p = 1; p <= planar_planes; ++p) {
        set_map_mask(video, static_cast<uint8_t>(1 << (p - 1)));
        const auto& upper = plane_of(state.plane_buffers.planes, p);
        const auto& lower = plane_of(state.plane_buffers.lower_halves, p);
        move_bytes(upper, 0, video, vs::vga, 0, static_cast<uint32_t>(upper.size()), 0);
        move_bytes(lower, 0, video, vs::vga, lower_half_offset, static_cast<uint32_t>(lower.size()), 0);
    }
    set_map_mask(video, all_planes);
    release_plane_buffers(state.plane_buffers);
}

// The colour map's length stops the planes: after plane i, when i equals
// cmap_length / 8 (only a multiple of 8 can), no further plane is moved.
bool colour_map_stops_after(const RunState& state, int i) {
    return state.cmap_length % colour_map_stop_divisor == 0 && i == state.cmap_length / colour_map_stop_divisor;
}

void transfer_256_colours(RunState& state, platform::VideoAdapter& video) {
    for (int i = 0; i < state.plane_count; ++i) {
        const auto& plane = plane_of(state.plane_buffers.planes, i + 1);
        transfer_plane_vga256(video, plane, state.bit_value[i]);
        if (colour_map_stops_after(state, i)) break;
    }
}

constexpr uint8_t bios_mono_block_offset = 0x49;
constexpr std::array<uint8_t, 30> bios_mono_block = {
    0x07, 0x50, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,  // mode 7, 80 columns, regen 0x8000, page offset 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // cursor positions
    0, 0,                                            // cursor shape, active page
    0xB4, 0x03, 0x0A, 0x00,                          // CRTC port 0x3B4, mode control, palette
};
constexpr uint8_t allow_graphics_page_0 = 0x01;
constexpr uint8_t screen_off = 0x00;
constexpr uint8_t graphics_screen_on_page_0 = 0x0A;
constexpr std::array<uint8_t, 8> hercules_crtc_values = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57};
constexpr uint8_t hercules_scan_line_register = 9;
constexpr uint8_t hercules_scan_lines = 0x03;
constexpr uint32_t hercules_page_size = 0x8000;

void hercules_crtc(platform::VideoAdapter& video, uint8_t reg, uint8_t value) {
    video.out(vp::hercules_crtc_index, reg);
    video.out(vp::hercules_crtc_data, value);
}

}  // namespace

void set_map_mask(platform::VideoAdapter& video, uint8_t mask) {
    video.out(vp::sequencer_index, platform::sequencer_register::map_mask);
    video.out(vp::sequencer_data, mask);
}

void hercules_graphics_on(platform::VideoAdapter& video) {
    for (size_t i = 0; i < bios_mono_block.size(); ++i)
        video.write(vs::bios_data, static_cast<uint16_t>(bios_mono_block_offset + i), bios_mono_block[i]);
    video.out(vp::hercules_configuration, allow_graphics_page_0);
    video.out(vp::hercules_mode_control, screen_off);
    for (size_t reg = 0; reg < hercules_crtc_values.size(); ++reg)
        hercules_crtc(video, static_cast<uint8_t>(reg), hercules_crtc_values[reg]);
    hercules_crtc(video, hercules_scan_line_register, hercules_scan_lines);
    video.out(vp::hercules_mode_control, graphics_screen_on_page_0);
    for (uint32_t offset = 0; offset < hercules_page_size; ++offset)
        video.write(vs::hercules, static_cast<uint16_t>(offset), 0);
}

void transfer_plane_hercules(platform::VideoAdapter& video, const std::vector<uint8_t>& plane, int16_t bit_value) {
    transfer_bits(video, hercules_screen, hercules_pixel, plane, bit_value);
}
void transfer_plane_cga4(platform::VideoAdapter& video, const std::vector<uint8_t>& plane, int16_t bit_value) {
    transfer_bits(video, cga4_screen, cga4_pixel, plane, bit_value);
}
void transfer_plane_cga2(platform::VideoAdapter& video, const std::vector<uint8_t>& plane, int16_t bit_value) {
    transfer_bits(video, cga2_screen, cga2_pixel, plane, bit_value);
}
void transfer_plane_vga256(platform::VideoAdapter& video, const std::vector<uint8_t>& plane, int16_t bit_value) {
    transfer_bits(video, vga256_screen, vga256_pixel, plane, bit_value);
}

void transfer_planes(RunState& state, platform::VideoAdapter& video, ScreenTransfer transfer) {
    auto& planes = state.plane_buffers.planes;
    switch (transfer) {
    case ScreenTransfer::hercules:
        for (int i = 0; i < state.plane_count; ++i) {
            const auto& plane = plane_of(planes, i + 1);
            transfer_plane_hercules(video, plane, state.bit_value[i]);
        }
        break;
    case ScreenTransfer::cga_2_colour:
        transfer_plane_cga2(video, plane_of(planes, 1), state.bit_value[0]);
        break;
    case ScreenTransfer::cga_4_colour:
        for (int i = 0; i < 2; ++i) transfer_plane_cga4(video, plane_of(planes, i + 1), state.bit_value[i]);
        break;
    case ScreenTransfer::colours_256:
        transfer_256_colours(state, video);
        break;
    case ScreenTransfer::planar_320x200:
    case ScreenTransfer::planar_640x200:
        transfer_planar(state, video, state.plane_count);
        break;
    case ScreenTransfer::planar_640x350:
        transfer_planar(state, video, planar_planes);
        break;
    case ScreenTransfer::planar_640x480:
        transfer_planar_halves(state, video);
        break;
    }
}

}  // namespace rastova
