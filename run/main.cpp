#include "platform/machine.h"
#include "run/run_flow.h"

extern char** environ;

int main(int argc, char** argv) {
    platform::Machine machine{platform::DosFiles::host(), platform::Program::host(argc, argv, environ),
                              platform::Console::host(), {}, {}};
    return rastova::run_rastova(machine);
}
