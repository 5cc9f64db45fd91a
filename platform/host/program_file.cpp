#include "platform/host/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "platform/host/error.h"

namespace platform {

namespace {

constexpr const char* not_run = "; not run";
constexpr mode_t any_execute = S_IXUSR | S_IXGRP | S_IXOTH;
constexpr uid_t root_user = 0;

// What the open file is, when it may not be run.
std::optional<std::string> refusal(const struct stat& file) {
    if (S_ISLNK(file.st_mode)) return "is a symbolic link";
    if (S_ISDIR(file.st_mode)) return "is a folder, not a regular file";
    if (!S_ISREG(file.st_mode)) return "is not a regular file";
    if (file.st_uid != root_user && file.st_uid != ::geteuid())
        return "belongs to another user (uid " + std::to_string(file.st_uid) + ")";
    if (file.st_mode & S_IWOTH) return "is writable by others";
    if (file.st_mode & S_IWGRP) return "is writable by its group";
    if ((file.st_mode & any_execute) == 0) return "is not executable";
    return std::nullopt;
}

// The opened file's own path, which no later rename of its name changes.
std::filesystem::path path_of(int descriptor, const std::filesystem::path& opened_as) {
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return std::filesystem::absolute(opened_as);
    path.resize(static_cast<size_t>(length));
    return path;
}

[[noreturn]] void fail_open(int failure, std::string_view name) {
    switch (failure) {
        case ENOENT: throw PlatformError(dos_error::file_not_found, std::string(name), "file not found");
        case ENOTDIR: throw PlatformError(dos_error::path_not_found, std::string(name), "path not found");
        default:
            throw PlatformError(dos_error::path_file_access_error, std::string(name),
                                std::string("cannot be opened: ") + std::strerror(failure) + not_run);
    }
}

}  // namespace

ProgramFile::~ProgramFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ProgramFile open_program_file(const std::filesystem::path& path, std::string_view name) {
    // O_PATH opens nothing that could block or act (a FIFO, a device), and
    // with O_NOFOLLOW a link is opened as the link, to be told apart below.
    const int descriptor = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) fail_open(errno, name);
    ProgramFile program(descriptor, path_of(descriptor, path));  // closed again on a refusal
    struct stat file {};
    if (::fstat(descriptor, &file) != 0) fail_open(errno, name);
    if (const auto why = refusal(file))
        throw PlatformError(dos_error::path_file_access_error, std::string(name), *why + not_run);
    return program;
}

}  // namespace platform
