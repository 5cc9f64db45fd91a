// Where the DAD converter is, and its run under the name it runs by.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/machine.h"

namespace rastova {

constexpr const char* shipped_name = "DAD.OVL";
constexpr const char* runnable_name = "DAD.EXE";

// The converter's names, and the lock on its folder that keeps other runs'
// hands off them from the look for it to the rename back.
struct ConverterPlace {
    std::string ham_program = shipped_name;
    std::string ham_runnable = runnable_name;
    platform::FolderLock lock;
};

// The converter in the current folder, beside the running program or in
// the install folder, else where the user says it is (a folder typed with
// or without its final separator). In each folder looked at, a converter
// left under its runnable name by a run that ended early gets its shipped
// name back first.
ConverterPlace find_converter(platform::Machine& machine);

// Runs the converter with the picture's name as its one argument, under its
// runnable name where its folder can be written and under its own name where
// it cannot. Whatever ends the run, the converter has its shipped name back:
// the interactive signals are passed to it and end the run only then.
void run_converter(const std::string& picture_path, platform::Machine& machine, ConverterPlace& place);

}  // namespace rastova
