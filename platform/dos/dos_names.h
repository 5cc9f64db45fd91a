// DOS names taken apart and compared: "\" and "/" both separate components,
// an optional "X:" names a drive, and letters compare in ASCII whatever
// their case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

bool same_ignoring_case(std::string_view a, std::string_view b);
// The name in lower case, as folders' entries are kept by.
std::string folded(std::string_view name);

std::vector<std::string> split_components(std::string_view text);
// True when the components start with the folders, letters in either case.
bool begins_with_folders(const std::vector<std::string>& components, const std::vector<std::string>& folders);

// A DOS name taken apart: the drive it names, whether it starts at the root,
// and its components.
struct DosName {
    char drive = 0;
    bool rooted = false;
    std::vector<std::string> components;
    bool names_a_directory = false;  // empty, or ends with a separator
};
DosName parse_dos_name(std::string_view text, char current_drive);

// The DOS form of a host folder; nothing when a name on the way has none.
std::optional<std::string> host_to_dos_directory(const std::filesystem::path& folder);

// DOS wildcard matching of a file name, case-insensitively, the name and the
// extension (after the last ".") each on its own: "*" takes the rest of its
// part, "?" one character or none at the end of its part.
bool wildcard_matches(std::string_view pattern, std::string_view name);

// A new file's host name in the case of model's (see
// DosFiles::name_new_files_after).
std::string cased_like(std::string_view name, std::string_view model);

}  // namespace platform
