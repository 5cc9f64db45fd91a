// DAD: converts hold-and-modify pictures (.DAD and .IFF) into 256-colour GIF files.
#include <iostream>
#include <string>
#include <vector>

#include "ham/colour_reduction.h"
#include "ham/file_loop.h"
#include "platform/files.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
    dad::DadRun run;
    dad::parse_arguments(run, std::vector<std::string>(argv + 1, argv + argc));
    if (run.file_args.empty()) return 0;
    platform::DosFiles files = platform::DosFiles::host();
    const platform::Memory memory;
    dad::DadSystem system{files, memory, std::cout, platform::Diagnostics::host("dad")};
    try {
        dad::convert_file_list(run, system);
    } catch (const dad::AbnormalEnd&) {
        std::cout.flush();
        std::cerr << dad::abnormal_end_text;
        return dad::abnormal_exit_status;
    }
    return 0;
}
