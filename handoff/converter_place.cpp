#include "handoff/converter_place.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/dos_primitives.h"
#include "platform/error.h"
#include "platform/signals.h"

namespace rastova {

namespace {

namespace fs = std::filesystem;

// The install puts the converter in a program folder of its own; a copy of
// the installed programs moved elsewhere finds it by the same relative way.
constexpr const char* install_folder = RASTOVA_CONVERTER_DIR;
constexpr const char* install_folder_from_program = RASTOVA_CONVERTER_FROM_PROGRAM;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The folder that holds a DOS name, for its lock; empty when there is none.
fs::path host_folder_of(const platform::DosFiles& files, const std::string& dos_name) {
    try {
        return files.resolve(dos_name).parent_path();
    } catch (const platform::PlatformError&) {
        return {};
    }
}

// A converter left under its runnable name (a run ended by a signal that
// cannot be caught) gets its shipped name back while this run holds the
// folder; without the lock a DAD.EXE may be another run's, and stays.
void give_back_shipped_name(platform::Machine& machine, const ConverterPlace& place) {
    platform::DosFiles& files = machine.files;
    if (place.lock.descriptor < 0) return;
    if (file_exists(files, place.ham_program) != 0 || !files.stamp(place.ham_runnable)) return;
    try {
        files.rename(place.ham_runnable, place.ham_program);
        machine.diagnostics.report(
            place.ham_runnable,
            "left under this name by a run that ended early; renamed back to " + std::string(shipped_name));
    } catch (const platform::PlatformError&) {
        // The renames ahead meet the same failure and report it.
    }
}

ConverterPlace place_in(platform::Machine& machine, const std::string& folder) {
    ConverterPlace place;
    place.ham_program = folder + shipped_name;
    place.ham_runnable = folder + runnable_name;
    const fs::path host_folder = host_folder_of(machine.files, place.ham_program);
    if (!host_folder.empty()) place.lock = platform::FolderLock(host_folder);
    give_back_shipped_name(machine, place);
    return place;
}

// DOS names of the folders beside the running program and of the install,
// each with its final separator; folders no drive reaches are left out.
std::vector<std::string> companion_folders(const platform::Machine& machine) {
    std::vector<fs::path> hosts;
    if (const fs::path& own = machine.program.program_folder.path(); !own.empty()) {
        hosts.push_back(own);
        hosts.push_back((own / install_folder_from_program).lexically_normal());
    }
    hosts.emplace_back(install_folder);
    std::vector<std::string> folders;
    for (const fs::path& host : hosts) {
        auto name = machine.files.dos_name_of(host);
        if (!name) continue;
        if (!is_separator(name->back())) *name += '\\';
        if (std::find(folders.begin(), folders.end(), *name) == folders.end()) folders.push_back(*name);
    }
    return folders;
}

// A typed folder that names one gets the separator it lacks; anything else
// is taken as typed, and a wrong place shows up in the rename.
std::string typed_folder(const platform::DosFiles& files, std::string typed) {
    if (typed.empty() || is_separator(typed.back())) return typed;
    try {
        if (fs::is_directory(files.resolve(typed))) typed += '\\';
    } catch (const platform::PlatformError&) {
    }
    return typed;
}

// The converter takes an argument that begins with "/" for its options; the
// same name with DOS separators (which it reads alike) stays a file name.
// It is given the name in the host's form, blanks and all, as one argument.
std::string converter_argument(const std::string& picture_path) {
    std::string argument = platform::host_name_from_dos(picture_path);
    std::replace(argument.begin(), argument.end(), '/', '\\');
    return argument;
}

void start(platform::Machine& machine, const std::string& converter, const std::string& picture_path) {
    const fs::path program = machine.files.resolve(converter);
    // Its exit status is not consulted: the GIF it leaves tells what it did.
    (void)machine.program.run_child(program, {program.string(), converter_argument(picture_path)});
    machine.files.forget_listings();  // the converter has written in the folders since
}

}  // namespace

ConverterPlace find_converter(platform::Machine& machine) {
    ConverterPlace here = place_in(machine, "");
    if (file_exists(machine.files, here.ham_program) != 0) return here;
    here.lock.release();
    for (const std::string& folder : companion_folders(machine)) {
        ConverterPlace place = place_in(machine, folder);
        if (file_exists(machine.files, place.ham_program) != 0) return place;
    }
    machine.console.print_line("The DAD overlay file is not in this directory");
    machine.console.print("Where is it ? (FULL Path Please - example C:\\GIF\\) ");
    return place_in(machine, typed_folder(machine.files, machine.console.read_line(false)));
}

// The runnable name is held only while the converter runs. It is started
// directly: no command interpreter sees the picture's name.
void run_converter(const std::string& picture_path, platform::Machine& machine, ConverterPlace& place) {
    const platform::DeferredSignals deferred;
    try {
        machine.files.rename(place.ham_program, place.ham_runnable);
    } catch (const platform::PlatformError& error) {
        if (error.number != platform::dos_error::path_file_access_error) throw;
        // A folder that may not be written (an install folder): nothing is
        // renamed, so other runs need not wait.
        place.lock.release();
        start(machine, place.ham_program, picture_path);
        return;
    }
    try {
        start(machine, place.ham_runnable, picture_path);
    } catch (...) {
        machine.files.rename(place.ham_runnable, place.ham_program);
        throw;
    }
    machine.files.rename(place.ham_runnable, place.ham_program);
}

}  // namespace rastova
