// One run of the main program: start-up, the steps in their order, and the
// ends they may take.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// How the BODY stage ended: the planes are in their buffers, or the
// picture went to the converter and the run goes to its closing sequence.
enum class BodyStage { unpacked, handed_off };

// The BODY stage, run once the chunk walk has reached the BODY: the default
// mode and its lines, the DAD test, then the planes.
[[nodiscard]] BodyStage run_body_stage(RunState& state, platform::Machine& machine);

// Runs the program on the machine and returns its exit status: 0 when the
// GIF was written (or --help or --version answered), 1 when the run ended
// without it, 2 when no picture was named or an option was wrong.
[[nodiscard]] int run_rastova(platform::Machine& machine);

}  // namespace rastova
