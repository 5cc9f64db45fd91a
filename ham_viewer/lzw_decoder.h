// GIF image data (variable-length-code LZW) decoded straight into video
// memory, read through a DOS handle from its current position, which must
// stand on the first sub-block's count byte. Both decoders leave the file
// pointer just after the last byte they took and return that position.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "formats/gif.h"
#include "platform/machine.h"

namespace rastova {

// The string table of both decoders: for every code the last pixel of its
// string and the code of the string without that pixel.
struct StringTable {
    std::array<uint8_t, gif::code_count> suffix;
    std::array<uint16_t, gif::code_count> prefix_code;
};
constexpr size_t string_table_bytes = 12288;
static_assert(sizeof(StringTable) == string_table_bytes);

constexpr size_t rows_read_buffer_bytes = 65280;  // the file is read this much at a time
constexpr size_t scaled_read_buffer_bytes = 61440;
constexpr int line_buffer_length = 1024;
constexpr int scaling_map_length = 1024;

constexpr int32_t decoder_memory_refused = -1;
constexpr int32_t decoder_bad_code_size = -2;

// Decodes rows of width pixels into the screen of the display mode, in
// row_order from top (interlaced or not), each row written from column left.
// Pixels that fall outside the screen, past the row buffer or below the last
// row are dropped; the code stream is still read to its end.
[[nodiscard]] int32_t decode_gif_rows(platform::Machine& machine, platform::FileHandle handle, int16_t mode,
                                      int16_t min_code_size, int16_t left, int16_t top, int16_t width, int16_t height,
                                      int16_t interlaced);

// What decode_gif_scaled works with: the unchained screen, the memory the
// caller lends it, the file, and the scaling maps.
struct DecoderContext {
    int16_t bytes_per_row = 0;
    uint16_t video_segment = 0;
    int16_t no_scaling = 0;
    std::span<StringTable> string_table;  // one table
    std::span<uint8_t> read_buffer;       // at least scaled_read_buffer_bytes
    platform::FileHandle handle = -1;
    std::array<int16_t, scaling_map_length> column_map{};
    std::array<int16_t, scaling_map_length> row_map{};
};

void set_decoder_context(DecoderContext& context, int16_t bytes_per_row, uint16_t video_segment, int16_t no_scaling,
                         std::span<StringTable> string_table, std::span<uint8_t> read_buffer,
                         platform::FileHandle handle);
// Each copies the first scaling_map_length entries (missing ones become 0).
void load_column_map(DecoderContext& context, std::span<const int16_t> column_map);
void load_row_map(DecoderContext& context, std::span<const int16_t> row_map);

// Plots every pixel into the unchained screen at once, at its decoded
// position or through the maps (of several picture columns on one screen
// column only the first is kept). Returns -2 for a code size outside 2..8 and
// -1 when the lent memory is too small, without reading.
[[nodiscard]] int32_t decode_gif_scaled(DecoderContext& context, platform::Machine& machine, int16_t min_code_size,
                                        int16_t left, int16_t top, int16_t width, int16_t height, int16_t interlaced);

}  // namespace rastova
