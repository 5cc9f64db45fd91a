#include "platform/machine.h"
#include "platform/monitor/monitor.h"
#include "run/run_flow.h"

extern char** environ;

int main(int argc, char** argv) {
    platform::tune_host_allocator();
    platform::Machine machine{platform::DosFiles::host(),
                              platform::Program::host(argc, argv, environ),
                              platform::Console::host(),
                              {},
                              {},
                              platform::Diagnostics::host("rastova")};
    platform::attach_monitor(machine, platform::monitor_settings(environ));
    return rastova::run_rastova(machine);
}
