// The adapter's picture as a PNG file, for a person or a program to look at
// what the screen showed.
#pragma once

#include <filesystem>

#include "platform/host/diagnostics.h"
#include "platform/pc/video.h"

namespace platform {

// Writes an 8-bit RGB PNG of the picture's geometry, encoded by the display
// module. The file appears whole or not at all: it is written beside its
// name and renamed into place. Throws std::runtime_error naming the file and
// what went wrong.
void write_png(const std::filesystem::path& path, const RgbImage& image, Diagnostics& diagnostics);

}  // namespace platform
