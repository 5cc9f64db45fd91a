// The final display mode, decided from the default mode and the display
// request, and the picture put on the screen in it.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// Sets the final mode and puts the picture on the screen with its colours.
void decide_display(RunState& state, platform::Machine& machine);

}  // namespace rastova
