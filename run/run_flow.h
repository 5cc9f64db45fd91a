// One run of the main program: start-up, the steps in their order, and the
// ends they may take.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// The BODY stage of the chunk walk: the default mode and its lines, the DAD
// test (a DAD picture leaves the road here), then the planes.
void run_body_stage(RunState& state, platform::Machine& machine);

// Runs the program on the machine and returns its exit code (always 0).
[[nodiscard]] int run_rastova(platform::Machine& machine);

}  // namespace rastova
