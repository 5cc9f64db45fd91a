// A source picture file opened for reading, read through a buffer so that
// the byte-at-a-time BODY reading costs no host call per byte. Larger
// pieces would save a few reads but cost more fresh pages than they save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/dos/files.h"
#include "platform/dos/memory.h"

namespace dad {

constexpr size_t source_buffer_bytes = 16 * 1024;

// Closes its file when it goes.
struct SourceFile {
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&&) = delete;
    ~SourceFile();

    platform::DosFiles* files = nullptr;
    platform::FileHandle handle = -1;
    // source_buffer_bytes, filled as read; or, for bytes held in memory, all of them.
    std::shared_ptr<uint8_t[]> buffer;
    int64_t buffer_start = 0;  // file position of buffer[0]
    size_t buffered = 0;       // valid bytes in buffer
    size_t next = 0;           // next byte to hand out
    bool ended = false;        // a read since the last seek found the end
};

// Throws platform::PlatformError when the file cannot be opened.
SourceFile open_source(platform::DosFiles& files, std::string_view dos_name);

// Bytes kept from a file, to be read more than once.
struct HeldBytes {
    std::shared_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// The next count bytes of the file, or as many as it still holds (memory
// for what the file has, not for what count claims); nothing when that
// memory cannot be had.
std::optional<HeldBytes> hold_bytes(SourceFile& source, size_t count, const platform::Memory& memory);
// A source that reads the held bytes from the first, and ends after them.
SourceFile held_source(const HeldBytes& held);

// Reads through the host once the buffered bytes run out.
size_t read_bytes_refilling(SourceFile& source, uint8_t* destination, size_t count);

// At the end of the file fewer bytes come back, possibly none.
inline size_t read_bytes(SourceFile& source, uint8_t* destination, size_t count) {
    if (count > source.buffered - source.next) return read_bytes_refilling(source, destination, count);
    std::memcpy(destination, source.buffer.get() + source.next, count);
    source.next += count;
    return count;
}
// Moves the unread bytes to the front of the buffer and reads after them
// until count are there or the file ends.
size_t make_readable_refilling(SourceFile& source, size_t count);

// Bytes readable in place at buffer + next: at least count of them unless the
// file ends first. Lets a decoder work straight from the buffer.
inline size_t make_readable(SourceFile& source, size_t count) {
    const size_t readable = source.buffered - source.next;
    return readable >= count || source.ended ? readable : make_readable_refilling(source, count);
}
int64_t position(const SourceFile& source);
// Bytes from the read position to the end of the file.
int64_t bytes_left(const SourceFile& source);
void seek(SourceFile& source, int64_t target);
bool at_end(SourceFile& source);

}  // namespace dad
