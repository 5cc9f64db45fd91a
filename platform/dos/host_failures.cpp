#include "platform/dos/host_failures.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host/error.h"

namespace platform {

[[noreturn]] void fail(int number, std::string_view dos_name, std::string_view problem) {
    throw PlatformError(number, std::string(dos_name), std::string(problem));
}

[[noreturn]] void fail_errno(int number, std::string_view dos_name, int errno_value) {
    PlatformError error(number, std::string(dos_name), std::strerror(errno_value));
    error.host_errno = errno_value;
    throw error;
}

// The run-time error for a failed open, read or write.
int error_for_errno(int errno_value) {
    switch (errno_value) {
        case ENOENT: return dos_error::file_not_found;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG: return dos_error::path_not_found;
        case EEXIST: return dos_error::file_already_exists;
        case EXDEV: return dos_error::rename_across_disks;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return dos_error::disk_full;
        case EMFILE:
        case ENFILE: return dos_error::too_many_files;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return dos_error::device_unavailable;
        case EIO: return dos_error::device_io_error;
        case EBADF: return dos_error::bad_file_number;
        default: return dos_error::path_file_access_error;
    }
}

}  // namespace platform
