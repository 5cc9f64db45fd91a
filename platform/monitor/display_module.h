// The display module (module/interface.h), loaded the first time a picture is
// drawn or a screen file written, from beside the running program or from
// the folder the installation puts it in.
#pragma once

#include "platform/host/diagnostics.h"
#include "platform/monitor/module/interface.h"

namespace platform {

// The module's table, loading it on the first call; null when it cannot be
// loaded, which the first call reports (where it looked and why it failed).
const display_module::Table* display_module_table(Diagnostics& diagnostics);

}  // namespace platform
