#include "handoff/converter_place.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/host/code_page.h"
#include "platform/host/error.h"
#include "platform/host/signals.h"

namespace rastova {

namespace {

namespace fs = std::filesystem;

// The install puts the converter in a program folder of its own; a copy of
// the installed programs moved elsewhere finds it by the same relative way.
constexpr const char* install_folder = RASTOVA_CONVERTER_DIR;
constexpr const char* install_folder_from_program = RASTOVA_CONVERTER_FROM_PROGRAM;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A folder the converter may be in: where it is on the host, and its DOS
// name with the final separator, for the messages.
struct CompanionFolder {
    fs::path host;
    std::string dos_name;
};

// The folders beside the running program and of the install; folders that
// no drive reaches are left out.
std::vector<CompanionFolder> companion_folders(const platform::Machine& machine) {
    std::vector<fs::path> hosts;
    if (const fs::path& own = machine.program.program_folder.path(); !own.empty()) {
        hosts.push_back(own);
        hosts.push_back((own / install_folder_from_program).lexically_normal());
    }
    hosts.emplace_back(install_folder);
    std::vector<CompanionFolder> folders;
    for (const fs::path& host : hosts) {
        auto name = machine.files.dos_name_of(host);
        if (!name) continue;
        if (!is_separator(name->back())) *name += '\\';
        const bool seen = std::any_of(folders.begin(), folders.end(),
                                      [&](const CompanionFolder& folder) { return folder.dos_name == *name; });
        if (!seen) folders.push_back({host, *name});
    }
    return folders;
}

// The converter of a companion folder when it is there and may be run; one
// that is there and may not is named with the reason.
std::optional<platform::ProgramFile> companion_converter(platform::Machine& machine, const CompanionFolder& folder) {
    try {
        return platform::open_program_file(folder.host / converter_name, folder.dos_name + converter_name);
    } catch (const platform::PlatformError& error) {
        if (error.number == platform::dos_error::path_file_access_error)
            machine.diagnostics.report(error.name, error.reason);
        return std::nullopt;
    }
}

// A typed folder that names one gets the separator it lacks; anything else
// is taken as typed, and a wrong place shows up when the converter is opened.
std::string typed_folder(const platform::DosFiles& files, std::string typed) {
    if (typed.empty() || is_separator(typed.back())) return typed;
    try {
        if (fs::is_directory(files.resolve(typed))) typed += '\\';
    } catch (const platform::PlatformError&) {
    }
    return typed;
}

// An empty answer would name the current folder, the one place a converter
// is never taken from unasked.
platform::ProgramFile typed_converter(const platform::DosFiles& files, const std::string& typed) {
    const std::string folder = typed_folder(files, typed);
    if (folder.empty())
        throw platform::PlatformError(platform::dos_error::file_not_found, converter_name,
                                      "no folder was typed, and the current folder is not searched");
    const std::string name = folder + converter_name;
    return platform::open_program_file(files.resolve(name), name);
}

// The converter takes an argument that begins with "/" for its options; the
// same name with DOS separators (which it reads alike) stays a file name.
// It is given the name in the host's form, blanks and all, as one argument.
std::string converter_argument(const platform::DosFiles& files, const std::string& picture_path) {
    // As typed, so that the converter finds the picture this run found.
    std::string argument = platform::host_name_from_dos(files.as_typed(picture_path));
    std::replace(argument.begin(), argument.end(), '/', '\\');
    return argument;
}

}  // namespace

platform::ProgramFile find_converter(platform::Machine& machine) {
    for (const CompanionFolder& folder : companion_folders(machine))
        if (auto converter = companion_converter(machine, folder)) return std::move(*converter);
    machine.console.print_line("The DAD overlay file is not in this directory");
    machine.console.print("Where is it ? (FULL Path Please - example C:\\GIF\\) ");
    return typed_converter(machine.files, machine.console.read_line(false));
}

// It is started directly: no command interpreter sees the picture's name.
void run_converter(const std::string& picture_path, const std::string& output_dir, platform::Machine& machine,
                   const platform::ProgramFile& converter) {
    const platform::DeferredSignals deferred;
    std::vector<std::string> argv{converter.path().string()};
    if (!output_dir.empty()) argv.insert(argv.end(), {"-o", output_dir});
    argv.push_back(converter_argument(machine.files, picture_path));
    // Its exit status is not consulted: the GIF it leaves tells what it did.
    (void)machine.program.run_child(converter, argv);
    machine.files.forget_listings();  // the converter has written in the folders since
}

}  // namespace rastova
