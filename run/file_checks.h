// Free disk space (and the two-drive arrangement), the picture's presence
// and the question before an existing GIF is overwritten.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

void check_files_and_disk(RunState& state, platform::Machine& machine);

}  // namespace rastova
