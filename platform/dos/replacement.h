// A new version of a host file, written beside it and put in its place
// whole: as a file with no name (O_TMPFILE) where the file system allows
// it, which nothing can leave behind, else under a short hidden temporary
// name (so every name that fits the file system can be written) that a
// signal ending the program removes. Only a regular file or a new name is
// replaced: anything else, a symbolic link to a file included, is refused
// with 75 and left as it is, also when it took the name while the new
// version was written. The permissions of a replaced file pass to the new
// one (never a set-user, set-group or sticky bit); a new one gets 0666
// less the umask.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

struct HostReplacement {
    std::filesystem::path temporary;  // empty while the file has no name
    std::filesystem::path target;
    int descriptor = -1;  // of the temporary file, open for writing
};
// Messages begin with the name given, unless it is empty.
HostReplacement begin_replacement(const std::filesystem::path& path, std::string_view name);
// Closes the temporary file and puts it in place; on failure it goes.
void finish_replacement(const HostReplacement& replacement, std::string_view name);
// Closes the temporary file and removes it.
void abandon_replacement(const HostReplacement& replacement);

}  // namespace platform
