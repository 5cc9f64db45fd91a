// A program file held open for running. It is found by its name, but what
// runs is the file that was opened and checked: a file put in that name's
// place afterwards (or a link planted there before) is never run.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

namespace platform {

class ProgramFile {
public:
    ProgramFile() = default;
    ProgramFile(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
    ~ProgramFile();
    ProgramFile(ProgramFile&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}
    ProgramFile& operator=(ProgramFile&& other) noexcept;
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    // An O_PATH descriptor, close-on-exec: no other child inherits it.
    int descriptor() const { return descriptor_; }
    // Where the opened file is, as the kernel names it; the child's argv[0].
    const std::filesystem::path& path() const { return path_; }

private:
    int descriptor_ = -1;
    std::filesystem::path path_;
};

// Opens the file at path without following a link in its last component and
// checks what was opened: a regular file, executable, owned by root or the
// effective user, and writable by neither its group nor others (any of them
// could otherwise put their own code in it). Throws PlatformError, named
// name, with 53 when there is no such file, 76 when a folder on the way is
// missing, and 75 with the reason ("is writable by others; not run") when
// it is there but may not be run.
ProgramFile open_program_file(const std::filesystem::path& path, std::string_view name);

}  // namespace platform
