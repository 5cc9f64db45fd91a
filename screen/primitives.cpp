/*
 * Moves DAC and palette blocks between byte vectors and the video adapter, and copies bytes into
 * video memory. The adapter's block calls get a bare pointer without a length, so a short table is
 * first padded with zeros and a short receiving area is grown to the full block.
 */
#include "screen/primitives.h"

#include <algorithm>

namespace rastova {

void set_dac_block(platform::VideoAdapter& video, const std::vector<uint8_t>& table) {
    std::vector<uint8_t> full(dac_table_size, 0);
    std::copy_n(table.begin(), std::min<size_t>(table.size(), full.size()), full.begin());
    video.set_dac_block(0, platform::dac_registers, full.data());
}

void get_dac_block(platform::VideoAdapter& video, std::vector<uint8_t>& area) {
    // Only grows: an area longer than the table keeps its length.
    area.resize(std::max<size_t>(area.size(), dac_table_size));
    video.get_dac_block(0, platform::dac_registers, area.data());
}

void get_palette_registers(platform::VideoAdapter& video, std::vector<uint8_t>& area) {
    area.resize(std::max<size_t>(area.size(), platform::palette_block_size));
    video.get_palette_block(area.data());
}

void set_palette_registers(platform::VideoAdapter& video, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> full(platform::palette_block_size, 0);
    std::copy_n(block.begin(), std::min<size_t>(block.size(), full.size()), full.begin());
    video.set_palette_block(full.data());
}

void move_bytes(const std::vector<uint8_t>& source, uint32_t source_offset, platform::VideoAdapter& video,
                uint16_t segment, uint16_t offset, uint32_t count, int direction) {
    // Forward from inside the source, the usual move, goes as one block.
    if (direction == 0 && source_offset <= source.size() && count <= source.size() - source_offset) {
        video.write_block(segment, offset, source.data() + source_offset, count);
        return;
    }
    // Byte by byte, an offset outside the source gives 0; going down past the start, the unsigned
    // offset wraps to a huge value and fails the same test. The target offset wraps within its 64
    // KB segment.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t from = direction == 0 ? source_offset + i : source_offset - i;
        auto to = static_cast<uint16_t>(direction == 0 ? offset + i : offset - i);
        video.write(segment, to, from < source.size() ? source[from] : 0);
    }
}

}  // namespace rastova
