// What a folder entry is (its type, permissions and device numbers), to tell
// that nothing of it changed.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace test_support {

struct EntryKind {
    mode_t mode;
    dev_t device;
    bool operator==(const EntryKind&) const = default;
};

inline EntryKind kind_of_entry(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return {info.st_mode, info.st_rdev};
}

}  // namespace test_support
