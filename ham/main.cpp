// DAD: converts Amiga and Deluxe Paint pictures (.DAD, .IFF, .LBM) into 256-colour GIF files.
#include <cstdio>
#include <string>
#include <vector>

#include "ham/colour_reduction.h"
#include "ham/file_loop.h"
#include "ham/text_output.h"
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
    platform::tune_host_allocator();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    dad::TextOutput out = dad::TextOutput::host();
    switch (platform::requested_convention(arguments)) {
        case platform::Convention::help: out.write(usage_text); return 0;
        case platform::Convention::version: out.write(std::string(version_line) + '\n'); return 0;
        case platform::Convention::none: break;
    }
    dad::DadRun run;
    dad::parse_arguments(run, arguments);
    if (run.file_args.empty()) return 0;
    platform::DosFiles files = platform::DosFiles::host();
    const platform::Memory memory;
    dad::DadSystem system{files, memory, out, platform::Diagnostics::host("dad"), dad::Progress::host()};
    try {
        dad::convert_file_list(run, system);
    } catch (const dad::AbnormalEnd&) {
        std::fputs(dad::abnormal_end_text, stderr);
        return dad::abnormal_exit_status;
    }
    return 0;
}
