// The display mode: the default mode chosen from the picture at its BODY
// chunk, and the final mode decided from it and the display request.
#pragma once

#include "platform/machine.h"
#include "run/run_state.h"

namespace rastova {

// Sets the default screen_mode, reserves the plane buffers, checks the
// display request and prints the information lines.
void choose_default_mode(RunState& state, platform::Machine& machine);

// Sets the final mode and puts the picture on the screen with its colours.
void decide_display(RunState& state, platform::Machine& machine);

}  // namespace rastova
