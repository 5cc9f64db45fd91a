// Working memory. There is no DOS arena: blocks are standard containers,
// and a block that cannot be had is run-time error 7 or a refusal, as the
// caller chooses.
//
// Blocks are typed: a block of `count` records of type T (bytes by default),
// all zero. Whether it can be had is decided on its size in bytes, so a table
// of records is refused exactly where the same number of raw bytes would be.
//
// A block that is written before it is read (an output buffer, a row that is
// filled whole) can be taken unset instead: its records hold whatever the
// memory held, nothing is written when it is taken, and a page of it is
// touched only once the caller writes there. It is granted and refused
// exactly as a zeroed block of the same size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/host/error.h"

namespace platform {

// The standard allocator, except that a record made without a value is left
// as the memory held it (default-initialised) instead of being zeroed.
template <class T>
struct UnsetAllocator {
    using value_type = T;

    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

    T* allocate(size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* block, size_t count) noexcept { std::allocator<T>{}.deallocate(block, count); }

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const UnsetAllocator&, const UnsetAllocator&) { return true; }
};

// Records added to an unset block when it grows are unset as well.
template <class T = uint8_t>
using UnsetBlock = std::vector<T, UnsetAllocator<T>>;

struct Memory {
    // Scripted machines may refuse blocks larger than this many bytes.
    std::optional<size_t> largest_block;

    // nullopt when the block cannot be had (the DOS refusal).
    template <class T = uint8_t>
    [[nodiscard]] std::optional<std::vector<T>> try_allocate(size_t count) const {
        return try_make<std::vector<T>>(count);
    }
    // Throws PlatformError 7 when the block cannot be had.
    template <class T = uint8_t>
    [[nodiscard]] std::vector<T> allocate(size_t count) const {
        return make<std::vector<T>>(count);
    }

    // The same, unset.
    template <class T = uint8_t>
    [[nodiscard]] std::optional<UnsetBlock<T>> try_allocate_unset(size_t count) const {
        return try_make<UnsetBlock<T>>(count);
    }
    template <class T = uint8_t>
    [[nodiscard]] UnsetBlock<T> allocate_unset(size_t count) const {
        return make<UnsetBlock<T>>(count);
    }

private:
    template <class Block>
    std::optional<Block> try_make(size_t count) const;
    template <class Block>
    Block make(size_t count) const;
    // False when count records of record_bytes each exceed the largest block
    // or cannot be counted in bytes at all.
    bool grants(size_t count, size_t record_bytes) const;
    [[noreturn]] static void refuse(size_t count, size_t record_bytes);
};

template <class Block>
std::optional<Block> Memory::try_make(size_t count) const {
    using Record = typename Block::value_type;
    static_assert(std::is_trivially_copyable_v<Record>, "blocks hold plain records");
    if (!grants(count, sizeof(Record))) return std::nullopt;
    try {
        return Block(count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

template <class Block>
Block Memory::make(size_t count) const {
    auto block = try_make<Block>(count);
    if (!block) refuse(count, sizeof(typename Block::value_type));
    return std::move(*block);
}

// A run is short and takes little memory, so the C library's allocator is
// set for that once at the start: large blocks from its heap rather than a
// mapping each, what is freed kept for the next block rather than handed
// back, and the heap grown a megabyte at a time. Each mapping or heap change
// saved is a system call, and each page not handed back and taken again a
// page fault; pages that are never written cost nothing.
void tune_host_allocator();

}  // namespace platform
