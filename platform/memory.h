// Working memory. There is no DOS arena: blocks are standard containers,
// and a block that cannot be had is run-time error 7 or a refusal, as the
// caller chooses.
#pragma once

#include "platform/error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct Memory {
    // Scripted machines may refuse blocks larger than this many bytes.
    std::optional<size_t> largest_block;

    // nullopt when the block cannot be had (the DOS refusal).
    std::optional<std::vector<uint8_t>> try_allocate(size_t bytes) const;
    // Throws PlatformError 7 when the block cannot be had.
    std::vector<uint8_t> allocate(size_t bytes) const;
};

}  // namespace platform
