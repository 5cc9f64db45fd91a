#include "ham/source_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/host/error.h"

namespace dad {

SourceFile open_source(platform::DosFiles& files, std::string_view dos_name) {
    SourceFile source;
    source.files = &files;
    source.handle = files.open_read(dos_name);
    source.buffer = std::make_shared_for_overwrite<uint8_t[]>(source_buffer_bytes);
    return source;
}

std::optional<HeldBytes> hold_bytes(SourceFile& source, size_t count, const platform::Memory& memory) {
    const size_t wanted = std::min(count, static_cast<size_t>(bytes_left(source)));
    auto block = memory.try_allocate_unset(wanted);
    if (!block) return std::nullopt;
    if (wanted > 0) block->resize(read_bytes(source, block->data(), wanted));
    auto shared = std::make_shared<platform::UnsetBlock<>>(std::move(*block));
    return HeldBytes{std::shared_ptr<uint8_t[]>(shared, shared->data()), shared->size()};
}

SourceFile held_source(const HeldBytes& held) {
    SourceFile source;
    source.buffer = held.bytes;
    source.buffered = held.size;
    source.ended = true;
    return source;
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : files(other.files),
      handle(other.handle),
      buffer(std::move(other.buffer)),
      buffer_start(other.buffer_start),
      buffered(other.buffered),
      next(other.next),
      ended(other.ended) {
    other.handle = -1;
}

SourceFile::~SourceFile() {
    if (handle < 0) return;
    try {
        files->close(handle);
    } catch (const platform::PlatformError&) {
        // Nothing was written to it; a failed close loses nothing.
    }
}

namespace {

bool refill(SourceFile& source) {
    // Held bytes have nothing after them.
    if (source.files == nullptr) return false;
    source.buffer_start += static_cast<int64_t>(source.buffered);
    source.buffered = source.files->read(source.handle, source.buffer.get(), source_buffer_bytes);
    source.next = 0;
    return source.buffered > 0;
}

}  // namespace

size_t read_bytes_refilling(SourceFile& source, uint8_t* destination, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (source.next == source.buffered && !refill(source)) break;
        const size_t step = std::min(count - done, source.buffered - source.next);
        std::memcpy(destination + done, source.buffer.get() + source.next, step);
        source.next += step;
        done += step;
    }
    return done;
}

size_t make_readable_refilling(SourceFile& source, size_t count) {
    const size_t readable = source.buffered - source.next;
    std::memmove(source.buffer.get(), source.buffer.get() + source.next, readable);
    source.buffer_start += static_cast<int64_t>(source.next);
    source.buffered = readable;
    source.next = 0;
    while (source.buffered < count) {
        const size_t got = source.files->read(source.handle, source.buffer.get() + source.buffered,
                                              source_buffer_bytes - source.buffered);
        if (got == 0) {
            // Each row near the end would otherwise ask the host again.
            source.ended = true;
            break;
        }
        source.buffered += got;
    }
    return source.buffered;
}

int64_t position(const SourceFile& source) { return source.buffer_start + static_cast<int64_t>(source.next); }

int64_t bytes_left(const SourceFile& source) {
    if (source.files == nullptr) return static_cast<int64_t>(source.buffered - source.next);
    return std::max<int64_t>(source.files->size(source.handle) - position(source), 0);
}

void seek(SourceFile& source, int64_t target) {
    if (target >= source.buffer_start && target <= source.buffer_start + static_cast<int64_t>(source.buffered)) {
        source.next = static_cast<size_t>(target - source.buffer_start);
        return;
    }
    source.buffer_start = source.files->seek(source.handle, target);
    source.buffered = 0;
    source.next = 0;
    source.ended = false;
}

bool at_end(SourceFile& source) { return source.next == source.buffered && !refill(source); }

}  // namespace dad
