#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/dos/files.h"
#include "platform/dos/host_entries.h"
#include "platform/dos/host_failures.h"
#include "platform/host/error.h"

namespace platform {

int DosFiles::open_host_file(std::string_view dos_name, int flags) {
    if (parse_dos_name(dos_name, current_drive).names_a_directory)
        fail(dos_error::file_not_found, dos_name, "no file name");
    std::filesystem::path path = (flags & O_CREAT) != 0 ? entry_to_create(dos_name).path : resolve(dos_name);
    // A file is written only where its name stands, never through a link;
    // opened without waiting, so that a named pipe cannot hang the open.
    if ((flags & O_ACCMODE) != O_RDONLY) flags |= O_NOFOLLOW;
    int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, new_file_mode);
    if (descriptor < 0 && errno == ELOOP && (flags & O_NOFOLLOW) != 0)
        fail(dos_error::path_file_access_error, dos_name, symbolic_link_problem);
    if (descriptor < 0) fail_errno(error_for_errno(errno), dos_name, errno);
    if ((flags & O_CREAT) != 0) listings.note_entry(path, true);
    // Reads and writes wait again; no other status flag was asked for.
    ::fcntl(descriptor, F_SETFL, 0);
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        fail(dos_error::path_file_access_error, dos_name, "is a directory");
    }
    return descriptor;
}

FileHandle DosFiles::open_read(std::string_view dos_name, Links links) {
    const int flags = O_RDONLY | (links == Links::refuse ? O_NOFOLLOW : 0);
    return handles.adopt(open_host_file(dos_name, flags), dos_name);
}

FileHandle DosFiles::create(std::string_view dos_name) {
    return handles.adopt(open_host_file(dos_name, O_RDWR | O_CREAT | O_TRUNC), dos_name);
}

size_t DosFiles::read(FileHandle handle, uint8_t* destination, size_t count) {
    HandleTable::OpenFile& file = handles.file(handle);
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(file.descriptor, destination + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) handles.fail(handle, errno);
        if (got == 0) break;  // the end of the file
        done += static_cast<size_t>(got);
        file.position += got;
    }
    return done;
}

std::vector<uint8_t> DosFiles::read(FileHandle handle, size_t count) {
    std::vector<uint8_t> bytes(count);
    bytes.resize(read(handle, bytes.data(), count));
    return bytes;
}

void DosFiles::write(FileHandle handle, const uint8_t* source, size_t count) {
    HandleTable::OpenFile& file = handles.file(handle);
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(file.descriptor, source + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) handles.fail(handle, errno);
        if (put == 0) handles.fail(handle, ENOSPC);
        done += static_cast<size_t>(put);
        file.position += put;
    }
}

void DosFiles::write(FileHandle handle, const std::vector<uint8_t>& bytes) {
    write(handle, bytes.data(), bytes.size());
}

int64_t DosFiles::seek(FileHandle handle, int64_t position) {
    HandleTable::OpenFile& file = handles.file(handle);
    if (position < 0)
        throw PlatformError(dos_error::bad_record_number,
                            "file position " + std::to_string(position) + " is before the start");
    off_t reached = ::lseek(file.descriptor, static_cast<off_t>(position), SEEK_SET);
    if (reached < 0) handles.fail(handle, errno);
    file.position = reached;
    return reached;
}

int64_t DosFiles::tell(FileHandle handle) const { return handles.file(handle).position; }

int64_t DosFiles::size(FileHandle handle) const {
    struct stat info {};
    if (::fstat(handles.file(handle).descriptor, &info) != 0) handles.fail(handle, errno);
    return info.st_size;
}

void DosFiles::close(FileHandle handle) {
    if (const auto replacement = handles.release(handle)) {
        abandon_replacement(*replacement);
        listings.note_entry(replacement->temporary, false);
    }
}

void DosFiles::close_all() {
    for (const HostReplacement& replacement : handles.release_all()) {
        abandon_replacement(replacement);
        listings.note_entry(replacement.temporary, false);
    }
}

}  // namespace platform
