// Where the DAD converter is, and its run.
#pragma once

#include <string>

#include "platform/host/program_file.h"
#include "platform/machine.h"

namespace rastova {

constexpr const char* converter_name = "DAD.OVL";

// The converter beside the running program or in the install folder, else in
// the folder the user types at the question (with or without its final
// separator). The current folder is looked at only when it is one of those:
// a folder of pictures may hold anything. Each is taken only as it passes
// the checks of open_program_file; one that does not is named on standard
// error with its reason and passed over. A typed place without a converter
// is error 53 (76 when the folder is missing), and one that fails the checks
// 75.
platform::ProgramFile find_converter(platform::Machine& machine);

// Runs the converter in place, under its own name, from the file that was
// checked, with the picture's name as its one argument (after -o and the
// folder, when one was given for the GIF). Every signal that
// would end the run meanwhile is passed to the converter, and ends the run
// only once the converter has ended.
void run_converter(const std::string& picture_path, const std::string& output_dir, platform::Machine& machine,
                   const platform::ProgramFile& converter);

}  // namespace rastova
