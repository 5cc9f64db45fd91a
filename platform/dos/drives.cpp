#include <sys/statvfs.h>

#include <algorithm>
#include <system_error>

#include "platform/dos/dos_names.h"
#include "platform/dos/files.h"
#include "platform/dos/letter_case.h"
#include "platform/host/code_page.h"
#include "platform/host/error.h"

namespace platform {

namespace {

constexpr uint32_t largest_cluster_count = 0xFFFF;
constexpr char current_drive_code = '@';

}  // namespace

FreeSpace free_space_for(uint64_t free_bytes) {
    uint64_t sectors = free_bytes / bytes_per_sector;
    uint16_t sectors_per_cluster = 1;
    while (sectors / sectors_per_cluster > largest_cluster_count && sectors_per_cluster < largest_sectors_per_cluster)
        sectors_per_cluster *= 2;
    uint64_t clusters = std::min<uint64_t>(sectors / sectors_per_cluster, largest_cluster_count);
    return {sectors_per_cluster, static_cast<uint16_t>(clusters), bytes_per_sector};
}

DosFiles DosFiles::host() {
    DosFiles files;
    files.drive_roots['C'] = "/";
    std::error_code ignored;
    const std::filesystem::path working_directory = std::filesystem::current_path(ignored);
    // A name with no DOS form is shown as near as code page 437 comes.
    const std::optional<std::string> dos = host_to_dos_directory(working_directory);
    files.current_directories['C'] = dos ? *dos : utf8_to_cp437(working_directory.relative_path().string());
    files.host_current_directories['C'] = working_directory.relative_path();
    files.current_drive = 'C';
    return files;
}

void DosFiles::add_drive(char letter, std::filesystem::path root) {
    drive_roots[upper_ascii(letter)] = std::move(root);
}

void DosFiles::set_current_directory(char letter, std::string dos_directory) {
    current_directories[upper_ascii(letter)] = std::move(dos_directory);
}

void DosFiles::script_free_space(char letter, FreeSpace space) { scripted_free_space[upper_ascii(letter)] = space; }

int DosFiles::drive_count() const { return static_cast<int>(drive_roots.size()); }

std::optional<std::filesystem::path> DosFiles::drive_root(char letter) const {
    const auto found = drive_roots.find(upper_ascii(letter));
    return found == drive_roots.end() ? std::nullopt : std::optional(found->second);
}

char DosFiles::get_current_drive() const { return current_drive; }

int DosFiles::select_drive(char letter) {
    letter = upper_ascii(letter);
    if (drive_exists(letter)) current_drive = letter;
    return drive_count();
}

bool DosFiles::drive_exists(char letter) const { return drive_roots.count(upper_ascii(letter)) != 0; }

std::string DosFiles::current_directory(char letter) const {
    if (letter == 0 || letter == current_drive_code) letter = current_drive;
    auto found = current_directories.find(upper_ascii(letter));
    return found == current_directories.end() ? std::string() : found->second;
}

std::optional<FreeSpace> DosFiles::disk_free_space(char letter) const {
    letter = (letter == 0 || letter == current_drive_code) ? current_drive : upper_ascii(letter);
    if (!drive_exists(letter)) return std::nullopt;
    if (auto scripted = scripted_free_space.find(letter); scripted != scripted_free_space.end())
        return scripted->second;
    // Ask about the drive's current directory: that is where output lands,
    // and on the host it may lie on another file system than the root.
    std::filesystem::path where;
    try {
        where = resolve(std::string(1, letter) + ":.");
    } catch (const PlatformError&) {
        where = drive_roots.at(letter);
    }
    struct statvfs info {};
    if (::statvfs(where.c_str(), &info) != 0) return free_space_for(0);
    return free_space_for(static_cast<uint64_t>(info.f_bavail) * info.f_frsize);
}

}  // namespace platform
