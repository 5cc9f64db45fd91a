// The converter's GIF87a file: a picture written beside its source through
// the encoder of ham/gif_stream.h.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "ham/gif_stream.h"
#include "ham/ham_picture.h"
#include "ham/text_output.h"
#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "platform/host/diagnostics.h"

namespace dad {

constexpr int dad_colour_resolution = 4;
// Of the pictures read at 8 bits a component.
constexpr int full_colour_resolution = 8;
constexpr const char* cannot_open_text = "Can't open file\n";

// The DOS name of a picture's GIF: the drive, directory and base name of its
// source, extension .GIF; in output_folder (a DOS path ending in "\\") when
// one is given.
std::string gif_name_for(const std::string& source_name, const std::string& output_folder = {});

// Writes the picture's GIF under gif_name, true when it was written. Every
// failure is handled inside: a GIF that cannot be written whole is not
// written, an older one of that name stays as it was, and a write the host
// refused is reported with the host's reason.
// The byte sink of a GIF file being written: single bytes, and whole
// sub-blocks; 0 or write_failed.
struct GifOutput;
struct OutputSink {
    GifOutput& output;
    int operator()(int value) const;
    int operator()(std::span<const uint8_t> bytes) const;
};

// Writes a GIF under gif_name with encode, which returns gif_ok or the
// encoder's failure; true when it was written, with write_gif_for's care
// for an older GIF and for failures.
bool write_gif_file(const std::string& gif_name, platform::DosFiles& files, TextOutput& out,
                    platform::Diagnostics& diagnostics, const std::function<int(const OutputSink&)>& encode);

bool write_gif_for(HamPicture& picture, const std::string& gif_name, platform::DosFiles& files,
                   const platform::Memory& memory, TextOutput& out, platform::Diagnostics& diagnostics);

}  // namespace dad
