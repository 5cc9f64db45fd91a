#include "platform/memory.h"

#include <new>
#include <stdexcept>
#include <string>

#include "platform/error.h"

namespace platform {

std::optional<std::vector<uint8_t>> Memory::try_allocate(size_t bytes) const {
    if (largest_block && bytes > *largest_block) return std::nullopt;
    try {
        return std::vector<uint8_t>(bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::vector<uint8_t> Memory::allocate(size_t bytes) const {
    auto block = try_allocate(bytes);
    if (!block)
        throw PlatformError(dos_error::out_of_memory, "cannot reserve " + std::to_string(bytes) + " bytes");
    return std::move(*block);
}

}  // namespace platform
