#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "error_number.h"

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

}  // namespace
