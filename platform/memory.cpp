#include "platform/memory.h"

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

}  // namespace platform
