// One picture taken through the chunk parser and the display decision on a
// scripted machine, with the end each step took. Header-only, so that only
// the test programs that link the main program's code use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_exits.h"
#include "base/run_state.h"
#include "ilbm/chunk_parser.h"
#include "platform/host/error.h"
#include "run/command_line.h"
#include "run/run_flow.h"
#include "screen/display_decision.h"
#include "support/scripted_machine.h"
#include "support/temp_dir.h"

namespace test_support {

enum class StepEnd { returned, end_run, closing_sequence, run_error };

struct StepResult {
    StepEnd end = StepEnd::returned;
    int error = 0;
    bool operator==(const StepResult&) const = default;
};

inline const char* step_end_name(StepEnd end) {
    switch (end) {
        case StepEnd::returned: return "returned";
        case StepEnd::end_run: return "end_run";
        case StepEnd::closing_sequence: return "closing_sequence";
        case StepEnd::run_error: return "run error";
    }
    return "?";
}

template <typename Step>
StepResult run_step(Step step) {
    try {
        step();
        return {};
    } catch (const rastova::EndRun&) {
        return {StepEnd::end_run};
    } catch (const rastova::GoToClosingSequence&) {
        return {StepEnd::closing_sequence};
    } catch (const rastova::RunError& error) {
        return {StepEnd::run_error, error.number};
    } catch (const platform::PlatformError& error) {
        return {StepEnd::run_error, error.number};
    }
}

inline constexpr std::string_view picture_name = "PIC.LBM";

// The words after the picture's name on the command line ("V2 ND").
inline std::vector<std::string> command_words(std::string_view words) {
    std::vector<std::string> arguments{std::string(picture_name)};
    size_t at = 0;
    while (at < words.size()) {
        size_t end = std::min(words.find(' ', at), words.size());
        arguments.emplace_back(words.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

struct PictureRun {
    // On a Tandy 1000 when asked, so that T is accepted.
    explicit PictureRun(const std::vector<uint8_t>& file, std::string_view words = "", bool tandy = false)
        : scripted(command_words(words)) {
        write_file(scripted.drive('C') / std::string(picture_name), file);
        if (tandy) std::copy_n("TANDY", 5, machine().video.rom_text.begin());
        rastova::read_command_line(state, machine());
        for (int i = 0; i < 8; ++i) state.bit_value[i] = static_cast<int16_t>(1 << i);
    }

    // The chunk walk with the picture open and the BODY stage after it, as
    // the run flow calls them; a walk without a BODY and a hand-off go on to
    // the closing sequence.
    StepResult read() {
        bool closing = false;
        const StepResult ended = run_step([&] {
            state.picture_file = machine().files.open_read(state.picture_path);
            closing = !rastova::read_ilbm_chunks(state, machine()) ||
                      rastova::run_body_stage(state, machine()) == rastova::BodyStage::handed_off;
            if (state.picture_file >= 0) machine().files.close(state.picture_file);
            state.picture_file = -1;
        });
        return closing ? StepResult{StepEnd::closing_sequence} : ended;
    }
    StepResult display() {
        return run_step([&] { rastova::decide_display(state, machine()); });
    }

    platform::Machine& machine() { return scripted.machine; }
    std::string& transcript() { return scripted.machine.console.transcript; }

    ScriptedMachine scripted;
    rastova::RunState state;
};

}  // namespace test_support
