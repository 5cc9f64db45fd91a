#include "screen/display_decision.h"

#include "run/run_exits.h"

namespace rastova {

void choose_default_mode(RunState&, platform::Machine&) {}

void decide_display(RunState&, platform::Machine&) { throw GoToClosingSequence{}; }

}  // namespace rastova
