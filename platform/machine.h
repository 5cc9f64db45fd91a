// The platform parts of one run: files and drives, program, console, video
// adapter and memory. The programs build the host machine; tests build one
// with scripted parts.
#pragma once

#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "platform/host/diagnostics.h"
#include "platform/host/program.h"
#include "platform/pc/console.h"
#include "platform/pc/video.h"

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
