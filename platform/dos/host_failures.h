// How the file layer says that the host refused: the DOS run-time error for
// what the host said, with the name the program used.
#pragma once

#include <string_view>

namespace platform {

// The run-time error for a failed open, read or write.
int error_for_errno(int errno_value);

[[noreturn]] void fail(int number, std::string_view dos_name, std::string_view problem);
[[noreturn]] void fail_errno(int number, std::string_view dos_name, int errno_value);

}  // namespace platform
