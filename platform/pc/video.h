// The emulated display adapter: a VGA that can also do what the programs
// ask of EGA, CGA, Hercules and Tseng ET3000-type cards.
//
// Memory as the CPU sees it, by linear address (segment x 16 + offset):
//   0x00449..  BIOS data area (mode byte at 0x449, Hercules block from 0x449)
//   0xA0000..  the VGA window: 4 planes of 64 KB through the sequencer and
//              graphics controller (map mask, read map select, write modes 0
//              and 2 with latches, bit mask, data rotate, chain-4), or in mode
//              0x2E a 64 KB window into 512 KB chosen by port 0x3CD
//   0xB0000..  Hercules pages 0 and 1
//   0xB8000..  CGA memory
//   0xFC000..  ROM text (holds no "TANDY" unless a test puts it there)
// Each mode's pixels within them are laid out as its row of mode_layout.h
// says. The BIOS video service calls are methods named after their functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/mode_layout.h"
#include "platform/pc/page_memory.h"

namespace platform {

namespace video_port {
constexpr uint16_t hercules_crtc_index = 0x3B4;
constexpr uint16_t hercules_crtc_data = 0x3B5;
constexpr uint16_t hercules_mode_control = 0x3B8;
constexpr uint16_t hercules_configuration = 0x3BF;
constexpr uint16_t attribute = 0x3C0;
constexpr uint16_t sequencer_index = 0x3C4;
constexpr uint16_t sequencer_data = 0x3C5;
constexpr uint16_t dac_read_index = 0x3C7;
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr uint16_t tseng_segment_select = 0x3CD;
constexpr uint16_t graphics_index = 0x3CE;
constexpr uint16_t graphics_data = 0x3CF;
constexpr uint16_t crtc_index = 0x3D4;
constexpr uint16_t crtc_data = 0x3D5;
}  // namespace video_port

namespace sequencer_register {
constexpr int map_mask = 2;
constexpr int memory_mode = 4;
}  // namespace sequencer_register
namespace graphics_register {
constexpr int set_reset = 0;
constexpr int enable_set_reset = 1;
constexpr int colour_compare = 2;
constexpr int data_rotate = 3;
constexpr int read_map_select = 4;
constexpr int graphics_mode = 5;
constexpr int miscellaneous = 6;
constexpr int colour_dont_care = 7;
constexpr int bit_mask = 8;
}  // namespace graphics_register
namespace crtc_register {
constexpr int maximum_scan_line = 9;
constexpr int underline_location = 0x14;
constexpr int mode_control = 0x17;
}  // namespace crtc_register

// Mode 0x13 with chain-4 off and every row shown once.
constexpr ScreenSize unchained_screen_size = mode_layout::unchained.screen;

constexpr int dac_registers = 256;
constexpr int palette_block_size = 17;  // 16 palette registers and the overscan

// What the adapter shows, 3 bytes (red, green, blue) per pixel, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

struct VideoAdapter {
    VideoAdapter();

    // BIOS video service, interrupt 10h.
    void set_mode(int mode);                                                       // 00h, clears the mode's memory
    void set_palette_register(uint8_t reg, uint8_t value);                         // 10h/00h: 0..15, 0x11 overscan
    void set_palette_block(const uint8_t* block17);                                // 10h/02h
    void get_palette_block(uint8_t* block17) const;                                // 10h/09h
    void set_dac_register(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue);  // 10h/10h
    void set_dac_block(int first, int count, const uint8_t* rgb);                  // 10h/12h
    void get_dac_block(int first, int count, uint8_t* rgb) const;                  // 10h/17h
    void grey_sum(int first, int count);                                           // 10h/1Bh, 30/59/11 weights

    // Ports.
    void out(uint16_t port, uint8_t value);
    void out16(uint16_t port, uint16_t value);  // index in the low byte, data in the high
    uint8_t in(uint16_t port);

    // Memory. A read in the planar modes loads the latches.
    uint8_t read(uint16_t segment, uint16_t offset);
    void write(uint16_t segment, uint16_t offset, uint8_t value);
    // A string of bytes to consecutive offsets (REP MOVSB), each taking the
    // effect of write(); the offset wraps within the segment.
    void write_block(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count);
    // The same for reads (REP MOVSB from video memory), each taking the effect of read().
    void read_block(uint16_t segment, uint16_t offset, uint8_t* bytes, size_t count);

    // The picture a person sees in the current mode, of the mode's geometry
    // (empty in text mode).
    RgbImage render() const;

    // The mode set last. Only set_mode changes it, since a mode's memory is
    // made ready by its mode set: the Tseng mode's 512 KB exist only from then.
    int mode() const { return current_mode; }

    // Hardware state, in one plain record as the card holds it.
    std::array<uint8_t, 8> sequencer{};
    uint8_t sequencer_index = 0;
    std::array<uint8_t, 9> graphics{};
    uint8_t graphics_index = 0;
    std::array<uint8_t, 25> crtc{};
    uint8_t crtc_index = 0;
    std::array<uint8_t, palette_block_size> palette{};  // attribute palette and overscan
    std::array<uint8_t, 3 * dac_registers> dac{};       // 6-bit red, green, blue
    std::array<uint8_t, 4> latches{};
    // Video memory comes from zero pages: only what a run writes is touched.
    std::array<PageMemory, 4> planes;  // 64 KB each
    PageMemory banked;                 // 512 KB for mode 0x2E, from its first mode set
    uint8_t tseng_segment = 0;         // bits 0-2 write bank, 3-5 read bank
    PageMemory b000;                   // 64 KB at 0xB0000: Hercules and CGA
    std::array<uint8_t, 18> hercules_crtc{};
    uint8_t hercules_crtc_index = 0;
    uint8_t hercules_mode_control = 0;
    uint8_t hercules_configuration = 0;
    uint8_t attribute_index = 0;
    bool attribute_expects_index = true;  // 0x3C0 flip-flop, reset by reading 0x3DA
    uint8_t dac_write_index = 0;
    uint8_t dac_read_index = 0;
    uint8_t dac_component = 0;             // 0 red, 1 green, 2 blue of the next 0x3C9 access
    bool in_retrace = false;               // toggled by each status read, so wait loops end
    std::array<uint8_t, 256> bios_data{};  // 0x400..0x4FF
    PageMemory rom_text;                   // 16 KB at 0xFC000

    // Grows whenever what render() shows may have changed.
    uint64_t change_count = 0;

    // Called around every mode set that the adapter carries out, so that a
    // monitor can keep the screen being left and show the new one.
    std::function<void()> before_mode_set;
    std::function<void()> after_mode_set;

private:
    int current_mode = video_mode::text_80x25;
    // A text mode set leaves 0xB8000.. blank (spaces, light grey on black);
    // the blanks are written when an access first reaches that memory, so
    // that a run that never looks at the text screen touches none of its
    // pages. Until then b000 holds there what it held before the mode set.
    bool text_blank_pending = false;
    void write_pending_text_blank(uint32_t address, size_t count);
};

}  // namespace platform
