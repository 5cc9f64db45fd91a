// The program's command tail, its own environment block, and the children it
// starts. A child is started directly from its opened file with an argument
// vector (no shell ever sees a file name) and waited for.
#pragma once

#include "platform/host/error.h"
#include "platform/host/program_file.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The host folder the running program was started from; empty when unknown
// (and on scripted machines). The host's is asked of the kernel only when
// first wanted: the look-up goes through /proc, as dear as ten plain calls,
// and only a hand-off to the converter needs it.
class ProgramFolder {
public:
    ProgramFolder() = default;
    ProgramFolder(std::filesystem::path known) : folder(std::move(known)) {}  // a folder known already
    static ProgramFolder of_running_program();
    const std::filesystem::path& path() const;

private:
    mutable std::optional<std::filesystem::path> folder{std::filesystem::path()};  // nullopt: not yet asked
};

struct Program {
    std::vector<std::string> arguments;    // after the program name
    std::vector<std::string> environment;  // NAME=value entries, in order
    // Bytes the environment block may hold (each entry and its 0 byte, and the
    // closing 0 byte); DOS gives a program a fixed block.
    size_t environment_capacity = 32768;
    ProgramFolder program_folder;

    static Program host(int argc, char** argv, char** envp);

    // The arguments in code page 437, joined by single blanks; a blank
    // inside an argument is carried as carried_blank, so that the argument
    // stays one word.
    std::string command_tail() const;
    // The arguments that no code page 437 text can hold.
    std::vector<std::string> arguments_without_dos_form() const;
    // Entry i (from 1); empty past the last one.
    std::string environment_entry(int i) const;
    // Sets NAME=value; an empty value removes the entry. Throws PlatformError
    // 5 when the text has no "=", 7 when the block has no room for it.
    void set_environment(std::string_view name_equals_value);

    // Starts program with argv (argv[0] included) and this environment, waits
    // for it, and returns its exit status. Throws PlatformError 53 when the
    // program cannot be started. Tests replace the starter, which is given
    // the opened file's path.
    using Starter = std::function<int(const std::filesystem::path& program, const std::vector<std::string>& argv,
                                      const std::vector<std::string>& environment)>;
    Starter starter;
    [[nodiscard]] int run_child(const ProgramFile& program, const std::vector<std::string>& argv) const;
};

// Starts a child with posix_spawn from the opened file and waits for it.
// Within a DeferredSignals scope the signals it holds back are passed to the
// child, and a child not yet started when one came is not started (the
// status is that of a child the signal ended).
[[nodiscard]] int spawn_and_wait(const ProgramFile& program, const std::vector<std::string>& argv,
                                 const std::vector<std::string>& environment);

}  // namespace platform
