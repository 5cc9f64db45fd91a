// What a Linux user types first to learn about a program: --help (or -h)
// and --version, given as the first argument. Any other first argument is
// the program's own, so a picture named --help is still ./--help.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class Convention { none, help, version };

Convention requested_convention(const std::vector<std::string>& arguments);

}  // namespace platform
