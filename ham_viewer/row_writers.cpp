#include "ham_viewer/row_writers.h"

#include <algorithm>

#include "ham_viewer/unchained_screen.h"

namespace rastova {

namespace {

using platform::ModeLayout;
using platform::VideoAdapter;
namespace mode = platform::video_mode;
namespace ml = platform::mode_layout;

constexpr int bank_shift = 16;
constexpr int bank_count_mask = 7;
constexpr int bank_read_write_factor = 9;  // the same bank in bits 0-2 (write) and 3-5 (read)
constexpr uint8_t bank_64k_segments = 0x40;
constexpr uint8_t leftmost_bit = 0x80;
constexpr uint8_t all_bits = 0xFF;
constexpr uint8_t write_mode_2 = 2;

// Modes whose rows are always written as wide as the screen.
constexpr int16_t whole_row_modes[] = {mode::ega_320x200x16,    mode::ega_640x350x16,    mode::planar_800x600x16,
                                       mode::tseng_640x350x256, mode::tseng_640x480x256, mode::tseng_800x600x256};

// CGA pixels of 2 or 1 bits, leftmost in the highest bits, in two banks of
// alternate lines; each pixel replaces its own field only.
void write_cga(VideoAdapter& video, const ModeLayout& screen, const uint8_t* pixels, int count, int x, int y) {
    const int bits_per_pixel = screen.bits_per_pixel;
    const int pixels_per_byte = platform::bits_per_byte / bits_per_pixel;
    const int value_mask = (1 << bits_per_pixel) - 1;
    const uint16_t line = platform::row_offset(screen, y);
    for (int i = 0; i < count; ++i, ++x) {
        auto offset = static_cast<uint16_t>(line + x / pixels_per_byte);
        int shift = bits_per_pixel * (pixels_per_byte - 1 - x % pixels_per_byte);
        auto field = static_cast<uint8_t>(value_mask << shift);
        uint8_t byte = video.read(screen.segment, offset);
        byte = static_cast<uint8_t>((byte & ~field) | ((pixels[i] << shift) & field));
        video.write(screen.segment, offset, byte);
    }
}

void write_linear(VideoAdapter& video, const ModeLayout& screen, const uint8_t* pixels, int count, int x, int y) {
    video.write_block(screen.segment, static_cast<uint16_t>(platform::row_offset(screen, y) + x), pixels,
                      static_cast<size_t>(count));
}

// The bank follows the address, so rows may come in any order; a row is
// written in one piece per bank it touches.
void write_banked(VideoAdapter& video, RowWriter& writer, const uint8_t* pixels, int count, int x, int y) {
    uint32_t address = static_cast<uint32_t>(writer.layout.screen_columns) * y + x;
    while (count > 0) {
        int bank = static_cast<int>(address >> bank_shift);
        if (bank != writer.bank) {
            writer.bank = bank;
            video.out(platform::video_port::tseng_segment_select,
                      static_cast<uint8_t>((bank & bank_count_mask) * bank_read_write_factor + bank_64k_segments));
        }
        auto offset = static_cast<uint16_t>(address);
        int piece = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(count), platform::plane_size - offset));
        video.write_block(writer.layout.screen->segment, offset, pixels, static_cast<size_t>(piece));
        pixels += piece;
        count -= piece;
        address += static_cast<uint32_t>(piece);
    }
}

void set_graphics(VideoAdapter& video, int index, uint8_t value) {
    video.out16(platform::video_port::graphics_index, static_cast<uint16_t>(index | value << 8));
}

// Write mode 2: each pixel value goes to all four planes through the bit mask
// of its column; the read before it loads the latches that keep the other bits.
void write_planar(VideoAdapter& video, const ModeLayout& screen, const uint8_t* pixels, int count, int x, int y) {
    namespace reg = platform::graphics_register;
    auto offset = static_cast<uint16_t>(platform::row_offset(screen, y) + x / platform::bits_per_byte);
    auto mask = static_cast<uint8_t>(leftmost_bit >> (x % platform::bits_per_byte));
    set_graphics(video, reg::bit_mask, mask);
    set_graphics(video, reg::graphics_mode, write_mode_2);
    set_graphics(video, reg::data_rotate, 0);
    for (int i = 0; i < count; ++i) {
        video.read(screen.segment, offset);
        video.write(screen.segment, offset, pixels[i]);
        mask = static_cast<uint8_t>(mask >> 1);
        if (mask == 0) {
            mask = leftmost_bit;
            ++offset;
        }
        set_graphics(video, reg::bit_mask, mask);
    }
    set_graphics(video, reg::bit_mask, all_bits);
    set_graphics(video, reg::graphics_mode, 0);
    set_graphics(video, reg::data_rotate, 0);
}

void write_unchained(VideoAdapter& video, const ModeLayout& screen, const uint8_t* pixels, int count, int x, int y) {
    for (int i = 0; i < count; ++i)
        put_pixel_unchained(video, screen.segment, screen.bytes_per_line, x + i, y, pixels[i]);
}

// The screen the rows of a mode go to: the CGA text, grey and PCjr modes
// as CGA 4 colours, mode 9 as CGA 2 colours, a mode without a row as the
// planar screen of 80 bytes a line.
const ModeLayout& screen_for_rows(int16_t mode) {
    switch (mode) {
        case mode::text_40x25_grey:
        case mode::text_40x25:
        case mode::text_80x25_grey:
        case mode::cga_320x200x4_grey:
        case mode::pcjr_640x200x4: return ml::cga_320x200x4;
        case mode::hercules_720x348: return ml::cga_640x200x2;
        default: break;
    }
    const ModeLayout* own = platform::find_mode_layout(mode);
    return own ? *own : ml::vga_640x480x16;
}

// The rows a screen takes: the packed screens their own, those in the VGA
// window as many as its memory holds.
int rows_in_memory(const ModeLayout& screen) {
    switch (screen.memory) {
        case platform::PixelMemory::packed: return screen.screen.height;
        case platform::PixelMemory::banked:
            return static_cast<int>(platform::banked_memory_size / screen.bytes_per_line);
        case platform::PixelMemory::planar:
        case platform::PixelMemory::unchained: break;
    }
    return static_cast<int>(platform::plane_size / screen.bytes_per_line);
}

}  // namespace

RowLayout row_layout(int16_t mode, int16_t width, bool interlaced) {
    const ModeLayout& screen = screen_for_rows(mode);
    const bool whole_rows = std::ranges::find(whole_row_modes, mode) != std::end(whole_row_modes);
    return {&screen, whole_rows && !interlaced ? screen.screen.width : width, screen.screen.width,
            rows_in_memory(screen)};
}

void write_row(VideoAdapter& video, RowWriter& writer, const uint8_t* pixels, int count, int left, int y) {
    const RowLayout& layout = writer.layout;
    if (y < 0 || y >= layout.screen_rows) return;
    int first = std::max(0, -left);
    int last = std::min(count, layout.screen_columns - left);
    if (first >= last) return;
    pixels += first;
    count = last - first;
    int x = left + first;
    const ModeLayout& screen = *layout.screen;
    switch (screen.memory) {
        case platform::PixelMemory::packed:
            if (screen.bits_per_pixel == platform::bits_per_byte)
                write_linear(video, screen, pixels, count, x, y);
            else
                write_cga(video, screen, pixels, count, x, y);
            break;
        case platform::PixelMemory::banked: write_banked(video, writer, pixels, count, x, y); break;
        case platform::PixelMemory::planar: write_planar(video, screen, pixels, count, x, y); break;
        case platform::PixelMemory::unchained: write_unchained(video, screen, pixels, count, x, y); break;
    }
}

}  // namespace rastova
