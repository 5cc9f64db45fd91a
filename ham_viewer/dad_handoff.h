// Hold-and-modify pictures go to the separate converter program.
#pragma once

#include "platform/machine.h"
#include "run/run_state.h"

namespace rastova {

// A CAMG picture of six or more planes is converted by the DAD program.
bool is_dad_picture(const RunState& state);

// Runs the converter on the picture, greys and shows its GIF as asked, and
// ends the run through the closing sequence.
[[noreturn]] void hand_off_to_dad(RunState& state, platform::Machine& machine);

}  // namespace rastova
