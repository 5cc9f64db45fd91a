#include "platform/dos/handle_table.h"

#include <unistd.h>

#include <utility>

#include "platform/dos/host_failures.h"
#include "platform/host/error.h"

namespace platform {

namespace {

constexpr size_t first_file_handle = 5;

}  // namespace

HandleTable::~HandleTable() {
    for (const HostReplacement& replacement : release_all()) abandon_replacement(replacement);
}

HandleTable::HandleTable(HandleTable&& other) noexcept
    : open_files(std::exchange(other.open_files, {})),
      replacements(std::exchange(other.replacements, {})),
      names(std::exchange(other.names, {})) {}

HandleTable& HandleTable::operator=(HandleTable&& other) noexcept {
    if (this != &other) {
        for (const HostReplacement& replacement : release_all()) abandon_replacement(replacement);
        open_files = std::exchange(other.open_files, {});
        replacements = std::exchange(other.replacements, {});
        names = std::exchange(other.names, {});
    }
    return *this;
}

FileHandle HandleTable::adopt(int descriptor, std::string_view dos_name) {
    if (open_files.size() < first_file_handle) open_files.resize(first_file_handle);
    size_t handle = first_file_handle;
    while (handle < open_files.size() && open_files[handle].descriptor >= 0) ++handle;
    if (handle == open_files.size()) open_files.emplace_back();
    open_files[handle] = {descriptor, 0};
    names[static_cast<FileHandle>(handle)] = std::string(dos_name);
    return static_cast<FileHandle>(handle);
}

FileHandle HandleTable::adopt(const HostReplacement& replacement, std::string_view dos_name) {
    const FileHandle handle = adopt(replacement.descriptor, dos_name);
    replacements[handle] = replacement;
    return handle;
}

HandleTable::OpenFile& HandleTable::file(FileHandle handle) {
    return const_cast<OpenFile&>(std::as_const(*this).file(handle));
}

const HandleTable::OpenFile& HandleTable::file(FileHandle handle) const {
    if (handle < 0 || static_cast<size_t>(handle) >= open_files.size() || open_files[handle].descriptor < 0)
        throw PlatformError(dos_error::bad_file_number, "file handle " + std::to_string(handle) + " is not open");
    return open_files[handle];
}

void HandleTable::fail(FileHandle handle, int errno_value) const {
    const auto named = names.find(handle);
    fail_errno(error_for_errno(errno_value),
               named != names.end() ? named->second : "file handle " + std::to_string(handle), errno_value);
}

std::optional<HostReplacement> HandleTable::take_replacement(FileHandle handle) {
    file(handle);
    const auto found = replacements.find(handle);
    if (found == replacements.end()) return std::nullopt;
    return release(handle);
}

std::optional<HostReplacement> HandleTable::release(FileHandle handle) {
    const int descriptor = std::exchange(file(handle).descriptor, -1);
    names.erase(handle);
    const auto found = replacements.find(handle);
    if (found == replacements.end()) {
        ::close(descriptor);
        return std::nullopt;
    }
    const HostReplacement replacement = found->second;
    replacements.erase(found);
    return replacement;
}

std::vector<HostReplacement> HandleTable::release_all() {
    std::vector<HostReplacement> open_replacements;
    for (size_t handle = first_file_handle; handle < open_files.size(); ++handle)
        if (open_files[handle].descriptor >= 0)
            if (auto replacement = release(static_cast<FileHandle>(handle)))
                open_replacements.push_back(std::move(*replacement));
    return open_replacements;
}

}  // namespace platform
