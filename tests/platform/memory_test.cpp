#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_EQ(platform_test::error_number_of([&] { memory.allocate(1001); }), platform::dos_error::out_of_memory);
}

TEST(Memory, WhatTheHostCannotGiveIsARefusal) {
    Memory memory;
    EXPECT_FALSE(memory.try_allocate(std::vector<uint8_t>().max_size() + 1));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer aborts on such requests instead of refusing them
    EXPECT_FALSE(memory.try_allocate(size_t{1} << 60));
#endif
    EXPECT_EQ(memory.allocate(64 * 1024).size(), 64u * 1024);
}

}  // namespace
