#include "gif_writer/screen_encoder.h"

#include "gif_writer/dos_file_sink.h"
#include "gif_writer/lzw_encoder.h"
#include "screen/read_back.h"

namespace rastova {

namespace {

// The code table's block, asked for beside the output buffer as the encoder
// always has, so that a machine short of memory refuses the same way; the
// compressor keeps its string table in memory of its own.
constexpr size_t code_table_size = 20480;

}  // namespace

int32_t encode_screen_gif(platform::Machine& machine, int16_t handle, int16_t mode, int16_t min_code_size, int16_t left,
                          int16_t top, int16_t width, int16_t height, int16_t interlaced) {
    const platform::ModeLayout& layout = read_back_layout(mode);
    auto out_buffer = machine.memory.try_allocate_unset(lzw::out_buffer_size);
    if (!out_buffer) return encoder_no_memory;
    if (!machine.memory.try_allocate_unset(code_table_size)) return encoder_no_memory;
    if (!gif::valid_min_code_size(min_code_size)) return encoder_bad_code_size;

    LzwMemory memory{std::move(*out_buffer)};
    auto& video = machine.video;
    const PixelSource screen = [&video, &layout](int x, int y, std::span<uint8_t> values) {
        fetch_pixels(video, layout, x, y, values);
    };
    lzw_encode(min_code_size, {left, top, width, height, interlaced != 0}, screen, dos_file_sink(machine.files, handle),
               memory);
    return static_cast<int32_t>(machine.files.tell(handle));
}

}  // namespace rastova
