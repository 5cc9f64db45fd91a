#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "platform/pc/video.h"

namespace {

using platform::VideoAdapter;
namespace vs = platform::video_segment;
namespace vm = platform::video_mode;

struct BlockCase {
    const char* name;
    int mode;
    uint16_t segment;
    uint16_t offset;
    std::function<void(VideoAdapter&)> set_up;
};

void set_map_mask(VideoAdapter& v, uint8_t mask) {
    v.out16(platform::video_port::sequencer_index, static_cast<uint16_t>(mask << 8 | 2));
}

// Block reads and writes must leave memory, latches and what they return
// exactly as the same bytes taken one at a time would.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BlockTransfer : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockTransfer, EqualsByteByByteAccess) {
    const BlockCase& c = GetParam();
    VideoAdapter by_byte, by_block;
    for (VideoAdapter* v : {&by_byte, &by_block}) {
        v->set_mode(c.mode);
        c.set_up(*v);
    }
    std::vector<uint8_t> bytes(700);
    std::iota(bytes.begin(), bytes.end(), 3);
    for (size_t i = 0; i < bytes.size(); ++i) by_byte.write(c.segment, static_cast<uint16_t>(c.offset + i), bytes[i]);
    by_block.write_block(c.segment, c.offset, bytes.data(), bytes.size());
    EXPECT_EQ(by_byte.planes, by_block.planes);
    EXPECT_EQ(by_byte.b000, by_block.b000);
    EXPECT_EQ(by_byte.banked, by_block.banked);

    std::vector<uint8_t> one_at_a_time(bytes.size()), as_block(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        one_at_a_time[i] = by_byte.read(c.segment, static_cast<uint16_t>(c.offset + i));
    by_block.read_block(c.segment, c.offset, as_block.data(), as_block.size());
    EXPECT_EQ(one_at_a_time, as_block);
    EXPECT_EQ(by_byte.latches, by_block.latches);
}

INSTANTIATE_TEST_SUITE_P(
    Memories, BlockTransfer,
    testing::Values(BlockCase{"chain4", vm::vga_320x200x256, vs::vga, 63800, [](VideoAdapter&) {}},
                    BlockCase{"chain4_unaligned", vm::vga_320x200x256, vs::vga, 1001, [](VideoAdapter&) {}},
                    BlockCase{"chain4_two_planes", vm::vga_320x200x256, vs::vga, 100,
                              [](VideoAdapter& v) { set_map_mask(v, 0x05); }},
                    BlockCase{"chain4_bit_mask", vm::vga_320x200x256, vs::vga, 0,
                              [](VideoAdapter& v) { v.out16(platform::video_port::graphics_index, 0x0F08); }},
                    BlockCase{"planar", vm::vga_640x480x16, vs::vga, 1000,
                              [](VideoAdapter& v) { set_map_mask(v, 0x06); }},
                    BlockCase{"planar_read_map_select", vm::ega_320x200x16, vs::vga, 7900,
                              [](VideoAdapter& v) {
                                  set_map_mask(v, 0x08);
                                  v.out16(platform::video_port::graphics_index, 0x0304);
                              }},
                    BlockCase{"planar_write_mode_2", vm::vga_640x480x16, vs::vga, 20,
                              [](VideoAdapter& v) { v.out16(platform::video_port::graphics_index, 0x0205); }},
                    BlockCase{"planar_wrapping", vm::ega_640x350x16, vs::vga, 0xFF00, [](VideoAdapter&) {}},
                    BlockCase{"cga", vm::cga_320x200x4, vs::cga, 0x1F00, [](VideoAdapter&) {}},
                    BlockCase{"hercules", vm::text_80x25, vs::hercules, 0x7F00, [](VideoAdapter&) {}},
                    BlockCase{"tseng_bank", vm::tseng_640x480x256, vs::vga, 0xFE00,
                              [](VideoAdapter& v) { v.out(platform::video_port::tseng_segment_select, 0x49); }}),
    [](const testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

}  // namespace
