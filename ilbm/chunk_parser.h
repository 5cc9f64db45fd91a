// IFF ILBM chunk walk of the open picture file, up to and through its BODY.
#pragma once

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// Walks the chunks of state.picture_file into the run state up to the BODY
// chunk and returns true with the file at the BODY's first byte; what comes
// then is the run flow's. False, having said why, when the file ends before
// a BODY.
[[nodiscard]] bool read_ilbm_chunks(RunState& state, platform::Machine& machine);

}  // namespace rastova
