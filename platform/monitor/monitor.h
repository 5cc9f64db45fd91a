// The monitor of the emulated adapter on the host: what a person at the
// terminal sees, and a picture file of the screen on request.
//
// On a terminal, a graphics mode switches to the terminal's alternate screen
// and shows the adapter's picture there, in the 4:3 shape of a PC monitor,
// with the text printed since the mode was set below it; a text mode goes
// back to the ordinary screen. The picture is drawn again whenever it may
// have changed by the time the program looks at the keyboard, and when the
// window is resized. Without a terminal nothing is drawn.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/monitor/terminal_picture.h"

namespace platform {

struct MonitorSettings {
    // Empty for what the terminal shows best, which the first picture asks
    // of the display module (so that a run that draws nothing never loads it).
    std::optional<DisplayKind> display = DisplayKind::none;
    char** environment = nullptr;  // the terminal's description
    // Written with the screen while a graphics mode is on, each time the
    // program looks at the keyboard and before the mode is left, whenever the
    // screen has changed since the last time; empty for none.
    std::filesystem::path screen_file;
    std::string warning;  // a setting that could not be used, for the user
};

// RASTOVA_DISPLAY (none, symbols, sixel, kitty or iterm2; otherwise what the
// terminal shows best) and RASTOVA_SCREEN (the picture file) from the
// environment, which must outlive the monitor.
MonitorSettings monitor_settings(char** environment);

// The display kind the settings ask for, the terminal's best when they leave
// it open.
DisplayKind chosen_display(const MonitorSettings& settings, Diagnostics& diagnostics);

// Puts the monitor on the hooks of the machine's console and adapter. The
// machine must stay where it is while they are in place.
void attach_monitor(Machine& machine, const MonitorSettings& settings);

}  // namespace platform
