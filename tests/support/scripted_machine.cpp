#include "support/scripted_machine.h"

namespace test_support {

ScriptedMachine::ScriptedMachine(std::vector<std::string> arguments) {
    for (char letter : {'A', 'B', 'C'}) {
        std::filesystem::create_directories(drive(letter));
        machine.files.drive_roots[letter] = drive(letter);
        machine.files.current_directories[letter] = "";
        machine.files.scripted_free_space[letter] = {roomy_sectors_per_cluster, roomy_free_clusters, sector_bytes};
    }
    machine.files.current_drive = 'C';
    machine.program.arguments = std::move(arguments);
    machine.program.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
}

}  // namespace test_support
