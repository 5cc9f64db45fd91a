// What stands at a host path, asked of the host without following a link
// unless said otherwise.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
constexpr mode_t nothing_there = 0;     // the mode of a name no entry has
constexpr const char* symbolic_link_problem = "is a symbolic link; left as it is";

// What lstat tells of the entry; nothing when there is none.
std::optional<mode_t> entry_mode(const std::filesystem::path& path);
bool entry_exists(const std::filesystem::path& path);
// Through links.
bool names_directory(const std::filesystem::path& path);
bool names_regular_file(const std::filesystem::path& path);

// What an entry that is no regular file is, in a user's words.
std::string_view kind_of(mode_t mode);
// The kind of what the path names, through links, when it is there and no
// regular file ("a named pipe (FIFO)", "a symbolic link to a character device").
std::optional<std::string> odd_kind_of(const std::filesystem::path& path);

int64_t modified_ns(const struct stat& info);

}  // namespace platform
