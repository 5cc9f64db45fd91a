// The platform parts of one run: files and drives, program, console, video
// adapter and memory. The programs build the host machine; tests build one
// with scripted parts.
#pragma once

#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/program.h"
#include "platform/video.h"

namespace platform {

struct Machine {
    DosFiles files;
    Program program;
    Console console;
    VideoAdapter video;
    Memory memory;
    Diagnostics diagnostics{"rastova"};
};

}  // namespace platform
