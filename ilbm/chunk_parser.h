// IFF ILBM chunk walk of the open picture file, up to and through its BODY.
#pragma once

#include "platform/machine.h"
#include "run/run_state.h"

namespace rastova {

// Walks the chunks of state.picture_file into the run state and runs the
// BODY stage when the BODY chunk is reached.
void read_ilbm_chunks(RunState& state, platform::Machine& machine);

}  // namespace rastova
