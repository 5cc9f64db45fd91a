#include "run/command_line.h"

#include "run/run_exits.h"

namespace rastova {

void read_command_line(RunState&, platform::Machine&) { throw EndRun{}; }

void tandy_check(RunState&, platform::Machine&) {}

}  // namespace rastova
