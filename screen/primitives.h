// The small video and DOS operations the rest of the program calls by name.
// Each is one or two platform calls; only find_field holds logic of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/video.h"

namespace rastova {

constexpr int dac_table_size = 3 * platform::dac_registers;  // 768

// DAC registers 0..255 from / into a 768-byte table (BIOS 10h/12h, 10h/17h).
void set_dac_block(platform::VideoAdapter& video, const std::vector<uint8_t>& table);
void get_dac_block(platform::VideoAdapter& video, std::vector<uint8_t>& area);
// The 16 palette registers and the overscan (BIOS 10h/09h, 10h/02h); only the
// first 17 bytes of the block take part.
void get_palette_registers(platform::VideoAdapter& video, std::vector<uint8_t>& area);
void set_palette_registers(platform::VideoAdapter& video, const std::vector<uint8_t>& block);

// Copies count bytes of source, from source_offset, one at a time into memory
// at segment:offset. Direction 0 copies upward; non-zero copies downward, the
// offsets then naming the last byte of each range.
void move_bytes(const std::vector<uint8_t>& source, uint32_t source_offset,
                platform::VideoAdapter& video, uint16_t segment, uint16_t offset,
                uint32_t count, int direction);

// DOS 36h for the drive named by the first character ("@" the default
// drive); sectors per cluster is -1 for a drive that does not exist.
struct DiskFreeSpace {
    int16_t sectors_per_cluster = 0;
    int16_t free_clusters = 0;
    int16_t bytes_per_sector = 0;
};
DiskFreeSpace disk_free_space(const platform::DosFiles& files, std::string_view drive);

// -1 when the file (its name ends at a 0 byte) can be opened for reading, else 0.
int16_t file_exists(const platform::DosFiles& files, std::string_view name);

// Locates field number field_number (its low 8 bits) of text, the fields
// being separated by the first character of delimiter. start is 1-based.
void find_field(std::string_view text, std::string_view delimiter, int field_number,
                int16_t& start, int16_t& length);

// Writes the current drive's letter over the first character of drive.
void get_current_drive(const platform::DosFiles& files, std::string& drive);
// Makes the drive named by the first character current; a drive that does
// not exist changes nothing.
void select_drive(platform::DosFiles& files, std::string_view drive);

}  // namespace rastova
