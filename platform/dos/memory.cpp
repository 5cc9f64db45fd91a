#include "platform/dos/memory.h"

#include <malloc.h>

#include <limits>
#include <string>

namespace platform {

bool Memory::grants(size_t count, size_t record_bytes) const {
    if (count > std::numeric_limits<size_t>::max() / record_bytes) return false;
    return !largest_block || count * record_bytes <= *largest_block;
}

void Memory::refuse(size_t count, size_t record_bytes) {
    const std::string size = count <= std::numeric_limits<size_t>::max() / record_bytes
                                 ? std::to_string(count * record_bytes) + " bytes"
                                 : std::to_string(count) + " records of " + std::to_string(record_bytes) + " bytes";
    throw PlatformError(dos_error::out_of_memory, "cannot reserve " + size);
}

namespace {
constexpr int largest_heap_block = 4 << 20;
constexpr int kept_when_freed = 16 << 20;
constexpr int heap_growth = 1 << 20;
}  // namespace

void tune_host_allocator() {
    ::mallopt(M_MMAP_THRESHOLD, largest_heap_block);
    ::mallopt(M_TRIM_THRESHOLD, kept_when_freed);
    ::mallopt(M_TOP_PAD, heap_growth);
}

}  // namespace platform
