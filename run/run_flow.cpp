#include "run/run_flow.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/dad_hint.h"
#include "base/plane_buffers.h"
#include "base/run_exits.h"
#include "base/text_format.h"
#include "gif_writer/gif_file.h"
#include "handoff/dad_handoff.h"
#include "ilbm/body_unpack.h"
#include "ilbm/chunk_parser.h"
#include "platform/host/code_page.h"
#include "platform/host/conventions.h"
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
    // The closing sequence follows a picture without a BODY and a hand-off.
    if (!read_ilbm_chunks(state, machine) || run_body_stage(state, machine) == BodyStage::handed_off) return;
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
    state.gif_written = true;
}

// --help shows what an empty command line shows; --version the first line.
bool answered_convention(platform::Machine& machine, platform::Convention convention) {
    switch (convention) {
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

// The folder given with -o, checked before anything runs; false when it
// cannot take the GIF.
bool take_output_dir(RunState& state, platform::Machine& machine, const std::string& dir) {
    if (dir.empty()) return true;
    auto problem = platform::output_dir_problem(dir);
    const auto dos_form = platform::dos_name_from_host(dir);
    if (!problem && !dos_form) problem = platform::no_dos_form_reason;
    if (problem) {
        machine.diagnostics.report(dir, *problem);
        return false;
    }
    state.output_dir = dir;
    // "/" separates in DOS names too, and shows as the user wrote it.
    state.output_folder = dos_form->ends_with('/') ? *dos_form : *dos_form + '/';
    return true;
}

// The trap shows a number; standard error says what it stood for, and what
// to do where the host caused it.
void report_error(platform::Diagnostics& diagnostics, int number, std::string_view name, std::string_view why,
                  int host_errno = 0) {
    std::string line(why.empty() ? platform::dos_error_meaning(number) : why);
    line += " (error " + std::to_string(number) + ")";
    if (const std::string advice = platform::host_advice(number, host_errno); !advice.empty()) line += "; " + advice;
    diagnostics.report(name, line);
}

int written_or_failed(const RunState& state) {
    return state.gif_written ? platform::exit_status::done : platform::exit_status::failed;
}

// Runs the steps and the end they take; the exit status tells a script
// whether the run has its GIF (an error trap never counts as done).
int run_to_its_end(RunState& state, platform::Machine& machine) {
    try {
        run_steps(state, machine);
        closing_sequence(state, machine);
        return written_or_failed(state);
    } catch (const EndRun& end) {
        machine.files.close_all();
        return end.usage_screen ? platform::exit_status::usage : platform::exit_status::failed;
    } catch (const GoToClosingSequence&) {
        closing_sequence(state, machine);
        return written_or_failed(state);
    } catch (const RunError& error) {
        report_error(machine.diagnostics, error.number, {}, error.why);
        error_trap(state, machine, error.number);
    } catch (const platform::PlatformError& error) {
        report_error(machine.diagnostics, error.number, error.name, error.reason, error.host_errno);
        error_trap(state, machine, error.number);
    } catch (const std::bad_alloc&) {
        report_error(machine.diagnostics, platform::dos_error::out_of_memory, {}, {});
        error_trap(state, machine, platform::dos_error::out_of_memory);
    }
    return platform::exit_status::failed;
}

// The screen shows the picture with its first palette; dad keeps every line's.
void note_line_palettes(const RunState& state, platform::Machine& machine) {
    const bool mask = state.masking == iff::Masking::has_mask;
    if (!dad_reads(false, state.plane_count, mask, state.camg_seen)) return;
    const std::string picture = machine.files.as_typed(state.picture_path);
    machine.diagnostics.report(state.picture_path, "its palette changes from line to line (" +
                                                       state.line_palettes_chunk +
                                                       "), which the screen shows with its first colours only; dad " +
                                                       picture + " converts it with every line's colours");
}

}  // namespace

BodyStage run_body_stage(RunState& state, platform::Machine& machine) {
    choose_default_mode(state, machine);
    if (is_dad_picture(state)) {
        state.gif_written = hand_off_to_dad(state, machine) == HandOffOutcome::gif_written;
        return BodyStage::handed_off;
    }
    if (!state.line_palettes_chunk.empty()) note_line_palettes(state, machine);
    unpack_body(state, machine);
    return BodyStage::unpacked;
}

int run_rastova(platform::Machine& machine) {
    const platform::HostOptions options = platform::read_host_options(machine.program.arguments);
    if (!options.refused.empty()) {
        machine.diagnostics.report(options.refused, options.why_refused);
        return platform::exit_status::usage;
    }
    if (answered_convention(machine, options.convention)) return platform::exit_status::done;
    // The command tail is the program's own words; the options are the host's.
    machine.program.arguments = options.operands;
    if (refused_names(machine)) return platform::exit_status::failed;
    RunState state;
    if (!take_output_dir(state, machine, options.output_dir)) return platform::exit_status::failed;
    machine.diagnostics.cp437_names = true;
    machine.diagnostics.name_as_given = [&files = machine.files](std::string_view name) {
        return files.as_typed(name);
    };
    return run_to_its_end(state, machine);
}

}  // namespace rastova
