// Working memory. There is no DOS arena: blocks are standard containers,
// and a block that cannot be had is run-time error 7 or a refusal, as the
// caller chooses.
//
// Blocks are typed: a block of `count` records of type T (bytes by default),
// all zero. Whether it can be had is decided on its size in bytes, so a table
// of records is refused exactly where the same number of raw bytes would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/error.h"

namespace platform {

struct Memory {
    // Scripted machines may refuse blocks larger than this many bytes.
    std::optional<size_t> largest_block;

    // nullopt when the block cannot be had (the DOS refusal).
    template <class T = uint8_t>
    [[nodiscard]] std::optional<std::vector<T>> try_allocate(size_t count) const;
    // Throws PlatformError 7 when the block cannot be had.
    template <class T = uint8_t>
    [[nodiscard]] std::vector<T> allocate(size_t count) const;

private:
    // False when count records of record_bytes each exceed the largest block
    // or cannot be counted in bytes at all.
    bool grants(size_t count, size_t record_bytes) const;
    [[noreturn]] static void refuse(size_t count, size_t record_bytes);
};

template <class T>
std::optional<std::vector<T>> Memory::try_allocate(size_t count) const {
    static_assert(std::is_trivially_copyable_v<T>, "blocks hold plain records");
    if (!grants(count, sizeof(T))) return std::nullopt;
    try {
        return std::vector<T>(count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

template <class T>
std::vector<T> Memory::allocate(size_t count) const {
    auto block = try_allocate<T>(count);
    if (!block) refuse(count, sizeof(T));
    return std::move(*block);
}

}  // namespace platform
