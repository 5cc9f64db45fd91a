#include "platform/host/diagnostics.h"

#include <cstdio>

#include "platform/host/code_page.h"

namespace platform {

void Diagnostics::report(std::string_view name, std::string_view why) {
    std::string line = program + ": ";
    if (!name.empty()) line.append(name_as_given ? name_as_given(name) : std::string(name)).append(": ");
    line.append(why);
    if (cp437_names) line = host_name_from_dos(line);
    if (to_standard_error) {
        if (before_line) before_line();
        // One write per line, so lines of parallel runs never interleave.
        const std::string text = line + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    lines.push_back(std::move(line));
}

}  // namespace platform
