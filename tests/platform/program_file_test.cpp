#include "platform/host/program_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/host/error.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
namespace dos_error = platform::dos_error;

constexpr uid_t nobody = 65534;

void make_program(const fs::path& file, fs::perms mode) {
    test_support::write_text(file, "#!/bin/sh\n");
    fs::permissions(file, mode);
}

struct Refusal {
    int number = 0;
    std::string name, reason;
};

Refusal refusal_of(const fs::path& path) {
    try {
        (void)platform::open_program_file(path, "P");
    } catch (const platform::PlatformError& error) {
        return {error.number, error.name, error.reason};
    }
    return {};
}

TEST(ProgramFile, ARunnableFileOpensAndNamesItsOwnPath) {
    TempDir dir;
    make_program(dir / "DAD.OVL", fs::perms(0755));
    fs::create_directory(dir / "linked");
    fs::create_directory_symlink(dir.path, dir / "linked" / "here");
    // Reached through a linked folder: the path is where the file is.
    const platform::ProgramFile program = platform::open_program_file(dir / "linked" / "here" / "DAD.OVL", "DAD.OVL");
    EXPECT_GE(program.descriptor(), 0);
    EXPECT_EQ(program.path(), fs::canonical(dir / "DAD.OVL"));
    EXPECT_EQ(::fcntl(program.descriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
}

// Each is what a shared or unpacked folder may hold in the converter's place.
TEST(ProgramFile, WhatMayNotBeRunIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        int number;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"nothing there", [](const fs::path&) {}, dos_error::file_not_found, "file not found"},
        {"a file where its folder should be",
         [](const fs::path& p) {
             fs::remove(p.parent_path());
             test_support::write_text(p.parent_path(), "");
         },
         dos_error::path_not_found, "path not found"},
        {"a link to a program",
         [](const fs::path& p) {
             make_program(p.parent_path() / "real", fs::perms(0755));
             fs::create_symlink("real", p);
         },
         dos_error::path_file_access_error, "is a symbolic link; not run"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, dos_error::path_file_access_error,
         "is a folder, not a regular file; not run"},
        // Opened without blocking: no one need open its other end.
        {"a named pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0755); }, dos_error::path_file_access_error,
         "is not a regular file; not run"},
        {"writable by others", [](const fs::path& p) { make_program(p, fs::perms(0757)); },
         dos_error::path_file_access_error, "is writable by others; not run"},
        {"writable by its group", [](const fs::path& p) { make_program(p, fs::perms(0775)); },
         dos_error::path_file_access_error, "is writable by its group; not run"},
        {"not executable", [](const fs::path& p) { make_program(p, fs::perms(0644)); },
         dos_error::path_file_access_error, "is not executable; not run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "sub" / "bin");
        const fs::path program = dir / "sub" / "bin" / "DAD.OVL";
        c.make(program);
        const Refusal refused = refusal_of(program);
        EXPECT_EQ(refused.number, c.number);
        EXPECT_EQ(refused.name, "P");
        EXPECT_EQ(refused.reason, c.reason);
    }
}

TEST(ProgramFile, AnotherUsersFileIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    make_program(dir / "DAD.OVL", fs::perms(0755));
    ASSERT_EQ(::chown((dir / "DAD.OVL").c_str(), nobody, nobody), 0);
    const Refusal refused = refusal_of(dir / "DAD.OVL");
    EXPECT_EQ(refused.number, dos_error::path_file_access_error);
    EXPECT_EQ(refused.reason, "belongs to another user (uid 65534); not run");
    // Root's own file, or the user's, is taken.
    ASSERT_EQ(::chown((dir / "DAD.OVL").c_str(), 0, nobody), 0);
    EXPECT_EQ(refusal_of(dir / "DAD.OVL").number, 0);
}

}  // namespace
