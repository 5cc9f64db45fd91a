// What the command line asks the display to be.
#pragma once

#include <cstdint>

namespace rastova {

// Display requests (display_option), by the numbers the display table knows them by.
enum class DisplayOption : int16_t {
    vga = 0,        // V or VG
    ega = 1,        // E, EG or T
    vga16 = 2,      // V2
    cga = 3,        // C
    hercules = 4,   // H
    mono = 5,       // M
    standard = 10,  // Default
};

}  // namespace rastova
