#include <cerrno>

#include "platform/host/error.h"

namespace platform {

std::string host_advice(int number, int host_errno) {
    switch (host_errno) {
        case EACCES:
        case EPERM:
            return "the host refused access: check the permissions of the file and its folder, or give -o DIR to "
                   "write the GIF into a folder you may write";
        case EROFS: return "the folder cannot be written (a CD or a mounted archive?): give -o DIR for the GIF";
        case ENOSPC:
        case EDQUOT: return "the disk is full: free some space, or give -o DIR to write the GIF on another disk";
        case EFBIG:
            return "a limit on the size of files stops it: raise it (ulimit -f), or give -o DIR on a disk without it";
        case EIO:
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return "the device failed: check that it is there and mounted";
        default: break;
    }
    if (number == dos_error::path_not_found) return "a folder on the way does not exist: check the name";
    return {};
}

std::string advised_reason(const PlatformError& error) {
    const std::string advice = host_advice(error.number, error.host_errno);
    return advice.empty() ? error.reason : error.reason + "; " + advice;
}

}  // namespace platform
