// One run of the main program: start-up, the steps in their order, and the
// ends they may take.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// The BODY stage of the chunk walk: the default mode and its lines, the DAD
// test (a DAD picture leaves the road here), then the planes.
void run_body_stage(RunState& state, platform::Machine& machine);

// Runs the program on the machine and returns its exit status: 0 when the
// GIF was written (or --help or --version answered), 1 when the run ended
// without it, 2 when no picture was named or an option was wrong.
[[nodiscard]] int run_rastova(platform::Machine& machine);

}  // namespace rastova
