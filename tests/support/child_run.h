// A real program started in the background, so that a test can signal it
// while it runs; its standard streams are /dev/null.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// With own_group the child leads a process group of its own, so that a
// signal sent to the group reaches it and its children, as a terminal's
// Ctrl-C does.
pid_t start_child(const std::string& program, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd, bool own_group = false);

// The child's exit code, or 128 + the signal that ended it.
int wait_child(pid_t child);

}  // namespace test_support
