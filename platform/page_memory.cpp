#include "platform/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

void* map_zero_pages(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void unmap_pages(void* block, size_t bytes) {
    if (block) munmap(block, bytes);
}

PageMemory zero_page_memory(size_t bytes) {
    PageMemory memory;
    memory.resize(bytes);
    return memory;
}

void zero_pages(PageMemory& memory) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t whole_pages = memory.size() / page * page;
    // A private anonymous mapping reads as zeros again after MADV_DONTNEED.
    if (whole_pages == 0 || madvise(memory.data(), whole_pages, MADV_DONTNEED) != 0)
        std::fill(memory.begin(), memory.end(), 0);
    else
        std::fill(memory.begin() + static_cast<std::ptrdiff_t>(whole_pages), memory.end(), 0);
}

}  // namespace platform
