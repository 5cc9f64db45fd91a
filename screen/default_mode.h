// The default mode, chosen from the picture alone when its BODY is reached.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// Sets the default screen_mode, reserves the plane buffers, checks the
// display request and prints the information lines.
void choose_default_mode(RunState& state, platform::Machine& machine);

// Why the picture is not shown, for standard error: its size and planes,
// and the mode or display that cannot show them; names as typed.
std::string why_not_shown(const RunState& state, const platform::DosFiles& files);

}  // namespace rastova
