#include "run/file_checks.h"

namespace rastova {

void check_files_and_disk(RunState&, platform::Machine&) {}

}  // namespace rastova
