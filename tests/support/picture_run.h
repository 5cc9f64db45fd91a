// One picture taken through the chunk parser and the display decision on a
// scripted machine, with the end each step took. Header-only, so that only
// the test programs that link the main program's code use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ilbm/chunk_parser.h"
#include "platform/error.h"
#include "run/run_exits.h"
#include "run/run_state.h"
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

// The display request as the command line records it for one display word.
struct DisplayRequest {
    std::string_view word;
    int16_t option;
    std::string_view name;
    int grey_shades;
};
inline constexpr DisplayRequest display_requests[] = {
    {"", rastova::display::standard, "Default", 0},
    {"V", rastova::display::vga, "VGA", 0},
    {"VG", rastova::display::vga, "VGA 256 Shades Of Grey", 1},
    {"EG", rastova::display::ega, "VGA/EGA 64 Shades Of Grey", 1},
    {"E", rastova::display::ega, "EGA", 0},
    {"V2", rastova::display::vga16, "VGA/EGA 16/256", 0},
    {"C", rastova::display::cga, "CGA", 0},
    {"H", rastova::display::hercules, "Hercules 720x348", 0},
    {"M", rastova::display::mono, "MONO 640x350", 0},
    {"T", rastova::display::ega, "Tandy 1000", 0},
};

inline void request_display(rastova::RunState& state, std::string_view word) {
    state.display_option = 0;
    state.display_name = std::string(word);
    for (const auto& request : display_requests) {
        if (request.word != word) continue;
        state.display_option = request.option;
        state.display_name = std::string(request.name);
        state.grey_shades = request.grey_shades;
        break;
    }
}

inline constexpr std::string_view picture_name = "PIC.LBM";

struct PictureRun {
    explicit PictureRun(const std::vector<uint8_t>& file, std::string_view display_word = "") {
        write_file(scripted.drive('C') / std::string(picture_name), file);
        state.picture_path = std::string(picture_name);
        request_display(state, display_word);
        for (int i = 0; i < 8; ++i) state.bit_value[i] = static_cast<int16_t>(1 << i);
    }

    // The chunk walk with the picture open, as the run flow calls it.
    StepResult read() {
        return run_step([&] {
            state.picture_file = machine().files.open_read(state.picture_path);
            rastova::read_ilbm_chunks(state, machine());
            if (state.picture_file >= 0) machine().files.close(state.picture_file);
            state.picture_file = -1;
        });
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
