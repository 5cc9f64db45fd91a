// The bit transfers against the pixel walk they stand for: every pixel of
// the screen once per plane, read, ORed with the plane's bit value where its
// bit is set, and written back, one byte of video memory at a time.
#include <gtest/gtest.h>

#include <random>

#include "screen/plane_transfer.h"
#include "support/case_names.h"

namespace {

namespace vs = platform::video_segment;
namespace vm = platform::video_mode;
using Bytes = std::vector<uint8_t>;

struct PixelScreen {
    uint16_t segment;
    int width, height, row_length, bits_per_pixel, banks, line_bytes;
};

// The Part's table of pixel addresses, taken literally.
void walk_pixels(platform::VideoAdapter& video, const PixelScreen& s, const Bytes& plane, int16_t bit_value) {
    const int pixels_per_byte = 8 / s.bits_per_pixel;
    const int mask = (1 << s.bits_per_pixel) - 1;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const size_t at = static_cast<size_t>(y) * s.row_length + x / 8;
            if (at >= plane.size() || !((plane[at] >> (7 - x % 8)) & 1)) continue;
            const auto offset =
                static_cast<uint16_t>(0x2000 * (y % s.banks) + s.line_bytes * (y / s.banks) + x / pixels_per_byte);
            const int shift = s.bits_per_pixel * (pixels_per_byte - 1 - x % pixels_per_byte);
            const uint8_t old = video.read(s.segment, offset);
            video.write(s.segment, offset, static_cast<uint8_t>(old | (bit_value & mask) << shift));
        }
}

struct TransferCase {
    const char* name;
    int mode;
    PixelScreen screen;
    void (*transfer)(platform::VideoAdapter&, std::span<const rastova::PlaneBits>);
    std::vector<int16_t> bit_values;  // one per plane; a value may have bits the pixel lacks
    size_t buffer_size;               // a short buffer leaves the rows past its end alone
};

std::string case_name(const TransferCase& c) { return c.name; }
void PrintTo(const TransferCase& c, std::ostream* os) { *os << case_name(c); }

class BitTransfer : public testing::TestWithParam<TransferCase> {};

TEST_P(BitTransfer, LeavesMemoryAsThePixelWalkDoes) {
    const TransferCase& c = GetParam();
    std::mt19937 random(5);
    std::vector<Bytes> buffers(c.bit_values.size(), Bytes(c.buffer_size));
    for (auto& buffer : buffers)
        for (auto& byte : buffer) {
            const auto first = random();
            byte = static_cast<uint8_t>(first & random());  // sparse and dense bytes
        }
    platform::VideoAdapter walked, moved;
    for (platform::VideoAdapter* video : {&walked, &moved}) {
        video->set_mode(c.mode);
        // Bits already set stay set.
        std::fill(video->b000.begin(), video->b000.end(), 0x24);
        for (auto& plane : video->planes) std::fill(plane.begin(), plane.end(), 0x24);
    }
    std::vector<rastova::PlaneBits> planes;
    for (size_t p = 0; p < buffers.size(); ++p) {
        planes.push_back({buffers[p], c.bit_values[p]});
        walk_pixels(walked, c.screen, buffers[p], c.bit_values[p]);
    }
    c.transfer(moved, planes);
    EXPECT_EQ(walked.planes, moved.planes);
    EXPECT_EQ(walked.b000, moved.b000);  // the latches are the next read's to load
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BitTransfer,
    // clang-format off
    testing::Values(
        TransferCase{"vga256_eight_planes", vm::vga_320x200x256, {vs::vga, 320, 200, 40, 8, 1, 320},
                     rastova::transfer_plane_vga256, {1, 2, 4, 8, 16, 32, 64, 128}, 8000},
        TransferCase{"vga256_short_buffer", vm::vga_320x200x256, {vs::vga, 320, 200, 40, 8, 1, 320},
                     rastova::transfer_plane_vga256, {1, 2, 4}, 4010},
        TransferCase{"vga256_odd_bit_values", vm::vga_320x200x256, {vs::vga, 320, 200, 40, 8, 1, 320},
                     rastova::transfer_plane_vga256, {3, 0x50, 0x101, 0, 0x80, 7}, 8000},
        TransferCase{"cga4", vm::cga_320x200x4, {vs::cga, 320, 200, 40, 2, 2, 80}, rastova::transfer_plane_cga4,
                     {1, 2}, 8000},
        TransferCase{"cga4_odd_bit_values", vm::cga_320x200x4, {vs::cga, 320, 200, 40, 2, 2, 80},
                     rastova::transfer_plane_cga4, {3, 6}, 7990},
        TransferCase{"cga2", vm::cga_640x200x2, {vs::cga, 640, 200, 80, 1, 2, 80}, rastova::transfer_plane_cga2,
                     {1}, 15995},
        TransferCase{"hercules", vm::text_80x25, {vs::hercules, 720, 348, 90, 1, 4, 90},
                     rastova::transfer_plane_hercules, {1, 2}, 31320}),
    [](const testing::TestParamInfo<TransferCase>& info) { return info.param.name; });

}  // namespace
   // clang-format on
