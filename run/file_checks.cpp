#include "run/file_checks.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/dos_primitives.h"
#include "base/run_exits.h"
#include "platform/dos/letter_case.h"

namespace rastova {

namespace {

constexpr double free_space_minimum = 100000;
constexpr size_t environment_names_limit = 100;

double free_bytes(const platform::DosFiles& files) {
    DiskFreeSpace space = disk_free_space(files, "@");
    auto unsigned16 = [](int16_t v) { return static_cast<double>(static_cast<uint16_t>(v)); };
    return unsigned16(space.sectors_per_cluster) * unsigned16(space.free_clusters) * unsigned16(space.bytes_per_sector);
}

// Leaves only COMSPEC and PATH, so that the command interpreter and the
// converter are found on the home drive and B:.
void rewrite_environment(RunState& state, platform::Program& program) {
    std::vector<std::string> names;
    std::string comspec_entry;
    for (int i = 1;; ++i) {
        std::string entry = program.environment_entry(i);
        if (entry.empty()) break;
        if (names.size() == environment_names_limit)
            throw RunError{platform::dos_error::subscript_out_of_range, "the environment holds more than 100 entries"};
        if (entry.find("COMSPEC") != std::string::npos) comspec_entry = entry;
        size_t equals = entry.find('=');
        if (equals == std::string::npos)
            throw RunError{platform::dos_error::illegal_function_call,
                           "the environment entry \"" + entry + "\" has no \"=\""};
        names.push_back(entry.substr(0, equals + 1));
    }
    for (const auto& name : names) program.set_environment(name);
    program.set_environment(comspec_entry.empty() ? "COMSPEC=" + state.home_drive + "\\COMMAND.COM" : comspec_entry);
    program.set_environment("PATH=" + state.home_drive + "\\;B:\\");
}

void two_drive_arrangement(RunState& state, platform::Machine& machine) {
    auto& console = machine.console;
    console.print_line("Not Enough Free Disk Space.");
    console.print_line("You will have to put a formatted disk in Drive B:");
    console.print_line("And a disk with COMMAND.COM and the RASTOVA files in Drive A:");
    console.print_line("Hit <ESC> to quit - any other key to continue.");
    console.print_line();
    if (console.wait_key() == platform::key_escape) {
        machine.diagnostics.report({}, "stopped at the question about free disk space (100,000 bytes needed)");
        throw GoToClosingSequence{};
    }
    state.floppy_mode = 1;
    state.home_drive = "x:";
    get_current_drive(machine.files, state.home_drive);
    state.picture_path = state.home_drive + state.picture_path;
    rewrite_environment(state, machine.program);
}

// The host's reason why a file cannot be read: what opening it meets.
std::string why_unreadable(platform::DosFiles& files, const std::string& name) {
    try {
        files.close(files.open_read(name));
        return "is not a regular file";
    } catch (const platform::PlatformError& error) {
        return error.reason;
    }
}

bool exists(const platform::DosFiles& files, const std::string& name) { return file_exists(files, name + '\0') != 0; }

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void ask_before_overwriting(RunState& state, platform::Machine& machine) {
    auto& console = machine.console;
    while (exists(machine.files, state.gif_path)) {
        console.print(state.gif_path + " Already Exists - Overwrite It ");
        int question_row = console.cursor_row();
        std::string overwrite_answer = platform::upper_cased(trimmed(console.read_line(true)));
        if (overwrite_answer != "N") break;
        console.print("New Filename (wo/ext) ");
        const std::string typed = trimmed(console.read_line(false)) + ".GIF";
        // A bare name stays in the folder given with -o.
        const bool bare = typed.find_first_of("\\/:") == std::string::npos;
        state.gif_path = bare ? state.output_folder + typed : typed;
        console.move_cursor(question_row, 1);
    }
}

bool is_amiga_picture(std::string_view path) {
    std::string_view last_three = path.substr(path.size() < 3 ? 0 : path.size() - 3);
    return last_three == "DAD" || last_three == "IFF";
}

// No DOS name holds a wildcard, and the converter would take one as a
// pattern and convert every picture it matches: such a name is refused
// before anything runs.
void refuse_wildcards(const RunState& state, platform::Machine& machine) {
    if (state.picture_path.find_first_of("*?") == std::string::npos) return;
    machine.diagnostics.report(state.picture_path,
                               "a picture name may not hold * or ?; give the picture another name to convert it");
    throw GoToClosingSequence{};
}

}  // namespace

void check_files_and_disk(RunState& state, platform::Machine& machine) {
    refuse_wildcards(state, machine);
    if (free_bytes(machine.files) < free_space_minimum) two_drive_arrangement(state, machine);
    if (state.floppy_mode == 1) select_drive(machine.files, "B:");
    if (!exists(machine.files, state.picture_path)) {
        machine.console.print_line(state.picture_path + " Does Not Exist Or Is Not In This Directory");
        const auto kind = machine.files.odd_kind(state.picture_path);
        machine.diagnostics.report(state.picture_path, kind ? "is " + *kind + ", not a picture file"
                                                            : why_unreadable(machine.files, state.picture_path));
        throw GoToClosingSequence{};
    }
    if (is_amiga_picture(state.picture_path)) return;
    ask_before_overwriting(state, machine);
    machine.console.print_line();
}

}  // namespace rastova
