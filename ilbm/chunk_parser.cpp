#include "ilbm/chunk_parser.h"

#include "run/run_exits.h"

namespace rastova {

void read_ilbm_chunks(RunState&, platform::Machine&) { throw GoToClosingSequence{}; }

}  // namespace rastova
