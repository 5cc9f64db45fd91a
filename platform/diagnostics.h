// Reasons on standard error. Standard output belongs to the programs' own
// texts; a person or a script learns here, one line each, what the host said
// about every error, refusal and skipped file: "PROGRAM: NAME: WHY".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Diagnostics {
    // Lines go to standard error as well as into `lines`.
    static Diagnostics host(std::string program);

    void report(std::string_view name, std::string_view why);

    std::string program;
    bool to_standard_error = false;
    std::vector<std::string> lines;  // every line reported, without its newline
};

}  // namespace platform
