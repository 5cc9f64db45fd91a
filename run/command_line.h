// The command tail: picture and GIF names and the display words.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

void read_command_line(RunState& state, platform::Machine& machine);
// The nineteen lines that follow the start-up lines when no picture is named.
void show_usage(platform::Console& console);
// Looks for "TANDY" in the ROM text at 0xFC00.
void tandy_check(RunState& state, platform::Machine& machine);

}  // namespace rastova
