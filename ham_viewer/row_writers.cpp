#include "ham_viewer/row_writers.h"

#include <algorithm>

#include "ham_viewer/unchained_screen.h"

namespace rastova {

namespace {

using platform::VideoAdapter;
namespace mode = platform::video_mode;

constexpr int cga_bytes_per_line = 80;
constexpr uint16_t cga_odd_bank = 0x2000;
constexpr int cga_rows = platform::screen_size(mode::cga_320x200x4).height;
constexpr int cga4_columns = platform::screen_size(mode::cga_320x200x4).width;
constexpr int cga2_columns = platform::screen_size(mode::cga_640x200x2).width;
constexpr int cga4_bits = 2;
constexpr int cga2_bits = 1;
constexpr int linear_columns = platform::screen_size(mode::vga_320x200x256).width;
constexpr int linear_rows = platform::screen_size(mode::vga_320x200x256).height;
constexpr int planar_bytes_per_line = 80;
constexpr int narrow_planar_bytes_per_line = 40;  // mode 13
constexpr int wide_bytes_per_line = 100;          // 800 pixels a row
constexpr int pixels_per_planar_byte = 8;
constexpr int bank_shift = 16;
constexpr int bank_count_mask = 7;
constexpr int bank_read_write_factor = 9;  // the same bank in bits 0-2 (write) and 3-5 (read)
constexpr uint8_t bank_64k_segments = 0x40;
constexpr uint8_t leftmost_bit = 0x80;
constexpr uint8_t all_bits = 0xFF;
constexpr uint8_t write_mode_2 = 2;

constexpr int mode_unchained_256 = 20;
constexpr int mode_banked_variable = 22;
constexpr int mode_banked_640x350 = 45;
constexpr int mode_banked_800 = 48;
constexpr int mode_planar_800 = 41;

// Rows that the wide modes always write whole.
constexpr int row_of_320 = 320;
constexpr int row_of_640 = 640;
constexpr int row_of_800 = 800;

// CGA pixels of 2 or 1 bits, leftmost in the highest bits, in two banks of
// alternate lines; each pixel replaces its own field only.
void write_cga(VideoAdapter& video, const uint8_t* pixels, int count, int x, int y, int bits_per_pixel) {
    const int pixels_per_byte = 8 / bits_per_pixel;
    const int value_mask = (1 << bits_per_pixel) - 1;
    for (int i = 0; i < count; ++i, ++x) {
        auto offset =
            static_cast<uint16_t>(cga_odd_bank * (y % 2) + cga_bytes_per_line * (y / 2) + x / pixels_per_byte);
        int shift = bits_per_pixel * (pixels_per_byte - 1 - x % pixels_per_byte);
        auto field = static_cast<uint8_t>(value_mask << shift);
        uint8_t byte = video.read(platform::video_segment::cga, offset);
        byte = static_cast<uint8_t>((byte & ~field) | ((pixels[i] << shift) & field));
        video.write(platform::video_segment::cga, offset, byte);
    }
}

void write_linear(VideoAdapter& video, const uint8_t* pixels, int count, int x, int y) {
    video.write_block(platform::video_segment::vga, static_cast<uint16_t>(linear_columns * y + x), pixels,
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
        video.write_block(platform::video_segment::vga, offset, pixels, static_cast<size_t>(piece));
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
void write_planar(VideoAdapter& video, const RowLayout& layout, const uint8_t* pixels, int count, int x, int y) {
    namespace reg = platform::graphics_register;
    auto offset = static_cast<uint16_t>(layout.bytes_per_line * y + x / pixels_per_planar_byte);
    auto mask = static_cast<uint8_t>(leftmost_bit >> (x % pixels_per_planar_byte));
    set_graphics(video, reg::bit_mask, mask);
    set_graphics(video, reg::graphics_mode, write_mode_2);
    set_graphics(video, reg::data_rotate, 0);
    for (int i = 0; i < count; ++i) {
        video.read(platform::video_segment::vga, offset);
        video.write(platform::video_segment::vga, offset, pixels[i]);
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

void write_unchained(VideoAdapter& video, const RowLayout& layout, const uint8_t* pixels, int count, int x, int y) {
    for (int i = 0; i < count; ++i)
        put_pixel_unchained(video, platform::video_segment::vga, layout.bytes_per_line, x + i, y, pixels[i]);
}

// A screen of 8 x bytes_per_line columns, as many rows as the memory holds.
RowLayout planar_layout(int bytes_per_line, int row_length) {
    return {RowWriterKind::planar, bytes_per_line, row_length, bytes_per_line * pixels_per_planar_byte,
            static_cast<int>(platform::plane_size / bytes_per_line)};
}

RowLayout banked_layout(int bytes_per_line, int row_length) {
    int columns = bytes_per_line * pixels_per_planar_byte;
    return {RowWriterKind::banked, bytes_per_line, row_length, columns,
            static_cast<int>(platform::banked_memory_size / columns)};
}

}  // namespace

RowLayout row_layout(int16_t mode, int16_t width, bool interlaced) {
    RowLayout layout;
    switch (mode) {
        // The modes with the CGA 4-colour layout, the text modes among them.
        case 0:
        case 1:
        case 2:
        case mode::cga_320x200x4:
        case 5:
        case 10: layout = {RowWriterKind::cga4, cga_bytes_per_line, width, cga4_columns, cga_rows}; break;
        case mode::cga_640x200x2:
        case mode::hercules_720x348:
            layout = {RowWriterKind::cga2, cga_bytes_per_line, width, cga2_columns, cga_rows};
            break;
        case mode::vga_320x200x256:
            layout = {RowWriterKind::linear, linear_columns, width, linear_columns, linear_rows};
            break;
        case mode_banked_variable: layout = banked_layout(planar_bytes_per_line, width); break;
        case mode_banked_640x350:
        case mode::tseng_640x480x256: layout = banked_layout(planar_bytes_per_line, row_of_640); break;
        case mode_banked_800: layout = banked_layout(wide_bytes_per_line, row_of_800); break;
        case mode_unchained_256:
            layout = {RowWriterKind::unchained, unchained_bytes_per_row, width,
                      unchained_bytes_per_row * unchained_pixels_per_byte_step,
                      static_cast<int>(platform::plane_size / unchained_bytes_per_row)};
            break;
        case mode::ega_320x200x16: layout = planar_layout(narrow_planar_bytes_per_line, row_of_320); break;
        case mode::ega_640x350x16: layout = planar_layout(planar_bytes_per_line, row_of_640); break;
        case mode_planar_800: layout = planar_layout(wide_bytes_per_line, row_of_800); break;
        default: layout = planar_layout(planar_bytes_per_line, width); break;
    }
    if (interlaced) layout.row_length = width;
    return layout;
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
    switch (layout.kind) {
        case RowWriterKind::cga4: write_cga(video, pixels, count, x, y, cga4_bits); break;
        case RowWriterKind::cga2: write_cga(video, pixels, count, x, y, cga2_bits); break;
        case RowWriterKind::linear: write_linear(video, pixels, count, x, y); break;
        case RowWriterKind::banked: write_banked(video, writer, pixels, count, x, y); break;
        case RowWriterKind::planar: write_planar(video, layout, pixels, count, x, y); break;
        case RowWriterKind::unchained: write_unchained(video, layout, pixels, count, x, y); break;
    }
}

}  // namespace rastova
