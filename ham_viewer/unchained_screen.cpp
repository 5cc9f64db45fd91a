/*
 * Sets up the unchained 256-colour screen through the VGA's index and data ports, then writes and
 * reads single pixels on it. The mode change rewrites just the register bits it names, so the
 * others keep what the mode set gave them. Both pixel calls take their offset from one bounds
 * check, then select the plane in hardware before they touch memory.
 */
#include "ham_viewer/unchained_screen.h"

namespace rastova {

namespace {

constexpr uint8_t memory_mode_chain_4 = 0x08;
constexpr uint8_t memory_mode_odd_even_off = 0x04;
constexpr uint8_t graphics_mode_odd_even = 0x10;
constexpr uint8_t miscellaneous_chain_odd_even = 0x02;
constexpr uint8_t maximum_scan_line_count = 0x1F;
constexpr uint8_t underline_double_word = 0x40;
constexpr uint8_t mode_control_byte_mode = 0x40;
constexpr uint8_t all_planes = 0x0F;

uint8_t read_register(platform::VideoAdapter& video, uint16_t index_port, int index) {
    video.out(index_port, static_cast<uint8_t>(index));
    return video.in(static_cast<uint16_t>(index_port + 1));
}

void write_register(platform::VideoAdapter& video, uint16_t index_port, int index, uint8_t value) {
    // The low byte of the word is the index and the high byte the value: index 2 with value 0x0F
    // goes out as 0x0F02.
    video.out16(index_port, static_cast<uint16_t>(index | value << 8));
}

// Read, change the named bits, write back.
void change_register(platform::VideoAdapter& video, uint16_t index_port, int index, uint8_t clear, uint8_t set) {
    uint8_t value = read_register(video, index_port, index);
    write_register(video, index_port, index, static_cast<uint8_t>((value & ~clear) | set));
}

// The byte offset of (x, y), or -1 outside the plane.
long unchained_offset(int bytes_per_row, int x, int y) {
    // Without the test on x, column 320 of an 80-byte row would land on the first pixel of the
    // next row.
    if (x < 0 || y < 0 || x >= bytes_per_row * unchained_pixels_per_byte_step) return -1;
    // At 80 bytes per row, (319, 399) gives 80 * 399 + 79 = 31999.
    long offset = static_cast<long>(bytes_per_row) * y + x / unchained_pixels_per_byte_step;
    return offset < static_cast<long>(platform::plane_size) ? offset : -1;
}

}  // namespace

void set_mode_320x400(platform::VideoAdapter& video) {
    using namespace platform;
    video.set_mode(video_mode::vga_320x200x256);
    change_register(video, video_port::sequencer_index, sequencer_register::memory_mode, memory_mode_chain_4,
                    memory_mode_odd_even_off);
    change_register(video, video_port::graphics_index, graphics_register::graphics_mode, graphics_mode_odd_even, 0);
    change_register(video, video_port::graphics_index, graphics_register::miscellaneous, miscellaneous_chain_odd_even,
                    0);
    // With all planes enabled each write below clears four pixels; put_pixel_unchained sets its
    // own mask later.
    write_register(video, video_port::sequencer_index, sequencer_register::map_mask, all_planes);
    // The counter is wider than the 16-bit offset, which would wrap to 0 before reaching the 64 KB
    // limit.
    for (size_t offset = 0; offset < plane_size; ++offset)
        video.write(video_segment::vga, static_cast<uint16_t>(offset), 0);
    change_register(video, video_port::crtc_index, crtc_register::maximum_scan_line, maximum_scan_line_count, 0);
    change_register(video, video_port::crtc_index, crtc_register::underline_location, underline_double_word, 0);
    change_register(video, video_port::crtc_index, crtc_register::mode_control, 0, mode_control_byte_mode);
}

void put_pixel_unchained(platform::VideoAdapter& video, uint16_t segment, int bytes_per_row, int x, int y,
                         uint8_t colour) {
    long offset = unchained_offset(bytes_per_row, x, y);
    if (offset < 0) return;
    // The map mask has one bit per plane: x = 6 gives 1 << 2, plane 2. It stays set after the
    // call.
    write_register(video, platform::video_port::sequencer_index, platform::sequencer_register::map_mask,
                   static_cast<uint8_t>(1 << (x % unchained_pixels_per_byte_step)));
    video.write(segment, static_cast<uint16_t>(offset), colour);
}

uint8_t get_pixel_unchained(platform::VideoAdapter& video, uint16_t segment, int bytes_per_row, int x, int y) {
    long offset = unchained_offset(bytes_per_row, x, y);
    if (offset < 0) return 0;
    // Reads select a plane by its number, not by a bit mask.
    write_register(video, platform::video_port::graphics_index, platform::graphics_register::read_map_select,
                   static_cast<uint8_t>(x % unchained_pixels_per_byte_step));
    return video.read(segment, static_cast<uint16_t>(offset));
}

}  // namespace rastova
