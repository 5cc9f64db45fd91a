// Reasons on standard error. Standard output belongs to the programs' own
// texts; a person or a script learns here, one line each, what the host said
// about every error, refusal and skipped file: "PROGRAM: NAME: WHY".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct Diagnostics {
    explicit Diagnostics(std::string program_name, bool to_standard_error = false)
        : program(std::move(program_name)), to_standard_error(to_standard_error) {}
    // Lines go to standard error as well as into `lines`.
    static Diagnostics host(std::string program) { return Diagnostics(std::move(program), true); }

    void report(std::string_view name, std::string_view why);
    // Called before a line goes to standard error, so that a line drawn in
    // place there can make way for it.
    std::function<void()> before_line;
    // The name a report begins with, as the user gave it (rastova's names
    // are upper-cased DOS names by then); as passed when unset.
    std::function<std::string(std::string_view)> name_as_given;

    std::string program;
    bool to_standard_error = false;
    // The program's names are code page 437 (rastova's): each line is turned
    // into the host's UTF-8, a carried blank into a blank.
    bool cp437_names = false;
    std::vector<std::string> lines;  // every line reported, without its newline
};

}  // namespace platform
