// Small IFF and raw picture files made byte by byte, and ways to read them
// through the converter's own readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "ham/ham_picture.h"
#include "ham/picture_kind.h"
#include "platform/dos/memory.h"

namespace ham_test {

using Bytes = std::vector<uint8_t>;

Bytes chunk(std::string_view id, const Bytes& data);
Bytes bmhd(int width, int height, int planes, int compression, int masking = 0);
Bytes camg(uint32_t mode);
Bytes cmap(const std::vector<dad::PaletteEntry>& entries);
// FORM around the chunks.
Bytes iff(const std::vector<Bytes>& chunks, std::string_view form_type = "ILBM");
// A CAT, LIST or PROP (or FORM) of that type around the parts.
Bytes group(std::string_view id, std::string_view type, const std::vector<Bytes>& parts);
// Uncompressed BODY data for pixel values (row-major), planes interleaved per row.
Bytes plain_rows(const std::vector<uint8_t>& values, int width, int height, int planes);
// The same for values of up to 32 planes; with a mask (one flag per pixel),
// each row's mask plane follows its colour planes.
Bytes planar_rows(const std::vector<uint32_t>& values, int width, int height, int planes,
                  const std::vector<bool>& mask = {});
// Chunky rows of one byte per pixel, padded to an even length.
Bytes chunky_rows(const std::vector<uint8_t>& values, int width, int height);
// ByteRun1 packing of rows of the given length, each row packed on its own.
Bytes byterun1(const Bytes& rows, size_t row_length);
// A raw file: six 320x200 planes of the values.
Bytes raw_planes(const std::vector<uint8_t>& values);
// A whole HAM IFF of the given 6-bit values with a 16-entry colour map.
Bytes ham_iff(const std::vector<uint8_t>& values, int width, int height, const std::vector<dad::PaletteEntry>& map);

// A small HAM picture of one 12-bit colour.
Bytes solid_picture(uint16_t colour);
// The 12-bit colour of a GIF file's first pixel, or nothing when it is no GIF.
std::optional<uint16_t> gif_colour(const std::filesystem::path& gif);

// Reads through read_iff when the bytes start with "FORM", else read_raw_ham.
dad::Refusable<dad::HamPicture> read_or_refuse(const Bytes& file, bool grey_output = false,
                                               const platform::Memory& memory = {});
std::optional<dad::HamPicture> read_picture(const Bytes& file, bool grey_output = false,
                                            const platform::Memory& memory = {});
// The 12-bit colours of a picture's store; the 24-bit colours of a picture of
// 8-bit components, decoded from its held body.
std::vector<uint16_t> colours_of(const dad::HamPicture& picture);
std::vector<dad::FullColour> full_colours_of(const dad::HamPicture& picture);
// The 12-bit colour of the upper four bits of each component.
uint16_t upper_nibbles(dad::FullColour colour);
// Either, as 12-bit colours (the upper four bits of each 8-bit component).
std::vector<uint16_t> twelve_bit_colours_of(const dad::HamPicture& picture);
// What the 12-bit reduction makes of 24-bit colours (the upper four bits of
// each component, the 256 most frequent kept): the colours its GIF decodes to.
std::vector<dad::FullColour> reduced_in_twelve_bits(int width, int height, const std::vector<dad::FullColour>& colours);

// A picture whose store already holds the given colours (or plane values).
dad::HamPicture picture_of(int width, int height, const std::vector<uint16_t>& values);

}  // namespace ham_test
