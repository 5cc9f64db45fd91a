// Memory taken from the kernel a page at a time: a fresh block reads as
// zeros without being written, so only the pages a run writes are ever
// touched, and zeroing a block hands its pages back instead of writing them.
// Only what the allocator hands out fresh is zero: value-initialising
// elements into a block's spare capacity leaves whatever it held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace platform {

void* map_zero_pages(size_t bytes);
void unmap_pages(void* block, size_t bytes);

template <class T>
struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(size_t count) { return static_cast<T*>(map_zero_pages(count * sizeof(T))); }
    void deallocate(T* block, size_t count) noexcept { unmap_pages(block, count * sizeof(T)); }

    // Value-initialisation is left to the zero pages.
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
};

using PageMemory = std::vector<uint8_t, PageAllocator<uint8_t>>;

// A block of `bytes` zeros, none of its pages touched.
PageMemory zero_page_memory(size_t bytes);

// Every byte of the block zero again; the pages return to the kernel.
void zero_pages(PageMemory& memory);
// The same for several blocks, those that lie one after another in one call.
void zero_pages(std::span<PageMemory> blocks);

}  // namespace platform
