// DOS file handles over host descriptors. DOS hands out the lowest free
// handle, from 5 on (0..4 are its standard devices). Only the file layer's
// operations move a descriptor's position, so it is known without asking
// the host. A handle may stand for a replacement being written, which goes
// with the handle unless it is committed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/replacement.h"

namespace platform {

using FileHandle = int;

class HandleTable {
public:
    struct OpenFile {
        int descriptor = -1;  // -1 when the handle is free
        int64_t position = 0;
    };

    HandleTable() = default;
    ~HandleTable();  // closes what is still open; a replacement not committed goes
    HandleTable(HandleTable&& other) noexcept;
    HandleTable& operator=(HandleTable&& other) noexcept;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The lowest free handle, for the descriptor opened under that name.
    FileHandle adopt(int descriptor, std::string_view dos_name);
    FileHandle adopt(const HostReplacement& replacement, std::string_view dos_name);
    // 52 for a handle that is not open.
    OpenFile& file(FileHandle handle);
    const OpenFile& file(FileHandle handle) const;
    // The run-time error for what the host said of the handle's file, under
    // the name it was opened by.
    [[noreturn]] void fail(FileHandle handle, int errno_value) const;

    // The replacement the handle writes, taken with the handle; nothing, and
    // the handle left open, when it writes none.
    std::optional<HostReplacement> take_replacement(FileHandle handle);
    // Frees the handle: its file is closed, or handed back when it is a
    // replacement, not committed, still open.
    std::optional<HostReplacement> release(FileHandle handle);
    // Every handle freed so.
    std::vector<HostReplacement> release_all();

private:
    std::vector<OpenFile> open_files;  // indexed by handle
    std::map<FileHandle, HostReplacement> replacements;
    std::map<FileHandle, std::string> names;
};

}  // namespace platform
