#include "run/run_flow.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/plane_buffers.h"
#include "base/run_exits.h"
#include "base/text_format.h"
#include "gif_writer/gif_file.h"
#include "handoff/dad_handoff.h"
#include "ilbm/body_unpack.h"
#include "ilbm/chunk_parser.h"
#include "platform/conventions.h"
#include "run/closing.h"
#include "run/command_line.h"
#include "run/file_checks.h"
#include "screen/default_mode.h"
#include "screen/display_decision.h"

namespace rastova {

namespace {

void print_start_up_lines(platform::Console& console) {
    console.print_line(version_line);
    console.print_line("Convert Deluxe Paint II LBM or Amiga DAD/IFF files to GIF");
    console.print_line();
}

void fill_bit_value(RunState& state) {
    for (int i = 0; i < 8; ++i) state.bit_value[i] = static_cast<int16_t>(1 << i);
    state.bit_value[8] = 0;
}

// A waiting ESC after the display skips the GIF; any other key is dropped.
bool escape_waiting(platform::Console& console) {
    auto key = console.take_key();
    return key && *key == platform::key_escape;
}

void run_steps(RunState& state, platform::Machine& machine) {
    print_start_up_lines(machine.console);
    fill_bit_value(state);
    read_command_line(state, machine);
    check_files_and_disk(state, machine);
    machine.files.name_new_files_after(state.picture_path);
    state.picture_file = machine.files.open_read(state.picture_path);
    read_ilbm_chunks(state, machine, run_body_stage);
    if (state.picture_file >= 0) {
        machine.files.close(state.picture_file);
        state.picture_file = -1;
    }
    decide_display(state, machine);
    // The planes are on the screen now; the encoder's buffers take their pages.
    release_plane_buffers(state.plane_buffers);
    if (escape_waiting(machine.console)) {
        machine.diagnostics.report(state.gif_path, "not written: Esc was pressed during the display");
        return;
    }
    write_gif(state, machine);
}

// --help shows what an empty command line shows; --version the first line.
bool answered_convention(platform::Machine& machine) {
    switch (platform::requested_convention(machine.program.arguments)) {
        case platform::Convention::help:
            print_start_up_lines(machine.console);
            show_usage(machine.console);
            return true;
        case platform::Convention::version: machine.console.print_line(version_line); return true;
        case platform::Convention::none: return false;
    }
    return false;
}

// A name that code page 437 cannot hold would reach the file system as
// another name: it is refused before the run, in the host's own form.
bool refused_names(platform::Machine& machine) {
    const std::vector<std::string> refused = machine.program.arguments_without_dos_form();
    for (const std::string& name : refused) machine.diagnostics.report(name, platform::no_dos_form_reason);
    return !refused.empty();
}

// The trap shows a number; standard error says what it stood for.
void report_error(platform::Diagnostics& diagnostics, int number, std::string_view name, std::string_view why) {
    std::string line(why.empty() ? platform::dos_error_meaning(number) : why);
    diagnostics.report(name, line + " (error " + std::to_string(number) + ")");
}

}  // namespace

void run_body_stage(RunState& state, platform::Machine& machine) {
    choose_default_mode(state, machine);
    if (is_dad_picture(state)) hand_off_to_dad(state, machine);
    unpack_body(state, machine);
}

int run_rastova(platform::Machine& machine) {
    if (answered_convention(machine)) return 0;
    if (refused_names(machine)) return 0;
    machine.diagnostics.cp437_names = true;
    RunState state;
    try {
        run_steps(state, machine);
        closing_sequence(state, machine);
    } catch (const EndRun&) {
        machine.files.close_all();
    } catch (const GoToClosingSequence&) {
        closing_sequence(state, machine);
    } catch (const RunError& error) {
        report_error(machine.diagnostics, error.number, {}, error.why);
        error_trap(state, machine, error.number);
    } catch (const platform::PlatformError& error) {
        report_error(machine.diagnostics, error.number, error.name, error.reason);
        error_trap(state, machine, error.number);
    } catch (const std::bad_alloc&) {
        report_error(machine.diagnostics, platform::dos_error::out_of_memory, {}, {});
        error_trap(state, machine, platform::dos_error::out_of_memory);
    }
    return 0;
}

}  // namespace rastova
