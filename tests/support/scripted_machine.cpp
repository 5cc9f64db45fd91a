#include "support/scripted_machine.h"

namespace test_support {

void script_machine(platform::Machine& machine, const std::filesystem::path& folder,
                    std::vector<std::string> arguments) {
    for (char letter : {'A', 'B', 'C'}) {
        const std::filesystem::path drive = folder / std::string(1, letter);
        std::filesystem::create_directories(drive);
        machine.files.add_drive(letter, drive);
        machine.files.set_current_directory(letter, "");
        machine.files.script_free_space(letter, {roomy_sectors_per_cluster, roomy_free_clusters, sector_bytes});
    }
    machine.files.select_drive('C');
    machine.program.arguments = std::move(arguments);
    machine.program.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
}

ScriptedMachine::ScriptedMachine(std::vector<std::string> arguments) {
    script_machine(machine, dir.path, std::move(arguments));
}

}  // namespace test_support
