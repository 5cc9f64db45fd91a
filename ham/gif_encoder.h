// The converter's GIF87a writer: a picture written beside its source, and the
// self-contained encoder that pulls pixels and pushes bytes through callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>

#include "ham/ham_picture.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace dad {

// Encoder results.
constexpr int gif_ok = 0;
constexpr int end_of_pixels = -1;
constexpr int no_memory = -2;
constexpr int bad_bits = -3;
constexpr int write_failed = -4;

constexpr int dad_colour_resolution = 4;
constexpr const char* cannot_open_text = "Can't open file\n";

// Returns the next pixel value 0..255, end_of_pixels, or another negative failure.
using NextPixel = std::function<int()>;
// Writes the low 8 bits of the value; returns 0 or write_failed.
using PutByte = std::function<int(int)>;
// No palette: the optional colour table is left out.
using Palette = std::optional<std::span<const PaletteEntry>>;

// Writes the picture's GIF (drive, directory and base name of its source,
// extension .GIF). Every failure is handled inside: a GIF that cannot be
// written whole is not written, and an older one of that name stays as it was.
void write_gif_for(HamPicture& picture, platform::DosFiles& files, const platform::Memory& memory, std::ostream& out,
                   platform::Diagnostics& diagnostics);

[[nodiscard]] int gif_encode(const NextPixel& next_pixel, const PutByte& put_byte, int width, int height,
                             int colour_resolution, int interlaced, int bits, bool scale,
                             std::span<const PaletteEntry> palette, const platform::Memory& memory);

[[nodiscard]] int write_screen_header(const PutByte& put_byte, int width, int height, int colour_resolution,
                                      int background, int bits, bool scale, Palette palette);
[[nodiscard]] int write_image_descriptor(const PutByte& put_byte, int left, int top, int width, int height,
                                         int colour_resolution, int interlaced, int bits, bool scale, Palette palette);
[[nodiscard]] int write_colour_table(const PutByte& put_byte, int colour_resolution, int bits, bool scale,
                                     std::span<const PaletteEntry> palette);
[[nodiscard]] int lzw_compress(int bits, const NextPixel& next_pixel, const PutByte& put_byte,
                               const platform::Memory& memory);

}  // namespace dad
