// The converter's GIF87a file: a picture written beside its source through
// the encoder of ham/gif_stream.h.
#pragma once

#include "ham/gif_stream.h"
#include "ham/ham_picture.h"
#include "ham/text_output.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace dad {

constexpr int dad_colour_resolution = 4;
constexpr const char* cannot_open_text = "Can't open file\n";

// Writes the picture's GIF (drive, directory and base name of its source,
// extension .GIF). Every failure is handled inside: a GIF that cannot be
// written whole is not written, and an older one of that name stays as it was.
void write_gif_for(HamPicture& picture, platform::DosFiles& files, const platform::Memory& memory, TextOutput& out,
                   platform::Diagnostics& diagnostics);

}  // namespace dad
