// Writing to a host descriptor: every byte, again after a signal interrupts,
// and quietly no further where the descriptor takes no more.
#pragma once

#include <string_view>

namespace platform {

void write_all(int fd, std::string_view bytes);

}  // namespace platform
