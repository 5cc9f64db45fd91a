#include "platform/dos/replacement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/files.h"
#include "platform/dos/host_entries.h"
#include "platform/dos/host_failures.h"
#include "platform/host/error.h"
#include "platform/host/signals.h"

namespace platform {

namespace {

using Path = std::filesystem::path;

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Temporary files being written under a name, for the signal handler to
// remove. Changed only with the signals blocked, so that the handler never
// meets it half changed; never destroyed, so that a late signal still finds it.
std::vector<std::string>& temporaries_in_progress() {
    static auto* const paths = new std::vector<std::string>;
    return *paths;
}

void remove_temporaries_in_progress() {
    for (const std::string& path : temporaries_in_progress()) ::unlink(path.c_str());
}

void forget_temporary(const Path& temporary) {
    auto& paths = temporaries_in_progress();
    std::erase(paths, temporary.string());
}

// Every name that fits the file system gets a temporary name that fits as
// well: a fixed length, hidden, in the same folder (the rename that puts it
// in place never crosses file systems); mkostemp fills in the Xs.
constexpr const char* temporary_pattern = ".partial-XXXXXX";

// The mode bits a new version takes from the older one: its permissions,
// never a set-user, set-group or sticky bit.
constexpr mode_t permission_bits = 0777;

// Only a regular file is replaced: a link (to anything), device, pipe,
// socket or folder in its place is refused and left as it is.
std::optional<std::string> replacement_refusal(mode_t mode) {
    if (S_ISLNK(mode)) return std::string(symbolic_link_problem);
    if (S_ISREG(mode)) return std::nullopt;
    return "is " + std::string(kind_of(mode)) + ", not a regular file; left as it is";
}

// The refusal for what stands at the path now, if anything does.
std::optional<std::string> refusal_at(const Path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? replacement_refusal(info.st_mode) : std::nullopt;
}

Path folder_of(const Path& path) { return path.has_parent_path() ? path.parent_path() : Path("."); }

// A file made with O_TMPFILE has no name until it is linked in, so neither a
// kill -9 nor a failed write can leave it behind. It is linked in through
// /proc, which needs no privilege, so it is used only where /proc is there.
constexpr const char* own_descriptors = "/proc/self/fd/";

bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

int open_unnamed(const Path& folder, mode_t mode) {
    if (::access(own_descriptors, X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

int link_unnamed(int descriptor, const Path& name) {
    const std::string self = own_descriptors + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A hidden name in the folder, of the temporary names' pattern.
std::string hidden_name(const Path& folder) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = (folder / temporary_pattern).string();
    const size_t random_letters =
        std::string_view(temporary_pattern).size() - std::string_view(temporary_pattern).find('X');
    std::array<uint8_t, 16> noise{};
    if (::getrandom(noise.data(), random_letters, 0) != static_cast<ssize_t>(random_letters)) return {};
    for (size_t i = 0; i < random_letters; ++i)
        name[name.size() - random_letters + i] = letters[noise[i] % letters.size()];
    return name;
}

// Puts an unnamed file at the target: linked straight in when the name is
// free, else linked under a hidden name and renamed over the older file.
// The signals are blocked meanwhile, so the hidden name never outlives a
// catchable one.
int put_unnamed_in_place(int descriptor, const Path& target) {
    int failure = link_unnamed(descriptor, target);
    for (int attempt = 0; failure == EEXIST && attempt < 100; ++attempt) {
        const std::string hidden = hidden_name(folder_of(target));
        if (hidden.empty()) return errno;
        failure = link_unnamed(descriptor, hidden);
        if (failure == 0 && ::rename(hidden.c_str(), target.c_str()) != 0) {
            failure = errno;
            ::unlink(hidden.c_str());
        }
    }
    return failure;
}

}  // namespace

HostReplacement begin_replacement(const Path& path, std::string_view name) {
    struct stat old {};
    const bool present = ::lstat(path.c_str(), &old) == 0;
    if (present)
        if (const auto refusal = replacement_refusal(old.st_mode))
            fail(dos_error::path_file_access_error, name, *refusal);
    const mode_t mode = present ? old.st_mode & permission_bits : new_file_mode & ~current_umask();
    HostReplacement replacement{{}, path, -1};
    const Path folder = folder_of(path);
    add_signal_cleanup(remove_temporaries_in_progress);
    const SignalBlock block;
    replacement.descriptor = open_unnamed(folder, mode);
    if (replacement.descriptor < 0) {
        if (!unnamed_files_unsupported(errno)) fail_errno(error_for_errno(errno), name, errno);
        std::string temporary = (folder / temporary_pattern).string();
        replacement.descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (replacement.descriptor < 0) fail_errno(error_for_errno(errno), name, errno);
        temporaries_in_progress().push_back(temporary);
        replacement.temporary = temporary;
    }
    ::fchmod(replacement.descriptor, mode);
    return replacement;
}

void finish_replacement(const HostReplacement& replacement, std::string_view name) {
    const SignalBlock block;
    // What took the file's place while it was written is no more replaced
    // than what stood there at first.
    const std::optional<std::string> refusal = refusal_at(replacement.target);
    int failure = 0;
    if (replacement.temporary.empty()) {
        if (!refusal) failure = put_unnamed_in_place(replacement.descriptor, replacement.target);
        ::close(replacement.descriptor);
    } else {
        failure = ::close(replacement.descriptor) == 0 ? 0 : errno;
        if (failure == 0 && !refusal && ::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0)
            failure = errno;
        if (failure != 0 || refusal) ::unlink(replacement.temporary.c_str());
        forget_temporary(replacement.temporary);
    }
    if (refusal) fail(dos_error::path_file_access_error, name, *refusal);
    if (failure != 0) fail_errno(error_for_errno(failure), name, failure);
}

void abandon_replacement(const HostReplacement& replacement) {
    const SignalBlock block;
    ::close(replacement.descriptor);
    if (replacement.temporary.empty()) return;
    ::unlink(replacement.temporary.c_str());
    forget_temporary(replacement.temporary);
}

FileHandle DosFiles::create_replacement(std::string_view dos_name) {
    if (parse_dos_name(dos_name, current_drive).names_a_directory)
        fail(dos_error::file_not_found, dos_name, "no file name");
    const HostEntry entry = entry_to_create(dos_name);
    // Refused where writing over it would be refused; a link is refused
    // below, without being opened.
    if (S_ISREG(entry.mode ? *entry.mode : entry_mode(entry.path).value_or(nothing_there)))
        ::close(open_host_file(dos_name, O_WRONLY));
    const HostReplacement replacement = begin_replacement(entry.path, dos_name);
    if (!replacement.temporary.empty()) listings.note_entry(replacement.temporary, true);
    return handles.adopt(replacement, dos_name);
}

void DosFiles::commit_replacement(FileHandle handle) {
    const std::optional<HostReplacement> replacement = handles.take_replacement(handle);
    if (!replacement)
        throw PlatformError(dos_error::bad_file_number, "file handle " + std::to_string(handle) + " replaces nothing");
    try {
        finish_replacement(*replacement, replacement->target.string());
    } catch (const PlatformError&) {
        if (!replacement->temporary.empty())
            listings.note_entry(replacement->temporary, false);  // gone, the target as it was
        throw;
    }
    if (replacement->temporary.empty())
        listings.note_entry(replacement->target, true);
    else
        listings.note_move(replacement->temporary, replacement->target);
}

}  // namespace platform
