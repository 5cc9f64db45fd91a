/*
 * Checks a GIF at three levels: its header fields, its code stream, and its pixels and colours
 * against the screen it was taken from. The header reader finds where the code stream starts, the
 * stream is then split into sub-blocks and codes, and giflib decodes the same bytes independently.
 * The screen to compare with comes from GifRun, which reads, displays and writes a picture on the
 * scripted machine. The file also builds uncompressed ILBM files and noise to fill them.
 */
#include "gif_check.h"

#include <gtest/gtest.h>

#include <random>

#include "code_stream.h"
#include "gif_writer/gif_file.h"
#include "support/screen_pixels.h"

namespace gif_test {

namespace {
// Low byte first: 0x40 0x01 is 320. The caller must make sure both bytes exist.
int get16(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8; }
}  // namespace

// The header size is filled in last, and expect_valid_gif takes 0 there as a layout that could not
// be read.
GifLayout read_gif_layout(const std::vector<uint8_t>& file) {
    GifLayout gif;
    // Six bytes of signature and seven of screen descriptor come before the colour table.
    if (file.size() < 13) {
        ADD_FAILURE() << "a GIF of " << file.size() << " bytes";
        return gif;
    }
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    gif.width = get16(file, 6);
    gif.height = get16(file, 8);
    gif.flags = file[10];
    EXPECT_TRUE(gif.flags & 0x80) << "no global colour table";
    // Three bytes per entry, 2^(n + 1) entries: low bits of 7 give 768 bytes, low bits of 1 give
    // 12.
    const size_t table_size = 3u << ((gif.flags & 7) + 1);
    const size_t image = 13 + table_size;
    // The image descriptor takes 10 bytes and the minimum code size one more.
    if (file.size() < image + 11) {
        ADD_FAILURE() << "the file ends inside the header";
        return gif;
    }
    gif.colour_table.assign(file.begin() + 13, file.begin() + static_cast<ptrdiff_t>(image));
    EXPECT_EQ(file[image], 0x2C) << "image separator right after the announced table";
    EXPECT_EQ(get16(file, image + 1), 0);
    EXPECT_EQ(get16(file, image + 3), 0);
    EXPECT_EQ(get16(file, image + 5), gif.width);
    EXPECT_EQ(get16(file, image + 7), gif.height);
    gif.image_packed = file[image + 9];
    EXPECT_FALSE(gif.image_packed & 0x80) << "no local table";
    gif.min_code_size = file[image + 10];
    gif.header_size = image + 11;
    return gif;
}

std::optional<test_support::DecodedGif> expect_valid_gif(const std::vector<uint8_t>& file) {
    const GifLayout layout = read_gif_layout(file);
    if (layout.header_size == 0) return std::nullopt;
    EXPECT_GE(layout.min_code_size, 2);
    EXPECT_LE(layout.min_code_size, 8);
    // The stream is split from the end of the header to the end of the file, so bytes after the
    // trailer count as a failure too.
    const SubBlocks blocks = split_sub_blocks(file, layout.header_size);
    const auto codes = read_codes(blocks.data, layout.min_code_size);
    // The end code is one above the clear code, 257 for a minimum code size of 8. It must come
    // last, since read_codes stops there or when the data runs out.
    EXPECT_TRUE(!codes.empty() && codes.back().value == (1 << layout.min_code_size) + 1) << "no end code";
    std::string error;
    auto decoded = test_support::decode_gif_bytes(file, &error);
    EXPECT_TRUE(decoded) << error;
    if (!decoded) return decoded;
    EXPECT_EQ(decoded->colour_count * 3, static_cast<int>(layout.colour_table.size()));
    EXPECT_EQ(decoded->pixels.size(), static_cast<size_t>(layout.width) * layout.height);
    int highest = 0;
    for (uint8_t pixel : decoded->pixels) highest = std::max<int>(highest, pixel);
    EXPECT_LT(highest, decoded->colour_count) << "a pixel value outside the colour table";
    return decoded;
}

std::vector<uint8_t> ilbm_file(const IlbmPicture& picture) {
    const auto& h = picture.header;
    // Rows are padded to whole 16-bit words: a width of 321 gives 42 bytes.
    const size_t row_bytes = (h.width + 15) / 16 * 2;
    // Masking 1 stores one more plane after the colour planes. Its bits are set for every pixel
    // below, so nothing is masked out.
    const int planes = h.planes + (h.masking == 1 ? 1 : 0);
    std::vector<std::vector<std::vector<uint8_t>>> rows(h.height);
    for (int y = 0; y < h.height; ++y) {
        rows[y].assign(planes, std::vector<uint8_t>(row_bytes, 0));
        for (int x = 0; x < h.width; ++x) {
            const uint8_t value = picture.pixels[static_cast<size_t>(y) * h.width + x];
            // Bit p of the value goes to plane p, with the leftmost pixel in the top bit: x = 10
            // is bit 0x20 of byte 1.
            for (int p = 0; p < h.planes; ++p)
                if (value >> p & 1) rows[y][p][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            if (h.masking == 1) rows[y][h.planes][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    // The BODY is written unpacked, so the header must say so whatever the caller's header held.
    test_support::BitmapHeader plain = h;
    plain.compression = 0;
    std::vector<std::vector<uint8_t>> chunks{test_support::iff_chunk("BMHD", test_support::bmhd_data(plain))};
    if (picture.cmap) chunks.push_back(test_support::iff_chunk("CMAP", *picture.cmap));
    if (picture.camg) chunks.push_back(test_support::iff_chunk("CAMG", {0, 0, 0x80, 0x04}));
    chunks.push_back(test_support::iff_chunk("BODY", test_support::plain_body(rows)));
    return test_support::iff_form(chunks);
}

std::vector<uint8_t> noise_pixels(int width, int height, int planes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (auto& pixel : pixels) pixel = static_cast<uint8_t>(random() & ((1u << planes) - 1));
    return pixels;
}

std::vector<uint8_t> noise_cmap(int colours, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> cmap(3 * static_cast<size_t>(colours));
    for (auto& component : cmap) component = static_cast<uint8_t>(random());
    return cmap;
}

// Runs the steps in program order and stops at the first that does not go through, leaving its
// result in shown and the GIF empty.
GifRun::GifRun(const std::vector<uint8_t>& ilbm, std::string_view display_word) : run(ilbm, display_word) {
    shown = run.read();
    if (shown == test_support::StepResult{}) shown = run.display();
    if (!(shown == test_support::StepResult{})) return;
    auto& machine = run.machine();
    // Both views are taken before the GIF is written, so they show the screen as the display step
    // left it.
    screen_pixels = test_support::read_screen_pixels(machine.video, run.state.screen_mode);
    seen = machine.video.render();
    run.state.gif_path = "PIC.GIF";
    // Only the tones of the write itself are counted, not those of earlier steps.
    const int before = machine.console.tones_sounded;
    written = test_support::run_step([&] { rastova::write_gif(run.state, machine); });
    beeps = machine.console.tones_sounded - before;
    const auto path = run.scripted.drive('C') / "PIC.GIF";
    if (std::filesystem::exists(path)) gif = test_support::read_file(path);
}

namespace {
// In these modes the GIF's colours are expected from the picture's CMAP, not from what the screen
// shows; without a CMAP the screen's colours count.
bool colours_from_the_map(const rastova::RunState& state) {
    const int16_t mode = state.screen_mode;
    return !state.cmap_data.empty() &&
           (mode == platform::video_mode::cga_320x200x4 || mode == platform::video_mode::cga_640x200x2 ||
            mode == platform::video_mode::hercules_720x348);
}
}  // namespace

std::optional<test_support::DecodedGif> expect_gif_of_the_screen(const std::vector<uint8_t>& gif, const GifRun& run) {
    const auto& state = run.run.state;
    std::vector<uint8_t> cmap = state.cmap_data;
    // Filled up to 256 entries so that any pixel value can index it; colours the CMAP lacks are
    // expected as black.
    cmap.resize(3 * 256, 0);
    auto decoded = expect_valid_gif(gif);
    if (!decoded) return decoded;
    EXPECT_EQ(decoded->width, state.picture_width);
    EXPECT_EQ(decoded->height, state.picture_height);
    const int width = decoded->width;
    const int screen_width = run.seen.width;
    const bool from_map = colours_from_the_map(state);
    for (int y = 0; y < decoded->height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t value = decoded->pixels[static_cast<size_t>(y) * width + x];
            // The screen can be wider than the picture, so the two need separate offsets: with a
            // 352-pixel picture on a 640-pixel screen, the second row starts at 352 and at 640.
            const size_t at = static_cast<size_t>(y) * screen_width + x;
            // Stops at the first difference, since one wrong row could otherwise report thousands.
            if (value != run.screen_pixels[at]) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(value) << ", on the screen "
                              << int(run.screen_pixels[at]);
                return decoded;
            }
            for (int c = 0; c < 3; ++c) {
                const uint8_t expected = from_map ? cmap[3 * value + c] : run.seen.rgb[3 * at + c];
                if (decoded->palette[3 * value + c] != expected) {
                    ADD_FAILURE() << "colour of pixel " << x << "," << y << " (value " << int(value) << ")";
                    return decoded;
                }
            }
        }
    }
    return decoded;
}

// What is left of an 8-bit component after the 6-bit DAC, rounding to nearest both ways: 100
// becomes 25, which widens to 101.
uint8_t dac_round_trip(uint8_t value) {
    const int dac = (value * 63 + 127) / 255;
    return static_cast<uint8_t>((dac * 255 + 31) / 63);
}

// Four equal bands map to the levels 0, 85, 170 and 255: 100 gives 85 and 200 gives 255.
uint8_t ega_level(uint8_t value) { return static_cast<uint8_t>(value / 64 * 85); }

}  // namespace gif_test
