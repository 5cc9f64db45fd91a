// One whole run of the main program on the scripted machine, the input being
// the picture file; its first byte chooses the display word.
#include <array>
#include <cstdint>
#include <string>

#include "run/run_flow.h"
#include "support/scripted_machine.h"

namespace {

const std::array<std::string, 12> display_words{"", "V", "VG", "EG", "E", "V2", "C", "H", "M", "T", "ND", "D"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::string> arguments{"PIC.LBM"};
    const std::string& word = display_words[data[0] % display_words.size()];
    if (!word.empty()) arguments.push_back(word);
    arguments.push_back("/NK");
    test_support::ScriptedMachine scripted(arguments);
    // A hand-off to the converter must not start a real program.
    scripted.machine.program.starter = [](const auto&, const auto&, const auto&) { return 0; };
    test_support::write_file(scripted.drive('C') / "PIC.LBM", std::vector<uint8_t>(data + 1, data + size));
    rastova::run_rastova(scripted.machine);
    return 0;
}
