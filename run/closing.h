// The two ways a run ends after start-up: the closing sequence, and the
// error trap that every numbered run-time error reaches.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

void error_trap(RunState& state, platform::Machine& machine, int error_number);
void closing_sequence(RunState& state, platform::Machine& machine);

}  // namespace rastova
