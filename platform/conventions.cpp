#include "platform/conventions.h"

namespace platform {

Convention requested_convention(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return Convention::none;
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h") return Convention::help;
    if (first == "--version") return Convention::version;
    return Convention::none;
}

}  // namespace platform
