#include "platform/dos/memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>

#include "error_number.h"
#include "platform/pc/page_memory.h"

namespace {

using platform::Memory;

TEST(Memory, BlocksAboveTheLargestAreRefusedOrAreError7) {
    Memory memory;
    memory.largest_block = 1000;
    auto block = memory.try_allocate(1000);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 1000u);
    EXPECT_EQ(std::count(block->begin(), block->end(), 0), 1000);
    EXPECT_FALSE(memory.try_allocate(1001));
    EXPECT_EQ(platform_test::error_number_of([&] { (void)memory.allocate(1001); }), platform::dos_error::out_of_memory);
}

TEST(Memory, WhatTheHostCannotGiveIsARefusal) {
    Memory memory;
    EXPECT_FALSE(memory.try_allocate(std::vector<uint8_t>().max_size() + 1));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer aborts on such requests instead of refusing them
    EXPECT_FALSE(memory.try_allocate(size_t{1} << 60));
#endif
    EXPECT_EQ(memory.allocate(64 * 1024).size(), 64u * 1024);
}

struct Record {
    uint32_t count;
    uint16_t colour;
    uint16_t unused;
};

// A table of records is refused where the same number of bytes would be, and
// a count whose bytes cannot be counted is refused rather than wrapped.
TEST(Memory, RecordsAreCountedInBytes) {
    Memory memory;
    memory.largest_block = 100 * sizeof(Record);
    auto table = memory.try_allocate<Record>(100);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 100u);
    EXPECT_TRUE(
        std::all_of(table->begin(), table->end(), [](const Record& r) { return r.count == 0 && r.colour == 0; }));
    EXPECT_FALSE(memory.try_allocate<Record>(101));
    EXPECT_EQ(platform_test::error_number_of([&] { (void)memory.allocate<Record>(101); }),
              platform::dos_error::out_of_memory);

    Memory unlimited;
    const size_t wrapping = std::numeric_limits<size_t>::max() / sizeof(Record) + 1;  // wraps to 0 bytes
    EXPECT_FALSE(unlimited.try_allocate<Record>(wrapping));
    EXPECT_EQ(platform_test::error_number_of([&] { (void)unlimited.allocate<Record>(wrapping); }),
              platform::dos_error::out_of_memory);
}

// The message of the error an operation fails with.
std::string reason_of(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const platform::PlatformError& error) {
        return error.what();
    }
    return {};
}

// Unset blocks are granted and refused exactly where zeroed blocks of the
// same records are, with the same error.
TEST(Memory, UnsetBlocksAreGrantedAndRefusedAsZeroedOnes) {
    Memory limited;
    limited.largest_block = 100 * sizeof(Record);
    Memory unlimited;
    const size_t wrapping = std::numeric_limits<size_t>::max() / sizeof(Record) + 1;
    const struct {
        const Memory& memory;
        size_t count;
    } cases[] = {{limited, 100},
                 {limited, 101},
                 {unlimited, wrapping},
                 {unlimited, platform::UnsetBlock<Record>().max_size() + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto zeroed = c.memory.try_allocate<Record>(c.count);
        const auto unset = c.memory.try_allocate_unset<Record>(c.count);
        ASSERT_EQ(unset.has_value(), zeroed.has_value());
        if (unset) {
            EXPECT_EQ(unset->size(), c.count);
        }
        EXPECT_EQ(reason_of([&] { (void)c.memory.allocate_unset<Record>(c.count); }),
                  reason_of([&] { (void)c.memory.allocate<Record>(c.count); }));
    }
    EXPECT_EQ(platform_test::error_number_of([&] { (void)limited.allocate_unset(100 * sizeof(Record) + 1); }),
              platform::dos_error::out_of_memory);
}

// How many of the whole pages within the block the host holds in memory.
size_t resident_pages(const uint8_t* block, size_t bytes) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
    std::vector<unsigned char> resident((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return resident.size();
    return static_cast<size_t>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// Taking an unset block writes nothing, so the host gives it pages only
// where it is written; a zeroed block holds every page. (The block is larger
// than the C library ever serves from its heap, so its pages are fresh.)
TEST(Memory, AnUnsetBlockHoldsNoPageBeforeItIsWritten) {
    constexpr size_t bytes = 40u << 20;
    const size_t pages = bytes / static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Memory memory;
    const auto zeroed = memory.allocate(bytes);
    auto unset = memory.allocate_unset(bytes);
    EXPECT_GE(resident_pages(zeroed.data(), bytes), pages - 2);
    EXPECT_LT(resident_pages(unset.data(), bytes), pages / 100);
    std::fill(unset.begin(), unset.begin() + bytes / 2, uint8_t{1});
    EXPECT_GE(resident_pages(unset.data(), bytes), pages / 2 - 2);
}

// Page blocks read as zeros, written or not, after zero_pages: blocks from
// the process's first mapping and mapped ones alike, adjoining blocks
// handed back together, a tail past the last whole page written.
TEST(PageMemory, ZeroPagesLeavesEveryByteZero) {
    std::vector<platform::PageMemory> blocks;
    for (size_t bytes : {0x10000, 0x10000, 0x1234, 0x4000, 0x80000, 0x80000, 100})
        blocks.push_back(platform::zero_page_memory(bytes));
    for (auto& block : blocks) {
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; }));
        std::fill(block.begin(), block.end(), 0x5A);
    }
    platform::zero_pages(std::span(blocks).first(3));
    platform::zero_pages(std::span(blocks).subspan(3));
    for (const auto& block : blocks)
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; })) << block.size();
}

}  // namespace
