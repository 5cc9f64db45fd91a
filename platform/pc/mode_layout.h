// Where each display mode keeps its pixels in video memory, as the CPU
// addresses it. A mode's geometry is written once, in its row below; the
// adapter, the plane transfers, the screen read-back, the viewer's row
// writers and the plane buffers all take it from there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

namespace video_segment {
constexpr uint16_t bios_data = 0x0040;
constexpr uint16_t vga = 0xA000;
constexpr uint16_t hercules = 0xB000;
constexpr uint16_t cga = 0xB800;
constexpr uint16_t rom_text = 0xFC00;
}  // namespace video_segment

// BIOS video mode numbers: those the programs set, those that the rules of
// the screen read-back and of the viewer's row writers name, and our code
// for the Hercules graphics screen (switched on through its ports, never by
// the BIOS).
namespace video_mode {
constexpr int text_40x25_grey = 0x00;
constexpr int text_40x25 = 0x01;
constexpr int text_80x25_grey = 0x02;
constexpr int text_80x25 = 0x03;
constexpr int cga_320x200x4 = 0x04;
constexpr int cga_320x200x4_grey = 0x05;
constexpr int cga_640x200x2 = 0x06;
constexpr int hercules_720x348 = 0x09;
constexpr int pcjr_640x200x4 = 0x0A;
constexpr int ega_320x200x16 = 0x0D;
constexpr int ega_640x200x16 = 0x0E;
constexpr int ega_640x350x16 = 0x10;
constexpr int vga_640x480x16 = 0x12;
constexpr int vga_320x200x256 = 0x13;
constexpr int unchained_320x400x256 = 0x14;
constexpr int tseng_banked_256 = 0x16;  // 640 bytes a line, of no height the programs rely on
constexpr int planar_800x600x16 = 0x29;
constexpr int tseng_640x350x256 = 0x2D;
constexpr int tseng_640x480x256 = 0x2E;
constexpr int tseng_800x600x256 = 0x30;
}  // namespace video_mode

// The adapter's memory areas.
constexpr size_t plane_size = 0x10000;             // one VGA plane, and the 0xA000 window
constexpr size_t banked_memory_size = 0x80000;     // the Tseng modes' memory behind that window
constexpr uint16_t interleave_bank_size = 0x2000;  // CGA and Hercules: from one bank of rows to the next
constexpr size_t hercules_page_size = 0x8000;      // each of the two Hercules pages from 0xB0000
constexpr size_t cga_memory_size = 0x8000;         // from 0xB8000
constexpr int planar_planes = 4;                   // the bit planes of the planar modes

// The pixels a mode shows.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

enum class PixelMemory {
    packed,     // chunky: a pixel's bits side by side, the leftmost pixel in a byte's highest bits
    planar,     // four bit planes at the same offsets, one bit of each pixel in each
    banked,     // chunky, a byte a pixel, in 64 KB windows onto banked_memory_size bytes
    unchained,  // a byte a pixel, column x in plane x mod 4 at offset x div 4
};

struct ModeLayout {
    int mode;
    uint16_t segment;
    int bytes_per_line;  // of one plane in the planar and unchained modes, of the screen line otherwise
    int banks;           // row y lies in bank y mod banks ...
    int bank_size;       // ... bank_size bytes after the bank before it
    int bits_per_pixel;
    PixelMemory memory;
    ScreenSize screen;
    bool set_by_adapter;  // false: another adapter's mode, which only the rules above name
};

constexpr int bits_per_byte = 8;

// Where row y of the screen begins.
constexpr uint16_t row_offset(const ModeLayout& layout, int y) {
    return static_cast<uint16_t>(layout.bank_size * (y % layout.banks) + layout.bytes_per_line * (y / layout.banks));
}

// One bit a pixel: the bytes of a row of one bit plane (of the picture, or
// of the video memory in the planar modes).
constexpr int plane_row_bytes(const ModeLayout& layout) { return layout.screen.width / bits_per_byte; }

namespace mode_layout {
namespace vm = video_mode;
namespace vs = video_segment;
using M = PixelMemory;
constexpr int one_bank = 1;
constexpr int no_bank = 0;
constexpr int packed_banks = 2;
constexpr int hercules_banks = 4;
constexpr int byte_pixels = 8;

// clang-format off
//                                   mode                       segment       line banks           bank size             bits           memory        screen      set
constexpr ModeLayout cga_320x200x4  {vm::cga_320x200x4,         vs::cga,      80,  packed_banks,   interleave_bank_size, 2,             M::packed,    {320, 200}, true};
constexpr ModeLayout cga_640x200x2  {vm::cga_640x200x2,         vs::cga,      80,  packed_banks,   interleave_bank_size, 1,             M::packed,    {640, 200}, true};
constexpr ModeLayout hercules       {vm::hercules_720x348,      vs::hercules, 90,  hercules_banks, interleave_bank_size, 1,             M::packed,    {720, 348}, true};
constexpr ModeLayout ega_320x200x16 {vm::ega_320x200x16,        vs::vga,      40,  one_bank,       no_bank,              planar_planes, M::planar,    {320, 200}, true};
constexpr ModeLayout ega_640x200x16 {vm::ega_640x200x16,        vs::vga,      80,  one_bank,       no_bank,              planar_planes, M::planar,    {640, 200}, true};
constexpr ModeLayout ega_640x350x16 {vm::ega_640x350x16,        vs::vga,      80,  one_bank,       no_bank,              planar_planes, M::planar,    {640, 350}, true};
constexpr ModeLayout vga_640x480x16 {vm::vga_640x480x16,        vs::vga,      80,  one_bank,       no_bank,              planar_planes, M::planar,    {640, 480}, true};
constexpr ModeLayout vga_320x200x256{vm::vga_320x200x256,       vs::vga,      320, one_bank,       no_bank,              byte_pixels,   M::packed,    {320, 200}, true};
constexpr ModeLayout tseng_640x480  {vm::tseng_640x480x256,     vs::vga,      640, one_bank,       no_bank,              byte_pixels,   M::banked,    {640, 480}, true};
constexpr ModeLayout unchained      {vm::unchained_320x400x256, vs::vga,      80,  one_bank,       no_bank,              byte_pixels,   M::unchained, {320, 400}, false};
constexpr ModeLayout tseng_banked   {vm::tseng_banked_256,      vs::vga,      640, one_bank,       no_bank,              byte_pixels,   M::banked,    {640, 0},   false};
constexpr ModeLayout tseng_640x350  {vm::tseng_640x350x256,     vs::vga,      640, one_bank,       no_bank,              byte_pixels,   M::banked,    {640, 350}, false};
constexpr ModeLayout tseng_800x600  {vm::tseng_800x600x256,     vs::vga,      800, one_bank,       no_bank,              byte_pixels,   M::banked,    {800, 600}, false};
constexpr ModeLayout planar_800x600 {vm::planar_800x600x16,     vs::vga,      100, one_bank,       no_bank,              planar_planes, M::planar,    {800, 600}, false};
// clang-format on

constexpr std::array all{cga_320x200x4,  cga_640x200x2,  hercules,        ega_320x200x16, ega_640x200x16,
                         ega_640x350x16, vga_640x480x16, vga_320x200x256, tseng_640x480,  unchained,
                         tseng_banked,   tseng_640x350,  tseng_800x600,   planar_800x600};
}  // namespace mode_layout

// A row's line is as wide as its screen, and the rows of its screen fit the
// memory behind its segment.
constexpr bool fits_its_memory(const ModeLayout& layout) {
    int pixels_per_line_byte = bits_per_byte / layout.bits_per_pixel;
    size_t memory = plane_size;
    switch (layout.memory) {
        case PixelMemory::packed: break;
        case PixelMemory::planar: pixels_per_line_byte = bits_per_byte; break;
        case PixelMemory::unchained: pixels_per_line_byte = planar_planes; break;
        case PixelMemory::banked: memory = banked_memory_size; break;
    }
    if (layout.segment == video_segment::cga) memory = cga_memory_size;
    if (layout.segment == video_segment::hercules) memory = hercules_page_size;
    const int rows_per_bank = (layout.screen.height + layout.banks - 1) / layout.banks;
    const size_t last_byte = static_cast<size_t>(layout.bank_size) * (layout.banks - 1) +
                             static_cast<size_t>(layout.bytes_per_line) * rows_per_bank;
    return layout.bytes_per_line * pixels_per_line_byte == layout.screen.width && last_byte <= memory;
}

constexpr bool every_row_fits() {
    for (const ModeLayout& layout : mode_layout::all)
        if (!fits_its_memory(layout)) return false;
    return true;
}
static_assert(every_row_fits());

// The row of a mode, or none for a text mode or a mode no row describes.
constexpr const ModeLayout* find_mode_layout(int mode) {
    for (const ModeLayout& layout : mode_layout::all)
        if (layout.mode == mode) return &layout;
    return nullptr;
}

// The pixels a mode of this adapter shows; none for text or a mode the adapter lacks.
constexpr ScreenSize screen_size(int mode) {
    const ModeLayout* layout = find_mode_layout(mode);
    return layout && layout->set_by_adapter ? layout->screen : ScreenSize{};
}

}  // namespace platform
