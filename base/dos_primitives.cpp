/*
 * Thin wrappers that put platform::DosFiles calls into the 16-bit results and in-place strings
 * used by callers, plus a search for one delimited field in a text. The free space query and the
 * drive selection both read their drive string through one helper, which gives a letter and falls
 * back to the current drive. No state is kept here between calls; the current drive lives in the
 * DosFiles object passed in.
 */
#include "base/dos_primitives.h"

#include <algorithm>

namespace rastova {

namespace {
constexpr uint8_t drive_number_mask = 0x1F;  // "A".."Z", "a".."z" give 1..26, "@" 0
constexpr int field_number_mask = 0xFF;

char drive_letter(const platform::DosFiles& files, std::string_view drive) {
    // The low five bits are the same for both cases: 'c' (0x63) and 'C' (0x43) each give 3, hence
    // 'C'.
    int number = drive.empty() ? 0 : (static_cast<uint8_t>(drive[0]) & drive_number_mask);
    return number == 0 ? files.get_current_drive() : static_cast<char>('A' + number - 1);
}
}  // namespace

DiskFreeSpace disk_free_space(const platform::DosFiles& files, std::string_view drive) {
    auto space = files.disk_free_space(drive_letter(files, drive));
    if (!space) return {-1, 0, 0};
    // Only 16 bits of each count are kept, so 40000 free clusters come back as -25536.
    return {static_cast<int16_t>(space->sectors_per_cluster), static_cast<int16_t>(space->free_clusters),
            static_cast<int16_t>(space->bytes_per_sector)};
}

int16_t file_exists(const platform::DosFiles& files, std::string_view name) {
    // Without a 0 byte, find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find('\0'));
    return files.file_exists(name) ? -1 : 0;
}

void find_field(std::string_view text, std::string_view delimiter, int field_number, int16_t& start, int16_t& length) {
    if (delimiter.empty()) {
        // start keeps the caller's value here; only length reports the empty delimiter.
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
            // Too few fields: start lands one past the text, so field 3 of "a,b" gives start 4,
            // length 0.
            start = static_cast<int16_t>(text.size() + 1);
            length = 0;
            return;
        }
        field_start = next + 1;
    }
    // npos is the largest size_t, so min turns a missing closing separator into the text's end:
    // field 2 of "ab,cd" gives start 4, length 2.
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
