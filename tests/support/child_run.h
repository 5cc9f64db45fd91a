// A real program started in the background, so that a test can signal it
// while it runs; its standard streams are /dev/null and its signals at
// their default actions, as a shell starts it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// With own_group the child leads a process group of its own, so that a
// signal sent to the group reaches it and its children, as a terminal's
// Ctrl-C does.
pid_t start_child(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                  bool own_group = false);

// The child's exit code, or 128 + the signal that ended it.
int wait_child(pid_t child);

// Runs the program to its end as the given user and group (to meet a folder
// it may not write as root never does); the exit code as above.
int run_as_user(uid_t user, gid_t group, const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& cwd);

// A copy of the program in the folder, so that it runs with nothing of the
// build beside it.
std::filesystem::path program_copy(const std::string& program, const std::filesystem::path& folder);

}  // namespace test_support
