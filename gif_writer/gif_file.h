// The GIF87a file written out of video memory.
#pragma once

#include "platform/machine.h"
#include "run/run_state.h"

namespace rastova {

// Writes the GIF named by gif_path from the screen, with the first beep
// after its header.
void write_gif(RunState& state, platform::Machine& machine);

}  // namespace rastova
