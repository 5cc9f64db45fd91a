#include "screen/plane_transfer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#include "base/plane_buffers.h"
#include "platform/host/byte_lanes.h"
#include "screen/primitives.h"

namespace rastova {

namespace {

namespace vs = platform::video_segment;
namespace vp = platform::video_port;

constexpr uint8_t all_planes = 0x0F;
constexpr auto lower_half_offset = static_cast<uint16_t>(buffer_set::screen_640x480.bytes_per_plane);
constexpr int colour_map_stop_divisor = 8;

// The packed screens the bit transfers write: each row is one run of bytes
// in memory (rows interleaved over banks for CGA and Hercules), pixel x of a
// row in the bits_per_pixel bits of byte x * bits_per_pixel / 8, leftmost
// highest. A plane buffer's row is plane_row_bytes of the screen.
namespace ml = platform::mode_layout;
constexpr int max_line_bytes = ml::vga_320x200x256.bytes_per_line;
// Rows that lie one after another in memory go through one block read and write.
constexpr int rows_per_run = 8;

// A plane byte's eight pixels, leftmost first, as pixels of bits_per_pixel
// bits holding 1 where the bit is set: bits_per_pixel bytes in memory order.
// Times a bit value below 2^bits_per_pixel, no field carries into the next.
template <int bits_per_pixel>
constexpr std::array<uint64_t, 256> spread_pixels = [] {
    constexpr int pixels_per_byte = 8 / bits_per_pixel;
    std::array<uint64_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int k = 0; k < 8; ++k)
            if (byte & (0x80 >> k)) {
                const int shift = 8 - bits_per_pixel - (k % pixels_per_byte) * bits_per_pixel;
                table[byte] |= uint64_t{1} << (8 * (k / pixels_per_byte) + shift);
            }
    return table;
}();
static_assert(std::endian::native == std::endian::little);

// A plane as one run of rows sees it: its bytes from the run's first, the
// bits it adds to a pixel, and how many of the run's bytes it has.
struct RunPlane {
    const uint8_t* bytes;
    uint8_t bits;
    size_t available;
};

using platform::ByteLanes;
using platform::lane_count;
using platform::WordLanes;

// Plane bytes [first, first + count) of one plane ORed into the pixels at
// `line`, bits_per_pixel bytes of them for each plane byte. At one bit a
// pixel a plane byte is a screen byte, and its bit value can only be 1.
template <int bits_per_pixel>
void or_plane_bytes(uint8_t* line, const RunPlane& plane, size_t first, size_t count) {
    for (size_t b = first; b < first + count; ++b) {
        if constexpr (bits_per_pixel == 1) {
            line[b] |= plane.bytes[b];
        } else {
            uint64_t pixels = 0;
            uint8_t* at = line + b * bits_per_pixel;
            std::memcpy(&pixels, at, bits_per_pixel);
            pixels |= spread_pixels<bits_per_pixel>[plane.bytes[b]] * plane.bits;
            std::memcpy(at, &pixels, bits_per_pixel);
        }
    }
}

constexpr int pixels_per_vga_byte = 8;
using PixelLanes = std::array<ByteLanes, pixels_per_vga_byte>;  // lane c of [k]: pixel k of plane byte c

// Pixels of any bit values: each bit position of each plane byte tested.
PixelLanes pixels_by_tests(std::span<const RunPlane> planes, size_t b) {
    PixelLanes pixels{};
    for (const RunPlane& plane : planes) {
        const ByteLanes bytes = platform::load_lanes(plane.bytes + b);
        const ByteLanes bits = platform::splat_lanes(plane.bits);
        for (int k = 0; k < pixels_per_vga_byte; ++k) {
            const ByteLanes bit = platform::splat_lanes(static_cast<uint8_t>(0x80 >> k));
            pixels[k] |= reinterpret_cast<ByteLanes>((bytes & bit) == bit) & bits;
        }
    }
    return pixels;
}

// One round of turning a bit matrix over: the bits of `low` under
// mask << shift trade places with those of `high` under mask. The shift is
// by 16-bit lanes; the mask drops what crosses from the neighbouring byte.
void trade_bits(ByteLanes& low, ByteLanes& high, int shift, uint8_t mask) {
    const ByteLanes moved = reinterpret_cast<ByteLanes>(reinterpret_cast<WordLanes>(low) >> shift);
    const ByteLanes t = (moved ^ high) & platform::splat_lanes(mask);
    high ^= t;
    low ^= reinterpret_cast<ByteLanes>(reinterpret_cast<WordLanes>(t) << shift);
}

// Where each plane adds a bit of its own (planes[q] the plane of bit q, or
// none), a pixel's value is its planes' bits: bit j of plane q's byte is bit
// q of pixel 7 - j. The 8x8 bit matrix of each plane byte is turned over by
// trading its blocks of four, two and one bits.
PixelLanes pixels_by_turning(const std::array<const uint8_t*, pixels_per_vga_byte>& planes, size_t b) {
    PixelLanes rows;
    for (int q = 0; q < pixels_per_vga_byte; ++q)
        rows[q] = planes[q] ? platform::load_lanes(planes[q] + b) : ByteLanes{};
    for (int q = 0; q < 4; ++q) trade_bits(rows[q], rows[q + 4], 4, 0x0F);
    for (int q : {0, 1, 4, 5}) trade_bits(rows[q], rows[q + 2], 2, 0x33);
    for (int q : {0, 2, 4, 6}) trade_bits(rows[q], rows[q + 1], 1, 0x55);
    PixelLanes pixels;
    for (int k = 0; k < pixels_per_vga_byte; ++k) pixels[k] = rows[pixels_per_vga_byte - 1 - k];
    return pixels;
}

// The planes by the one bit each adds, when no two share a bit.
std::optional<std::array<const uint8_t*, pixels_per_vga_byte>> planes_by_bit(std::span<const RunPlane> planes) {
    std::array<const uint8_t*, pixels_per_vga_byte> by_bit{};
    for (const RunPlane& plane : planes) {
        if (!std::has_single_bit(plane.bits)) return std::nullopt;
        const uint8_t*& slot = by_bit[std::countr_zero(plane.bits)];
        if (slot) return std::nullopt;
        slot = plane.bytes;
    }
    return by_bit;
}

// Pixels gathered as lanes, ORed into memory: eight bytes for each plane byte.
void or_pixel_lanes(uint8_t* out, const PixelLanes& pixels) {
    ByteLanes pairs[pixels_per_vga_byte];
    for (int k = 0; k < pixels_per_vga_byte; k += 2) {
        pairs[k] = platform::low_bytes_zipped(pixels[k], pixels[k + 1]);
        pairs[k + 1] = platform::high_bytes_zipped(pixels[k], pixels[k + 1]);
    }
    // pairs[2j] holds pixels 2j, 2j + 1 of plane bytes 0..7, pairs[2j + 1] of bytes 8..15.
    for (int half = 0; half < 2; ++half) {
        const ByteLanes low0123 = platform::low_words_zipped(pairs[half], pairs[2 + half]);
        const ByteLanes high0123 = platform::high_words_zipped(pairs[half], pairs[2 + half]);
        const ByteLanes low4567 = platform::low_words_zipped(pairs[4 + half], pairs[6 + half]);
        const ByteLanes high4567 = platform::high_words_zipped(pairs[4 + half], pairs[6 + half]);
        const ByteLanes woven[4]{
            platform::low_quads_zipped(low0123, low4567), platform::high_quads_zipped(low0123, low4567),
            platform::low_quads_zipped(high0123, high4567), platform::high_quads_zipped(high0123, high4567)};
        for (const ByteLanes& lanes : woven) {
            platform::store_lanes(out, platform::load_lanes(out) | lanes);
            out += lane_count;
        }
    }
}

// The 256-colour case sixteen plane bytes at a time; returns how many
// plane bytes it took.
size_t or_plane_lanes(uint8_t* line, std::span<const RunPlane> planes, size_t count) {
    const auto by_bit = planes_by_bit(planes);
    size_t b = 0;
    for (; b + lane_count <= count; b += lane_count)
        or_pixel_lanes(line + b * pixels_per_vga_byte,
                       by_bit ? pixels_by_turning(*by_bit, b) : pixels_by_tests(planes, b));
    return b;
}

// What a bit transfer finds on the screen: pixels to be read, or the zeros
// of the mode set just made (video memory is then never read, so pages that
// no one has written are not brought in only to be written over).
enum class OldPixels { read, zero };

// Every pixel of the screen once per plane: where a plane's bit is set, the
// pixel takes its old value ORed with the plane's bit value. A run of rows is
// read once, takes every plane, and is written back once, which leaves
// memory as pixel-by-pixel reads and writes would.
template <const platform::ModeLayout& screen>
void transfer_bits(platform::VideoAdapter& video, std::span<const PlaneBits> planes,
                   OldPixels old_pixels = OldPixels::read) {
    constexpr int bits_per_pixel = screen.bits_per_pixel;
    constexpr int pixel_mask = (1 << bits_per_pixel) - 1;
    constexpr int buffer_row_length = platform::plane_row_bytes(screen);
    static_assert(screen.memory == platform::PixelMemory::packed && screen.bytes_per_line <= max_line_bytes);
    const int run_rows = screen.banks == 1 ? rows_per_run : 1;
    std::array<uint8_t, rows_per_run * max_line_bytes> line{};
    std::vector<RunPlane> whole, cut;
    for (int y = 0; y < screen.screen.height; y += run_rows) {
        const int rows = std::min(run_rows, screen.screen.height - y);
        const size_t run_start = static_cast<size_t>(y) * buffer_row_length;
        const size_t run_bytes = static_cast<size_t>(rows) * buffer_row_length;
        const size_t line_bytes = static_cast<size_t>(rows) * screen.bytes_per_line;
        const uint16_t offset = platform::row_offset(screen, y);
        if (old_pixels == OldPixels::read)
            video.read_block(screen.segment, offset, line.data(), line_bytes);
        else
            std::fill_n(line.begin(), line_bytes, 0);
        // A plane that adds no bits to this screen's pixels leaves them alone;
        // one that ends inside the run is taken as far as it goes.
        whole.clear();
        cut.clear();
        for (const PlaneBits& plane : planes) {
            const auto bits = static_cast<uint8_t>(plane.bit_value & pixel_mask);
            if (bits == 0 || plane.buffer.size() <= run_start) continue;
            const size_t available = std::min(plane.buffer.size() - run_start, run_bytes);
            (available == run_bytes ? whole : cut).push_back({plane.buffer.data() + run_start, bits, available});
        }
        size_t done = 0;
        if constexpr (bits_per_pixel == 8) done = or_plane_lanes(line.data(), whole, run_bytes);
        for (const RunPlane& plane : whole) or_plane_bytes<bits_per_pixel>(line.data(), plane, done, run_bytes - done);
        for (const RunPlane& plane : cut) or_plane_bytes<bits_per_pixel>(line.data(), plane, 0, plane.available);
        video.write_block(screen.segment, offset, line.data(), line_bytes);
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
    for (int p = 1; p <= platform::planar_planes; ++p) {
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

// The planes of a bit transfer: the first `count` buffers, plane i with bit_value(i).
std::vector<PlaneBits> first_planes(const RunState& state, std::vector<std::vector<uint8_t>>& buffers, int count) {
    std::vector<PlaneBits> planes;
    for (int i = 0; i < count; ++i) planes.push_back({plane_of(buffers, i + 1), state.bit_value[i]});
    return planes;
}

// Planes up to the one after which the colour map stops them.
int planes_for_256_colours(const RunState& state) {
    int count = 0;
    while (count < state.plane_count)
        if (colour_map_stops_after(state, count++)) break;
    return count;
}

constexpr uint8_t bios_mono_block_offset = 0x49;
constexpr std::array<uint8_t, 30> bios_mono_block = {
    0x07, 0x50, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,  // mode 7, 80 columns, regen 0x8000, page offset 0
    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // cursor positions
    0,    0,                                                                 // cursor shape, active page
    0xB4, 0x03, 0x0A, 0x00,                                                  // CRTC port 0x3B4, mode control, palette
};
constexpr uint8_t allow_graphics_page_0 = 0x01;
constexpr uint8_t screen_off = 0x00;
constexpr uint8_t graphics_screen_on_page_0 = 0x0A;
constexpr std::array<uint8_t, 8> hercules_crtc_values = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57};
constexpr uint8_t hercules_scan_line_register = 9;
constexpr uint8_t hercules_scan_lines = 0x03;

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
    // The page cleared a block at a time (REP STOSB), not byte by byte.
    const std::array<uint8_t, 0x1000> zeros{};
    for (uint32_t offset = 0; offset < platform::hercules_page_size; offset += static_cast<uint32_t>(zeros.size()))
        video.write_block(vs::hercules, static_cast<uint16_t>(offset), zeros.data(), zeros.size());
}

void transfer_plane_hercules(platform::VideoAdapter& video, std::span<const PlaneBits> planes) {
    transfer_bits<ml::hercules>(video, planes);
}
void transfer_plane_cga4(platform::VideoAdapter& video, std::span<const PlaneBits> planes) {
    transfer_bits<ml::cga_320x200x4>(video, planes);
}
void transfer_plane_cga2(platform::VideoAdapter& video, std::span<const PlaneBits> planes) {
    transfer_bits<ml::cga_640x200x2>(video, planes);
}
void transfer_plane_vga256(platform::VideoAdapter& video, std::span<const PlaneBits> planes) {
    transfer_bits<ml::vga_320x200x256>(video, planes);
}

void transfer_planes(RunState& state, platform::VideoAdapter& video, ScreenTransfer transfer) {
    auto& planes = state.plane_buffers.planes;
    constexpr auto cleared = OldPixels::zero;
    switch (transfer) {
        case ScreenTransfer::hercules:
            transfer_bits<ml::hercules>(video, first_planes(state, planes, state.plane_count), cleared);
            break;
        case ScreenTransfer::cga_2_colour:
            transfer_bits<ml::cga_640x200x2>(video, first_planes(state, planes, 1), cleared);
            break;
        case ScreenTransfer::cga_4_colour:
            transfer_bits<ml::cga_320x200x4>(video, first_planes(state, planes, 2), cleared);
            break;
        case ScreenTransfer::colours_256:
            transfer_bits<ml::vga_320x200x256>(video, first_planes(state, planes, planes_for_256_colours(state)),
                                               cleared);
            break;
        case ScreenTransfer::planar_320x200:
        case ScreenTransfer::planar_640x200: transfer_planar(state, video, state.plane_count); break;
        case ScreenTransfer::planar_640x350: transfer_planar(state, video, platform::planar_planes); break;
        case ScreenTransfer::planar_640x480: transfer_planar_halves(state, video); break;
    }
}

}  // namespace rastova
