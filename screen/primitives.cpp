#include "screen/primitives.h"

#include <algorithm>

namespace rastova {

namespace {
constexpr uint8_t drive_number_mask = 0x1F;  // "A".."Z", "a".."z" give 1..26, "@" 0
constexpr int field_number_mask = 0xFF;

char drive_letter(const platform::DosFiles& files, std::string_view drive) {
    int number = drive.empty() ? 0 : (static_cast<uint8_t>(drive[0]) & drive_number_mask);
    return number == 0 ? files.get_current_drive() : static_cast<char>('A' + number - 1);
}
}  // namespace

void set_dac_block(platform::VideoAdapter& video, const std::vector<uint8_t>& table) {
    std::vector<uint8_t> full(dac_table_size, 0);
    std::copy_n(table.begin(), std::min<size_t>(table.size(), full.size()), full.begin());
    video.set_dac_block(0, platform::dac_registers, full.data());
}

void get_dac_block(platform::VideoAdapter& video, std::vector<uint8_t>& area) {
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

void move_bytes(const std::vector<uint8_t>& source, uint32_t source_offset,
                platform::VideoAdapter& video, uint16_t segment, uint16_t offset,
                uint32_t count, int direction) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t from = direction == 0 ? source_offset + i : source_offset - i;
        auto to = static_cast<uint16_t>(direction == 0 ? offset + i : offset - i);
        video.write(segment, to, from < source.size() ? source[from] : 0);
    }
}

DiskFreeSpace disk_free_space(const platform::DosFiles& files, std::string_view drive) {
    auto space = files.disk_free_space(drive_letter(files, drive));
    if (!space) return {-1, 0, 0};
    return {static_cast<int16_t>(space->sectors_per_cluster),
            static_cast<int16_t>(space->free_clusters),
            static_cast<int16_t>(space->bytes_per_sector)};
}

int16_t file_exists(const platform::DosFiles& files, std::string_view name) {
    name = name.substr(0, name.find('\0'));
    return files.file_exists(name) ? -1 : 0;
}

void find_field(std::string_view text, std::string_view delimiter, int field_number,
                int16_t& start, int16_t& length) {
    if (delimiter.empty()) {
        length = -1;
        return;
    }
    const char separator = delimiter[0];
    // Fields are counted in 8 bits, so field 0 is field 256.
    int wanted = field_number & field_number_mask;
    if (wanted == 0) wanted = field_number_mask + 1;
    size_t field_start = 0;
    for (int field = 1; field < wanted; ++field) {
        size_t next = text.find(separator, field_start);
        if (next == std::string_view::npos) {
            start = static_cast<int16_t>(text.size() + 1);
            length = 0;
            return;
        }
        field_start = next + 1;
    }
    size_t field_end = std::min(text.find(separator, field_start), text.size());
    start = static_cast<int16_t>(field_start + 1);
    length = static_cast<int16_t>(field_end - field_start);
}

void get_current_drive(const platform::DosFiles& files, std::string& drive) {
    if (drive.empty()) drive.resize(1);
    drive[0] = files.get_current_drive();
}

void select_drive(platform::DosFiles& files, std::string_view drive) {
    if (drive.empty()) return;
    files.select_drive(drive_letter(files, drive));
}

}  // namespace rastova
