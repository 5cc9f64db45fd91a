#include "platform/pc/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

size_t page_size() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// The first blocks a process asks for are carved from one mapping: the
// adapter's video memory then costs one system call instead of one to map
// and one to unmap each block. Carved blocks stay mapped to the end of the
// process (a run keeps its adapter to the end); once the reserve is used
// up, blocks are mapped one by one.
constexpr size_t reserve_size = 0x60000;  // four planes, B000 and the ROM text take 336 KB

struct Reserve {
    uint8_t* start = nullptr;
    std::atomic<size_t> used{0};

    Reserve() {
        void* block = mmap(nullptr, reserve_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block != MAP_FAILED) start = static_cast<uint8_t*>(block);
    }
    bool holds(const void* block) const {
        const auto* at = static_cast<const uint8_t*>(block);
        return start && at >= start && at < start + reserve_size;
    }
};

Reserve& reserve() {
    static Reserve pages;
    return pages;
}

void* carve(size_t bytes) {
    Reserve& pages = reserve();
    if (!pages.start) return nullptr;
    const size_t rounded = (bytes + page_size() - 1) / page_size() * page_size();
    const size_t at = pages.used.fetch_add(rounded);
    return at + rounded <= reserve_size ? pages.start + at : nullptr;
}

// MADV_DONTNEED over whole pages, reporting whether the kernel took it.
bool hand_back(uint8_t* start, size_t bytes) {
    const size_t whole_pages = bytes / page_size() * page_size();
    return whole_pages > 0 && madvise(start, whole_pages, MADV_DONTNEED) == 0;
}

}  // namespace

void* map_zero_pages(size_t bytes) {
    if (bytes == 0) return nullptr;
    if (void* block = carve(bytes)) return block;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void unmap_pages(void* block, size_t bytes) {
    if (block && !reserve().holds(block)) munmap(block, bytes);
}

PageMemory zero_page_memory(size_t bytes) {
    PageMemory memory;
    memory.resize(bytes);
    return memory;
}

void zero_pages(PageMemory& memory) { zero_pages(std::span<PageMemory>(&memory, 1)); }

// A private anonymous mapping reads as zeros again after MADV_DONTNEED;
// blocks that lie one after another go back in one call.
void zero_pages(std::span<PageMemory> blocks) {
    size_t i = 0;
    while (i < blocks.size()) {
        size_t joined = i + 1;
        size_t bytes = blocks[i].size();
        while (joined < blocks.size() && bytes % page_size() == 0 && blocks[joined].data() == blocks[i].data() + bytes)
            bytes += blocks[joined++].size();
        if (!hand_back(blocks[i].data(), bytes)) {
            for (size_t b = i; b < joined; ++b) std::fill(blocks[b].begin(), blocks[b].end(), 0);
        } else {
            // The tail past the last whole page, if any, is written.
            uint8_t* tail = blocks[i].data() + bytes / page_size() * page_size();
            std::fill(tail, blocks[i].data() + bytes, 0);
        }
        i = joined;
    }
}

}  // namespace platform
