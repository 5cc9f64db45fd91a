// The small DOS operations the rest of the program calls by name: free disk
// space, file existence, drives, and the field finder the command line uses.
// Each is one or two platform calls; only find_field holds logic of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/files.h"

namespace rastova {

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
void find_field(std::string_view text, std::string_view delimiter, int field_number, int16_t& start, int16_t& length);

// Writes the current drive's letter over the first character of drive.
void get_current_drive(const platform::DosFiles& files, std::string& drive);
// Makes the drive named by the first character current; a drive that does
// not exist changes nothing.
void select_drive(platform::DosFiles& files, std::string_view drive);

}  // namespace rastova
