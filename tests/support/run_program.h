// Runs a real program as a user would, without a shell, and captures its output.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ProgramResult {
    int exit_code = -1;
    std::string out;
    std::string err;
    long peak_kilobytes = 0;  // the most memory the program held at once
};

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, std::string_view stdin_text = {},
                          const std::vector<std::string>& extra_environment = {});

// The same for a user whom a folder without write permission stops, as it
// never stops root: under the tests run as root, the program runs as nobody
// (the folders it uses must let nobody in).
ProgramResult run_program_unprivileged(const std::string& program, const std::vector<std::string>& args,
                                       const std::filesystem::path& cwd, std::string_view stdin_text = {});
constexpr unsigned nobody_id = 65534;

}  // namespace test_support
