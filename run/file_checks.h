// Free disk space (and the two-drive arrangement), the picture's presence
// and the question before an existing GIF is overwritten.
#pragma once

#include "platform/machine.h"
#include "run/run_state.h"

namespace rastova {

void check_files_and_disk(RunState& state, platform::Machine& machine);

}  // namespace rastova
