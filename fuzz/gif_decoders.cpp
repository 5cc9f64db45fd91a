// Both LZW decoders of the viewer, decode_gif_rows and decode_gif_scaled,
// over a file that holds image data sub-blocks. The first eleven bytes choose
// the decoder, interlacing and scaling, the display mode, the minimum code
// size and the image region (left, top, width, height, 16 bits each, low
// byte first); the rest is the file.
//
// Each decoder returns a file position within the file (or a failure code
// without reading), and a code stream that giflib decodes without fault is
// decoded to the same pixels.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "ham_viewer/gif_viewer.h"
#include "ham_viewer/lzw_decoder.h"
#include "ham_viewer/unchained_screen.h"
#include "support/gif_reader.h"
#include "support/scripted_machine.h"

namespace {

namespace fs = std::filesystem;
namespace vm = platform::video_mode;

constexpr uint8_t scaled_flag = 0x01;
constexpr uint8_t interlaced_flag = 0x02;
constexpr uint8_t no_scaling_flag = 0x04;
// This bit belongs to the second input byte, not to the flags byte: set, the byte modulo
// mode_codes is the mode number itself (0x80 gives 128 % 56 = 16); clear, the byte picks an entry
// of display_modes.
constexpr uint8_t raw_mode_flag = 0x80;
// One byte each for flags, mode and minimum code size, then four 16-bit numbers: 3 + 8 = 11.
constexpr size_t header_bytes = 11;
constexpr int mode_codes = 56;

// clang-format off
const std::array<int16_t, 15> display_modes{vm::vga_320x200x256, vm::tseng_640x480x256, vm::ega_320x200x16,
                                            vm::ega_640x200x16,  vm::ega_640x350x16,    vm::vga_640x480x16,
                                            vm::cga_320x200x4,   vm::cga_640x200x2,     0,
                                            vm::hercules_720x348, 22, 45, 48, 41, 20};
// clang-format on

int16_t word_at(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

// The code stream as the first image of a GIF, for giflib.
std::vector<uint8_t> as_gif(const std::vector<uint8_t>& stream, int min_code_size, int width, int height,
                            bool interlaced) {
    std::vector<uint8_t> gif{'G', 'I', 'F', '8', '7', 'a'};
    auto put16 = [&](int value) {
        gif.push_back(static_cast<uint8_t>(value));
        gif.push_back(static_cast<uint8_t>(value >> 8));
    };
    put16(width);
    put16(height);
    // 0x87 announces a global table of 2^(7 + 1) = 256 colours, so the 768 bytes that follow must
    // stay in step with it. They can all be zero because the comparison is of pixel indices, not
    // colours.
    gif.insert(gif.end(), {0x87, 0, 0});
    gif.insert(gif.end(), 3 * 256, 0);
    gif.push_back(0x2C);
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    gif.push_back(interlaced ? 0x40 : 0);
    gif.push_back(static_cast<uint8_t>(min_code_size));
    // The stream already carries its sub-block length bytes, so it goes in unchanged. The 0 after
    // it ends the image data when the stream stops at a sub-block boundary without a terminator of
    // its own.
    gif.insert(gif.end(), stream.begin(), stream.end());
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

// giflib takes a code beyond the table for a string of its own making, where
// the decoders take the next code's string: only streams without such codes
// (and with a single pixel's code after each clear code) are compared.
bool well_formed(const std::vector<uint8_t>& stream, int min_code_size) {
    // The shift needs a small, non-negative size, which giflib_pixels checks before it calls. For
    // size 2 the clear code is 4, the end code 5, the first free code 6, and codes start 3 bits
    // wide.
    const int clear_code = 1 << min_code_size;
    int next_code = clear_code + 2;
    int code_size = min_code_size + 1;
    // Starts true, so a stream that does not open with a clear code is held to the same rule: its
    // first code must be a single pixel's.
    bool after_clear = true;
    uint32_t bits = 0;
    int bit_count = 0;
    // Steps from one length byte to the next and stops at a zero length. The bit buffer lives
    // outside both loops because a code may straddle two sub-blocks; a last block cut short is
    // read as far as it goes.
    for (size_t at = 0; at < stream.size() && stream[at] != 0; at += stream[at] + 1u) {
        for (size_t i = at + 1; i <= at + stream[at] && i < stream.size(); ++i) {
            // Codes are packed low bit first, so new bytes go in above the bits left over. Fewer
            // than 12 bits can be left over, so the buffer never holds more than 19.
            bits |= static_cast<uint32_t>(stream[i]) << bit_count;
            bit_count += 8;
            while (bit_count >= code_size) {
                const int code = static_cast<int>(bits & ((1u << code_size) - 1));
                bits >>= code_size;
                bit_count -= code_size;
                // Whatever follows the end code is not judged.
                if (code == clear_code + 1) return true;
                if (code == clear_code) {
                    next_code = clear_code + 2;
                    code_size = min_code_size + 1;
                    after_clear = true;
                    continue;
                }
                // A code equal to next_code is allowed: it names the string that this very code
                // completes, the previous string plus its own first pixel.
                if (after_clear ? code >= clear_code : code > next_code) return false;
                // The first code after a clear has no predecessor to extend, so it adds no entry.
                // At 4096 the table is full and the count stays there.
                if (!after_clear && next_code < 4096) ++next_code;
                after_clear = false;
                // Widens as soon as the next free code needs another bit. With size 2, a clear and
                // three codes take next_code from 6 to 8, so the code after them is read with 4
                // bits; the width stops at 12.
                if (next_code == 1 << code_size && code_size < 12) ++code_size;
            }
        }
    }
    return true;
}

std::optional<test_support::DecodedGif> giflib_pixels(const std::vector<uint8_t>& stream, int min_code_size, int width,
                                                      int height, bool interlaced) {
    // Has to come first: the size is a raw input byte, up to 255, and well_formed shifts by it. An
    // empty result means there is nothing to compare with, not a finding.
    if (min_code_size < 2 || min_code_size > 8 || width < 1 || height < 1) return std::nullopt;
    if (!well_formed(stream, min_code_size)) return std::nullopt;
    auto decoded = test_support::decode_gif_bytes(as_gif(stream, min_code_size, width, height, interlaced));
    if (decoded && decoded->pixels.size() != static_cast<size_t>(width) * height) return std::nullopt;
    return decoded;
}

void check_position(int32_t position, size_t file_size) {
    // The failure codes are let through before the range test. A position equal to the file size
    // passes, as the decoder may have read to the end.
    if (position == rastova::decoder_memory_refused || position == rastova::decoder_bad_code_size) return;
    if (position < 0 || static_cast<size_t>(position) > file_size) fuzz::fail("a position outside the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < header_bytes) return 0;
    const uint8_t flags = data[0];
    const int16_t mode = data[1] & raw_mode_flag ? static_cast<int16_t>(data[1] % mode_codes)
                                                 : display_modes[data[1] % display_modes.size()];
    const int16_t min_code_size = data[2];
    // Taken as signed, so the decoders also get negative positions and sizes: bytes FF FF give -1.
    const int16_t left = word_at(data + 3), top = word_at(data + 5);
    const int16_t width = word_at(data + 7), height = word_at(data + 9);
    const bool interlaced = flags & interlaced_flag;
    const std::vector<uint8_t> stream(data + header_bytes, data + size);

    const fs::path folder = fuzz::fuzz_folder().path;
    for (char letter : {'A', 'B', 'C'}) fuzz::fuzz_folder().empty(folder / std::string(1, letter));
    // The file has no GIF header, so offset 0 is the first sub-block's length byte and returned
    // positions can be checked against stream.size().
    test_support::write_file(folder / "C" / "IMAGE.GIF", stream);
    platform::Machine machine;
    test_support::script_machine(machine, folder, {});
    const platform::FileHandle handle = machine.files.open_read("IMAGE.GIF");

    if (!(flags & scaled_flag)) {
        machine.video.set_mode(mode);
        const int32_t position =
            rastova::decode_gif_rows(machine, handle, mode, min_code_size, left, top, width, height, interlaced);
        check_position(position, stream.size());
        // Every mode gets the position check, but pixels are compared just where each is one byte
        // at 320 * y + x. Within 320x200 the last offset is 63,999, which fits the 16-bit address.
        if (mode != vm::vga_320x200x256 || left != 0 || top != 0 || width > 320 || height > 200) return 0;
        const auto expected = giflib_pixels(stream, min_code_size, width, height, interlaced);
        if (!expected) return 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (machine.video.read(platform::video_segment::vga, static_cast<uint16_t>(320 * y + x)) !=
                    expected->pixels[static_cast<size_t>(y) * width + x])
                    fuzz::fail("rows: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") differs from giflib's");
        return 0;
    }

    rastova::set_mode_320x400(machine.video);
    std::vector<uint8_t> read_buffer(rastova::scaled_read_buffer_bytes);
    std::vector<rastova::StringTable> string_table(1);
    const bool no_scaling = flags & no_scaling_flag;
    rastova::DecoderContext context;
    rastova::ViewerMap row_map{};
    // Without scaling no column map is loaded and the row map stays all zero.
    if (!no_scaling) {
        rastova::load_column_map(context, rastova::viewer_column_map(width));
        row_map = rastova::viewer_row_map(height);
    }
    rastova::load_row_map(context, row_map);
    rastova::set_decoder_context(context, rastova::unchained_bytes_per_row, platform::video_segment::vga,
                                 no_scaling ? 1 : 0, string_table, read_buffer, handle);
    const int32_t position =
        rastova::decode_gif_scaled(context, machine, min_code_size, left, top, width, height, interlaced);
    check_position(position, stream.size());
    // A scaled picture has no pixel-for-pixel match in giflib's output, so just unscaled images
    // that lie at the origin and fit 320x400 go on to the comparison.
    if (!no_scaling || left != 0 || top != 0 || width > 320 || height > 400) return 0;
    const auto expected = giflib_pixels(stream, min_code_size, width, height, interlaced);
    if (!expected) return 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rastova::get_pixel_unchained(machine.video, platform::video_segment::vga,
                                             rastova::unchained_bytes_per_row, x,
                                             y) != expected->pixels[static_cast<size_t>(y) * width + x])
                fuzz::fail("scaled: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                           ") differs from giflib's");
    return 0;
}
