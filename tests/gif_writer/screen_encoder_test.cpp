// The code stream read back out of the emulated adapter's memory into a DOS file.
#include <gtest/gtest.h>

#include <map>

#include "code_stream.h"
#include "gif_writer/dos_file_sink.h"
#include "gif_writer/screen_encoder.h"
#include "screen/read_back.h"
#include "support/gif_reader.h"
#include "support/scripted_machine.h"

namespace {

using gif_test::Picture;

struct ModeCase {
    const char* name;
    int16_t mode;
    int width;
    int height;
    int bits;  // of the pixel values the mode holds
};

const ModeCase mode_cases[] = {
    {"CGA 320x200x4", 0x04, 320, 200, 2},  {"CGA 640x200x2", 0x06, 640, 200, 1},
    {"Hercules 720x348", 9, 720, 348, 1},  {"EGA 320x200x16", 0x0D, 320, 200, 4},
    {"EGA 640x200x16", 0x0E, 640, 200, 4}, {"EGA 640x350x16", 0x10, 640, 350, 4},
    {"VGA 640x480x16", 0x12, 640, 480, 4}, {"VGA 320x200x256", 0x13, 320, 200, 8},
};

// Puts the picture into the mode's memory as the adapter lays it out.
void show(platform::VideoAdapter& video, int16_t mode, const Picture& picture) {
    constexpr size_t cga_start = 0x8000;  // B800:0000 within the memory at B000
    if (mode == 9) {
        video.out(platform::video_port::hercules_configuration, 1);
        video.out(platform::video_port::hercules_mode_control, 0x0A);
    } else {
        video.set_mode(mode);
    }
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t value = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            switch (mode) {
                case 0x04:
                    video.b000[cga_start + 0x2000 * (y % 2) + 80 * (y / 2) + x / 4] |=
                        static_cast<uint8_t>(value << (2 * (3 - x % 4)));
                    break;
                case 0x06:
                    video.b000[cga_start + 0x2000 * (y % 2) + 80 * (y / 2) + x / 8] |=
                        static_cast<uint8_t>(value << (7 - x % 8));
                    break;
                case 9:
                    video.b000[0x2000 * (y % 4) + 90 * (y / 4) + x / 8] |= static_cast<uint8_t>(value << (7 - x % 8));
                    break;
                case 0x13: video.write(platform::video_segment::vga, static_cast<uint16_t>(320 * y + x), value); break;
                default:
                    for (int plane = 0; plane < 4; ++plane)
                        if (value & (1 << plane))
                            video.planes[plane][picture.width / 8 * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
}

struct Encoded {
    int32_t result;
    std::vector<uint8_t> file;
    size_t header_size;
};

Encoded encode_screen(platform::Machine& machine, const std::filesystem::path& folder, int16_t mode,
                      int16_t min_code_size, gif::ImageRegion region) {
    const auto header =
        gif_test::wrap_in_gif(region.width, region.height, std::clamp<int>(min_code_size, 2, 8), region.interlaced, {});
    const auto handle = machine.files.create("OUT.GIF");
    machine.files.write(handle, header);
    const int32_t result =
        rastova::encode_screen_gif(machine, static_cast<int16_t>(handle), mode, min_code_size, region.left, region.top,
                                   region.width, region.height, region.interlaced ? 1 : 0);
    machine.files.close(handle);
    return {result, test_support::read_file(folder / "OUT.GIF"), header.size()};
}

TEST(ScreenEncoder, EveryModeGivesBackThePixelsThatAreShown) {
    for (const auto& c : mode_cases) {
        SCOPED_TRACE(c.name);
        test_support::ScriptedMachine scripted;
        auto& machine = scripted.machine;
        const Picture picture = gif_test::noise_picture(c.width, c.height, c.bits, c.mode);
        show(machine.video, c.mode, picture);
        const int16_t code_size = static_cast<int16_t>(std::max(c.bits, 2));
        const auto encoded = encode_screen(machine, scripted.drive('C'), c.mode, code_size,
                                           {0, 0, static_cast<int16_t>(c.width), static_cast<int16_t>(c.height)});
        EXPECT_EQ(encoded.result, static_cast<int32_t>(encoded.file.size()));
        std::string error;
        auto decoded = test_support::decode_gif_bytes(encoded.file, &error);
        ASSERT_TRUE(decoded) << error;
        ASSERT_TRUE(decoded->pixels == picture.pixels);

        // What a person sees: one colour per pixel value, as the adapter renders it.
        const auto seen = machine.video.render();
        ASSERT_EQ(seen.width, c.width);
        ASSERT_EQ(seen.height, c.height);
        std::map<uint8_t, std::array<uint8_t, 3>> colour_of;
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            const std::array<uint8_t, 3> rgb{seen.rgb[3 * i], seen.rgb[3 * i + 1], seen.rgb[3 * i + 2]};
            auto [known, fresh] = colour_of.emplace(decoded->pixels[i], rgb);
            ASSERT_EQ(known->second, rgb) << "pixel " << i;
        }
        EXPECT_EQ(colour_of.size(), size_t{1} << c.bits);
    }
}

// A run of pixels, from any column and of any length, reads as the same
// pixels fetched one at a time.
TEST(ScreenEncoder, FetchedRunsEqualPixelByPixelFetches) {
    for (const auto& c : mode_cases) {
        SCOPED_TRACE(c.name);
        platform::VideoAdapter video;
        show(video, c.mode, gif_test::noise_picture(c.width, c.height, c.bits, 3));
        const platform::ModeLayout& layout = rastova::read_back_layout(c.mode);
        const std::pair<int, int> runs[] = {{0, c.width}, {3, 21}, {5, 3}, {8, 16}, {c.width - 9, 9}, {1, c.width - 1}};
        for (const int y : {0, 1, c.height - 1})
            for (const auto& [x, length] : runs) {
                std::vector<uint8_t> run(static_cast<size_t>(length)), one_by_one(run.size());
                rastova::fetch_pixels(video, layout, x, y, run);
                for (int i = 0; i < length; ++i)
                    rastova::fetch_pixels(video, layout, x + i, y, std::span<uint8_t>(&one_by_one[i], 1));
                EXPECT_EQ(run, one_by_one) << "row " << y << " from " << x;
            }
    }
}

// Which memory each mode number is read from: the CGA text and grey modes
// as CGA 4 colours, the banked and unknown ones as the planar screen.
TEST(ScreenEncoder, EachModeIsReadWithTheLayoutOfItsScreen) {
    namespace vs = platform::video_segment;
    using platform::PixelMemory;
    struct Expected {
        int16_t mode;
        uint16_t segment;
        int bytes_per_line;
        int banks;
        PixelMemory memory;
    };
    const Expected cases[] = {
        {0x00, vs::vga, 80, 1, PixelMemory::planar},      {0x01, vs::cga, 80, 2, PixelMemory::packed},
        {0x02, vs::cga, 80, 2, PixelMemory::packed},      {0x04, vs::cga, 80, 2, PixelMemory::packed},
        {0x05, vs::cga, 80, 2, PixelMemory::packed},      {0x06, vs::cga, 80, 2, PixelMemory::packed},
        {0x09, vs::hercules, 90, 4, PixelMemory::packed}, {0x0A, vs::vga, 80, 1, PixelMemory::planar},
        {0x0D, vs::vga, 40, 1, PixelMemory::planar},      {0x0E, vs::vga, 80, 1, PixelMemory::planar},
        {0x10, vs::vga, 80, 1, PixelMemory::planar},      {0x12, vs::vga, 80, 1, PixelMemory::planar},
        {0x13, vs::vga, 320, 1, PixelMemory::packed},     {0x14, vs::vga, 80, 1, PixelMemory::planar},
        {0x29, vs::vga, 100, 1, PixelMemory::planar},     {0x2E, vs::vga, 80, 1, PixelMemory::planar},
        {0x30, vs::vga, 80, 1, PixelMemory::planar},      {55, vs::vga, 80, 1, PixelMemory::planar},
    };
    for (const Expected& c : cases) {
        const platform::ModeLayout& layout = rastova::read_back_layout(c.mode);
        EXPECT_EQ(layout.segment, c.segment) << "mode " << c.mode;
        EXPECT_EQ(layout.bytes_per_line, c.bytes_per_line) << "mode " << c.mode;
        EXPECT_EQ(layout.banks, c.banks) << "mode " << c.mode;
        EXPECT_EQ(layout.memory, c.memory) << "mode " << c.mode;
    }
}

TEST(ScreenEncoder, PlanarFetchLeavesPlaneZeroSelected) {
    test_support::ScriptedMachine scripted;
    auto& machine = scripted.machine;
    show(machine.video, 0x12, gif_test::noise_picture(640, 480, 4));
    encode_screen(machine, scripted.drive('C'), 0x12, 4, {0, 0, 16, 16});
    EXPECT_EQ(machine.video.graphics[platform::graphics_register::read_map_select], 0);
}

TEST(ScreenEncoder, InterlacedRegionFromACorner) {
    test_support::ScriptedMachine scripted;
    auto& machine = scripted.machine;
    const Picture screen = gif_test::noise_picture(640, 350, 4, 5);
    show(machine.video, 0x10, screen);
    const gif::ImageRegion region{17, 30, 203, 111, true};
    const auto encoded = encode_screen(machine, scripted.drive('C'), 0x10, 4, region);
    std::string error;
    auto decoded = test_support::decode_gif_bytes(encoded.file, &error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_TRUE(decoded->interlaced);
    std::vector<uint8_t> expected;
    for (int y = region.top; y < region.top + region.height; ++y)
        for (int x = region.left; x < region.left + region.width; ++x) expected.push_back(screen.pixels[y * 640 + x]);
    EXPECT_TRUE(decoded->pixels == expected);
}

TEST(ScreenEncoder, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        int16_t min_code_size;
        std::optional<size_t> largest_block;
        int32_t result;
    };
    const Case cases[] = {
        {"code size 1", 1, std::nullopt, rastova::encoder_bad_code_size},
        {"code size 9", 9, std::nullopt, rastova::encoder_bad_code_size},
        {"no memory", 8, 20000, rastova::encoder_no_memory},
        {"no memory wins over a bad size", 9, 20000, rastova::encoder_no_memory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScriptedMachine scripted;
        auto& machine = scripted.machine;
        machine.memory.largest_block = c.largest_block;
        show(machine.video, 0x13, gif_test::noise_picture(320, 200, 8));
        const auto encoded = encode_screen(machine, scripted.drive('C'), 0x13, c.min_code_size, {0, 0, 320, 200});
        EXPECT_EQ(encoded.result, c.result);
        EXPECT_EQ(encoded.file.size(), encoded.header_size);
    }
}

TEST(ScreenEncoder, CountByteInTheFileIsMendedInPlace) {
    const auto widths = gif_test::widths_splitting_the_last_sub_block(1);
    ASSERT_EQ(widths.size(), 1u);
    const Picture picture = gif_test::split_test_picture(widths[0]);
    const auto in_memory = gif_test::encode_recorded(picture, 8);

    test_support::ScriptedMachine scripted;
    auto& files = scripted.machine.files;
    const auto handle = files.create("SPLIT.GIF");
    const auto header = gif_test::wrap_in_gif(picture.width, picture.height, 8, false, {});
    files.write(handle, header);
    rastova::LzwMemory memory;
    rastova::lzw_encode(8, {0, 0, static_cast<int16_t>(picture.width), 2}, gif_test::picture_source(picture),
                        rastova::dos_file_sink(files, handle), memory);
    EXPECT_EQ(files.tell(handle), files.size(handle));
    files.close(handle);

    auto expected = header;
    expected.insert(expected.end(), in_memory.bytes.begin(), in_memory.bytes.end());
    const auto written = test_support::read_file(scripted.drive('C') / "SPLIT.GIF");
    EXPECT_TRUE(written == expected);
    std::string error;
    auto decoded = test_support::decode_gif_bytes(written, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_TRUE(decoded->pixels == picture.pixels);
}

}  // namespace
