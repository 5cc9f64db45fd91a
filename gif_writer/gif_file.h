// The GIF87a file written out of video memory.
#pragma once

#include <cstdint>
#include <vector>

#include "base/run_state.h"
#include "platform/machine.h"

namespace rastova {

// Everything of the file up to and including the LZW minimum code size
// byte, and that code size, which the encoder is given too.
struct GifHeader {
    std::vector<uint8_t> bytes;
    int16_t min_code_size = 0;
};

// The header of the picture on the screen: its size, and the colours it
// was shown in. The global colour table always holds exactly the entries
// its size field announces.
GifHeader gif_header(const RunState& state, const platform::VideoAdapter& video);

// Writes the GIF named by gif_path from the screen, with the first beep
// after its header. An encoder failure is run-time error 63; a GIF of that
// name stays as it was until the new one is complete.
void write_gif(RunState& state, platform::Machine& machine);

}  // namespace rastova
