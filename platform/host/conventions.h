// What a Linux user types to a program beyond its own words, and what a
// script reads back: --help (or -h), --version, -o DIR (--output-dir DIR),
// and for dad --verbose. An argument that begins with "-" is one of these
// or is refused, so that a mistyped option never becomes a file name; a
// picture whose name begins with "-" is given with its folder (./-o).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Exit statuses both programs share (dad's sort routine adds its own 3).
namespace exit_status {
constexpr int done = 0;    // the GIF written, every file converted, or --help / --version answered
constexpr int failed = 1;  // a run without its GIF, or a file skipped or failed
constexpr int usage = 2;   // nothing to convert was named, or an option was wrong
}  // namespace exit_status

enum class Convention { none, help, version };

// The options a program takes besides the common ones.
struct OptionSet {
    bool verbose = false;
    bool cycle = false;  // dad --cycle
};

struct HostOptions {
    Convention convention = Convention::none;  // the first of -h, --help, --version given
    std::string output_dir;                    // as given; empty: each GIF beside its picture
    bool verbose = false;
    bool cycle = false;
    std::vector<std::string> operands;  // the program's own words, in order
    std::string refused;                // the argument that is no option, or lacks its folder
    std::string why_refused;
};

HostOptions read_host_options(const std::vector<std::string>& arguments, OptionSet known = {});

// "-o DIR, --output-dir DIR, ..." for the message that refuses an option.
std::string option_list(OptionSet known = {});

// Why a folder given with -o cannot take the GIFs; nothing when it can.
std::optional<std::string> output_dir_problem(const std::string& dir);

}  // namespace platform
