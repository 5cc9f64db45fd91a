// One run of the main program: start-up, the steps in their order, and the
// ends they may take.
#pragma once

#include "platform/machine.h"

namespace rastova {

// Runs the program on the machine and returns its exit code (always 0).
int run_rastova(platform::Machine& machine);

}  // namespace rastova
