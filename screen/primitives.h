// The small video operations the rest of the program calls by name: DAC and
// palette blocks through the BIOS, and byte moves into video memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/video.h"

namespace rastova {

constexpr int dac_table_size = 3 * platform::dac_registers;  // 768

// DAC registers 0..255 from / into a 768-byte table (BIOS 10h/12h, 10h/17h).
void set_dac_block(platform::VideoAdapter& video, const std::vector<uint8_t>& table);
void get_dac_block(platform::VideoAdapter& video, std::vector<uint8_t>& area);
// The 16 palette registers and the overscan (BIOS 10h/09h, 10h/02h); only the
// first 17 bytes of the block take part.
void get_palette_registers(platform::VideoAdapter& video, std::vector<uint8_t>& area);
void set_palette_registers(platform::VideoAdapter& video, const std::vector<uint8_t>& block);

// Copies count bytes of source, from source_offset, into memory at
// segment:offset, as one byte at a time would. Direction 0 copies upward;
// non-zero copies downward, the offsets then naming the last byte of each
// range.
void move_bytes(const std::vector<uint8_t>& source, uint32_t source_offset, platform::VideoAdapter& video,
                uint16_t segment, uint16_t offset, uint32_t count, int direction);

}  // namespace rastova
