// DAD: converts Amiga and Deluxe Paint pictures (.DAD, .IFF, .LBM) into 256-colour GIF files.
#include <iostream>
#include <string>
#include <vector>

#include "ham/colour_reduction.h"
#include "ham/file_loop.h"
#include "platform/conventions.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

constexpr const char* version_line = "DAD - v.2.02 - Amiga hold-and-modify pictures to 256-colour GIF87a";

constexpr const char* usage_text =
    "Usage: dad [/b] PICTURE ...\n"
    "Converts each .DAD or .IFF picture named, and each .LBM file named in\n"
    "full (up to 50 names; * and ? match several), into a GIF of at most 256\n"
    "colours beside it, under the same name.\n"
    "  /b         grey shades instead of colours (given twice: colours again)\n"
    "  -h, --help this text\n"
    "  --version  the version line\n"
    "A name that begins with \"/\" is an option group unless it names an\n"
    "existing file or folder or holds a second \"/\".\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    switch (platform::requested_convention(arguments)) {
        case platform::Convention::help: std::cout << usage_text; return 0;
        case platform::Convention::version: std::cout << version_line << '\n'; return 0;
        case platform::Convention::none: break;
    }
    dad::DadRun run;
    dad::parse_arguments(run, arguments);
    if (run.file_args.empty()) return 0;
    platform::DosFiles files = platform::DosFiles::host();
    const platform::Memory memory;
    dad::DadSystem system{files, memory, std::cout, platform::Diagnostics::host("dad"), dad::Progress::host()};
    dad::ClearingOutput clearing(std::cout.rdbuf(), system.progress);
    std::cout.rdbuf(&clearing);
    int status = 0;
    try {
        dad::convert_file_list(run, system);
    } catch (const dad::AbnormalEnd&) {
        std::cout.flush();
        std::cerr << dad::abnormal_end_text;
        status = dad::abnormal_exit_status;
    }
    std::cout.flush();
    std::cout.rdbuf(clearing.target);
    return status;
}
