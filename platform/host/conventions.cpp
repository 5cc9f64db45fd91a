#include "platform/host/conventions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view short_output = "-o";
constexpr std::string_view long_output = "--output-dir";

bool is_option(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// "--output-dir=DIR" carries the folder in the same argument. ("-oDIR" does
// not: a picture named -o.lbm would be taken for the folder .lbm.)
std::optional<std::string> attached_folder(const std::string& argument) {
    if (argument.starts_with(std::string(long_output) + "=")) return argument.substr(long_output.size() + 1);
    return std::nullopt;
}

}  // namespace

HostOptions read_host_options(const std::vector<std::string>& arguments, OptionSet known) {
    HostOptions options;
    auto note = [&](Convention convention) {
        if (options.convention == Convention::none) options.convention = convention;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!is_option(argument)) {
            options.operands.push_back(argument);
        } else if (argument == "-h" || argument == "--help") {
            note(Convention::help);
        } else if (argument == "--version") {
            note(Convention::version);
        } else if (known.verbose && argument == "--verbose") {
            options.verbose = true;
        } else if (known.cycle && argument == "--cycle") {
            options.cycle = true;
        } else if (argument == short_output || argument == long_output) {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                options.refused = argument;
                options.why_refused = "names no folder; give the folder the GIF goes to after it";
                return options;
            }
            options.output_dir = arguments[++i];
        } else if (const auto folder = attached_folder(argument); folder && !folder->empty()) {
            options.output_dir = *folder;
        } else {
            options.refused = argument;
            options.why_refused = "no such option; the options are " + option_list(known) +
                                  " (a picture whose name begins with \"-\" is given as ./" + argument + ")";
            return options;
        }
    }
    return options;
}

std::string option_list(OptionSet known) {
    std::string list = "-o DIR, --output-dir DIR";
    if (known.verbose) list += ", --verbose";
    if (known.cycle) list += ", --cycle";
    return list + ", -h, --help, --version";
}

std::optional<std::string> output_dir_problem(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        if (errno == ENOENT) return "no such folder; -o names a folder that exists, where the GIF goes";
        return std::string(std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) return "is not a folder; -o names the folder the GIF goes to";
    return std::nullopt;
}

}  // namespace platform
