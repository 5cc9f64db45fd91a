// Hold-and-modify pictures go to the separate converter program.
#pragma once

#include <cstdint>

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// A CAMG picture of six or more planes is converted by the DAD program.
bool is_dad_picture(const RunState& state);

// What the run has once the converter has run: the run goes on to the
// closing sequence either way.
enum class HandOffOutcome { gif_written, no_gif };

// Runs the converter on the picture and greys and shows its GIF as asked.
// A converter that leaves no GIF of its own to grey or show is run-time
// error 5 when grey shades were asked for, else 53; asked for neither, it
// is the no_gif outcome.
[[nodiscard]] HandOffOutcome hand_off_to_dad(RunState& state, platform::Machine& machine);

// (11 red + 60 green + 29 blue) / 100, rounded, halves to even.
uint8_t grey_level(uint8_t red, uint8_t green, uint8_t blue);

// Puts a version of the GIF at gif_path in its place whose global colour
// table holds grey levels; nothing else in the file changes. Error 5 when the
// file is missing (it is not made) or ends before its packed byte or inside
// a colour; 75 when a link stands at its name.
void grey_gif_palette(const RunState& state, platform::Machine& machine);

}  // namespace rastova
