// A machine of scripted parts for tests: drives A:, B: and C: in a temporary
// folder (C: current, at its root), plenty of free space, a scripted console
// and the given command-line arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "support/temp_dir.h"

namespace test_support {

constexpr uint16_t roomy_sectors_per_cluster = 8;
constexpr uint16_t roomy_free_clusters = 50000;
constexpr uint16_t sector_bytes = 512;

// Gives the machine its scripted drives in folders A, B and C of the given
// folder (made when missing), and the arguments.
void script_machine(platform::Machine& machine, const std::filesystem::path& folder,
                    std::vector<std::string> arguments);

struct ScriptedMachine {
    explicit ScriptedMachine(std::vector<std::string> arguments = {});

    std::filesystem::path drive(char letter) const { return dir.path / std::string(1, letter); }

    TempDir dir;
    platform::Machine machine;
};

}  // namespace test_support
