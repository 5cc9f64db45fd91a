// IFF ILBM chunk walk of the open picture file, up to and through its BODY.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// What the run does once the walk reaches the BODY, with the file positioned
// at its first byte. The run flow supplies it, so the reader knows nothing of
// display modes or of the converter.
using BodyStage = void (*)(RunState& state, platform::Machine& machine);

// Walks the chunks of state.picture_file into the run state and runs the
// BODY stage when the BODY chunk is reached.
void read_ilbm_chunks(RunState& state, platform::Machine& machine, BodyStage body_stage);

}  // namespace rastova
