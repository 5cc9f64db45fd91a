#include "ham_viewer/gif_viewer.h"

#include <algorithm>

#include "base/run_exits.h"
#include "formats/gif.h"
#include "ham_viewer/half_even.h"
#include "ham_viewer/lzw_decoder.h"
#include "ham_viewer/unchained_screen.h"
#include "platform/host/error.h"
#include "screen/palettes.h"
#include "screen/primitives.h"

namespace rastova {

namespace {

using platform::DosFiles;
using platform::FileHandle;

constexpr int tall_width = platform::unchained_screen_size.width;
constexpr int tall_height = platform::unchained_screen_size.height;
constexpr int last_screen_column = tall_width - 1;
constexpr int last_screen_row = tall_height - 1;
constexpr int standard_height = platform::screen_size(platform::video_mode::vga_320x200x256).height;
constexpr int16_t banked_screen_mode = platform::video_mode::tseng_640x480x256;

constexpr int dac_shift = 2;  // 8-bit colour levels to the DAC's 6 bits

constexpr size_t gif_dac_table_bytes = 802;
constexpr size_t viewer_read_buffer_bytes = 64010;
constexpr size_t viewer_string_table_bytes = 26002;

// The string table the route lends the decoder, at the start of the larger
// block the route reserves for it, so that memory runs out where it did.
struct ViewerStringTable {
    StringTable table;
    std::array<uint8_t, viewer_string_table_bytes - sizeof(StringTable)> unused;
};
static_assert(sizeof(ViewerStringTable) == viewer_string_table_bytes);

[[noreturn]] void missing_number() {
    throw RunError{platform::dos_error::illegal_function_call, "the converted GIF ends inside its header"};
}

// The viewer's own file reading takes exactly the bytes it asks for, so that
// the decoders start at the file's DOS position. A byte or word that the file
// no longer holds cannot become a number: error 5.
uint8_t read_number(DosFiles& files, FileHandle handle) {
    uint8_t byte = 0;
    if (files.read(handle, &byte, 1) != 1) missing_number();
    return byte;
}

// A record the file no longer holds whole cannot become numbers either.
template <class Record>
Record read_record(DosFiles& files, FileHandle handle) {
    Record record;
    const auto bytes = formats::bytes_of(record);
    if (files.read(handle, bytes.data(), bytes.size()) != bytes.size()) missing_number();
    return record;
}

void pass_over(DosFiles& files, FileHandle handle, size_t count) { files.read(handle, count); }

// Reads single bytes up to and including the first that is wanted; false when
// the file ends first.
bool find_byte(DosFiles& files, FileHandle handle, uint8_t wanted) {
    uint8_t byte = 0;
    while (files.read(handle, &byte, 1) == 1)
        if (byte == wanted) return true;
    return false;
}

// A local colour table stands between the image descriptor and the code size
// byte; it is not image data.
void pass_over_local_table(DosFiles& files, FileHandle handle, uint8_t packed) {
    if (packed & gif::colour_table_flag)
        pass_over(files, handle, gif::bytes_per_colour * static_cast<size_t>(gif::colours_of(packed)));
}

struct GifScreen {
    int width = 0;
    int height = 0;
    int colours = 0;
};

// The signature is looked for at its first byte; what stands before it is passed over.
GifScreen read_gif_header(DosFiles& files, FileHandle handle, std::vector<uint8_t>& gif_dac_table) {
    find_byte(files, handle, static_cast<uint8_t>(gif::Header{}.signature[0]));
    pass_over(files, handle, sizeof(gif::Header) - 1);
    const auto descriptor = read_record<gif::ScreenDescriptor>(files, handle);
    GifScreen screen;
    screen.width = descriptor.width.value();
    screen.height = descriptor.height.value();
    screen.colours = gif::colours_of(descriptor.packed);
    const size_t table_bytes = gif::bytes_per_colour * static_cast<size_t>(screen.colours);
    std::vector<uint8_t> table = files.read(handle, table_bytes);
    if (table.size() < table_bytes) missing_number();
    for (size_t i = 0; i < table.size(); ++i) gif_dac_table[i] = static_cast<uint8_t>(table[i] >> dac_shift);
    return screen;
}

struct Image {
    gif::ImageRegion region;
    int16_t min_code_size = 0;
};

// The separator has been read; the rest of the descriptor follows it.
Image read_image_descriptor(DosFiles& files, FileHandle handle) {
    gif::ImageDescriptor descriptor;
    const auto after_separator = formats::bytes_of(descriptor).subspan(sizeof descriptor.separator);
    if (files.read(handle, after_separator.data(), after_separator.size()) != after_separator.size()) missing_number();
    Image image;
    image.region = {static_cast<int16_t>(descriptor.left.value()), static_cast<int16_t>(descriptor.top.value()),
                    static_cast<int16_t>(descriptor.width.value()), static_cast<int16_t>(descriptor.height.value()),
                    (descriptor.packed & gif::interlaced_flag) != 0};
    pass_over_local_table(files, handle, descriptor.packed);
    image.min_code_size = read_number(files, handle);
    return image;
}

// A file without an image separator leaves the screen black.
void decode_first_image(DecoderContext& context, platform::Machine& machine) {
    if (!find_byte(machine.files, context.handle, gif::image_separator)) return;
    const Image image = read_image_descriptor(machine.files, context.handle);
    const gif::ImageRegion& region = image.region;
    // What the decoder refuses leaves the screen as the route set it up.
    (void)decode_gif_scaled(context, machine, image.min_code_size, region.left, region.top, region.width, region.height,
                            region.interlaced ? 1 : 0);
}

void show_on_320x400(RunState& state, platform::Machine& machine) {
    set_mode_320x400(machine.video);
    machine.files.close_all();
    state.picture_file = -1;
    std::vector<uint8_t> gif_dac_table(gif_dac_table_bytes, 0);
    std::vector<uint8_t> read_buffer = machine.memory.allocate(viewer_read_buffer_bytes);
    std::vector<ViewerStringTable> string_table = machine.memory.allocate<ViewerStringTable>(1);
    FileHandle handle = machine.files.open_read(state.gif_path);

    GifScreen gif = read_gif_header(machine.files, handle, gif_dac_table);
    const bool no_scaling = gif.width == tall_width && gif.height == tall_height;
    DecoderContext context;
    ViewerMap row_map{};
    if (!no_scaling) {
        ViewerMap column_map = viewer_column_map(gif.width);
        load_column_map(context, column_map);
        row_map = viewer_row_map(gif.height);
    }
    load_row_map(context, row_map);
    set_decoder_context(context, unchained_bytes_per_row, platform::video_segment::vga, no_scaling ? 1 : 0,
                        std::span(&string_table.front().table, 1), read_buffer, handle);
    set_dac_block(machine.video, gif_dac_table);
    decode_first_image(context, machine);
    if (gif.height < tall_height) fill_row_gaps(machine.video, row_map, gif.height);
    machine.files.close(handle);
}

void show_in_bios_mode(RunState& state, platform::Machine& machine) {
    DosFiles& files = machine.files;
    FileHandle handle = files.open_read(state.gif_path);
    pass_over(files, handle, sizeof(gif::Header));
    const auto descriptor = read_record<gif::ScreenDescriptor>(files, handle);
    const int bits_per_pixel = (descriptor.packed & gif::table_size_field) + 1;
    state.cmap_length = static_cast<int16_t>(gif::bytes_per_colour * gif::colours_of(descriptor.packed));
    state.cmap_data = files.read(handle, static_cast<size_t>(state.cmap_length));
    if (state.cmap_data.size() < static_cast<size_t>(state.cmap_length)) missing_number();

    if (state.picture_width == tall_width && state.picture_height > standard_height)
        state.screen_mode = banked_screen_mode;
    machine.video.set_mode(state.screen_mode);
    setup_vga_palette(state, machine.video);

    // The descriptor and code size byte are passed over (and a local colour
    // table behind them): the picture's size stands for the image's, the
    // table's bits for the code size (a two-colour table still has codes of
    // size 2).
    gif::ImageDescriptor image;
    const auto image_bytes = formats::bytes_of(image);
    if (files.read(handle, image_bytes.data(), image_bytes.size()) == image_bytes.size())
        pass_over_local_table(files, handle, image.packed);
    pass_over(files, handle, 1);
    int32_t position = decode_gif_rows(machine, handle, state.screen_mode,
                                       static_cast<int16_t>(std::max(bits_per_pixel, gif::smallest_min_code_size)), 0,
                                       0, state.picture_width, state.picture_height, 0);
    // A refusal of the decoder is a position below 1, which no file has.
    if (position < 1)
        throw RunError{platform::dos_error::bad_record_number, state.gif_path + ": its picture data cannot be decoded"};
    files.seek(handle, position);
    files.close(handle);
}

}  // namespace

ViewerMap viewer_column_map(int gif_width) {
    ViewerMap map{};
    for (int i = 0; i <= gif_width && i < viewer_map_entries; ++i)
        map[i] = static_cast<int16_t>(
            gif_width < tall_width ? i : divide_half_to_even(long{last_screen_column} * i, gif_width));
    return map;
}

ViewerMap viewer_row_map(int gif_height) {
    ViewerMap map{};
    if (gif_height <= 0) return map;
    for (int i = 0; i <= gif_height && i < viewer_map_entries; ++i)
        map[i] = static_cast<int16_t>(last_screen_row * i / gif_height);
    return map;
}

void fill_row_gaps(platform::VideoAdapter& video, const ViewerMap& row_map, int gif_height) {
    for (int i = 0; i <= gif_height && i + 1 < viewer_map_entries; ++i) {
        if (row_map[i + 1] == row_map[i] + 1) continue;
        for (int x = 0; x <= last_screen_column; ++x)
            put_pixel_unchained(
                video, platform::video_segment::vga, unchained_bytes_per_row, x, row_map[i] + 1,
                get_pixel_unchained(video, platform::video_segment::vga, unchained_bytes_per_row, x, row_map[i]));
    }
}

void show_converted_gif(RunState& state, platform::Machine& machine) {
    if (state.picture_width == tall_width && state.picture_height == tall_height)
        show_on_320x400(state, machine);
    else
        show_in_bios_mode(state, machine);
}

}  // namespace rastova
