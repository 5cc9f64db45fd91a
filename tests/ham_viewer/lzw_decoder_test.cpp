#include "ham_viewer/lzw_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>

#include "support/gif_reader.h"
#include "support/gif_samples.h"
#include "support/scripted_machine.h"

namespace rastova {
namespace {

using viewer_test::Code;
using viewer_test::Picture;

constexpr int16_t banked_mode = platform::video_mode::tseng_640x480x256;
constexpr int banked_row = 640;

struct RowsResult {
    std::vector<uint8_t> pixels;  // the region read back from the banked screen
    int32_t position = 0;
    size_t expected_end = 0;  // the terminator's offset in the file
};

// Decodes the GIF's image data into the banked 256-colour screen, from the
// file position of its first sub-block, as the viewer does.
RowsResult decode_into_banked_screen(const std::vector<uint8_t>& gif, int width, int height, bool interlaced) {
    test_support::ScriptedMachine scripted;
    auto& machine = scripted.machine;
    test_support::write_file(scripted.drive('C') / "IMAGE.GIF", gif);
    auto data = viewer_test::find_image_data(gif);
    machine.video.set_mode(banked_mode);
    auto handle = machine.files.open_read("IMAGE.GIF");
    machine.files.seek(handle, static_cast<int64_t>(data.first_block));
    RowsResult result;
    result.expected_end = data.terminator;
    result.position = decode_gif_rows(machine, handle, banked_mode, static_cast<int16_t>(data.min_code_size), 0, 0,
                                      static_cast<int16_t>(width), static_cast<int16_t>(height), interlaced ? 1 : 0);
    EXPECT_EQ(machine.files.tell(handle), result.position);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) result.pixels.push_back(machine.video.banked.at(size_t(y) * banked_row + x));
    return result;
}

// What giflib makes of the GIF. The shared reader puts the rows of an
// interlaced image in place once more after giflib has done so, so an
// interlaced file is read through gifsicle's plain copy of it (which drops
// colours that no pixel uses, so the samples use all of theirs).
std::vector<uint8_t> reference_pixels(const std::vector<uint8_t>& gif) {
    std::string error;
    auto decoded = test_support::decode_gif_bytes(gif, &error);
    if (decoded && decoded->interlaced)
        decoded = test_support::decode_gif_bytes(viewer_test::gifsicle_gif(gif, {"--no-interlace"}), &error);
    EXPECT_TRUE(decoded) << error;
    return decoded ? decoded->pixels : std::vector<uint8_t>{};
}

struct MadeGif {
    std::string name;
    Picture picture;
    bool interlaced;
};

std::vector<MadeGif> giflib_cases() {
    using namespace viewer_test;
    return {
        {"two colours", noise_picture(37, 23, 2, 1), false},
        {"four colours interlaced", gradient_picture(64, 41, 4), true},
        {"sixteen colours", noise_picture(200, 120, 16, 2), false},
        {"256 colours noise", noise_picture(320, 200, 256, 3), false},
        {"256 colours interlaced", noise_picture(320, 203, 256, 4), true},
        {"one colour", solid_picture(320, 200, 256, 77), false},
        {"gradient 640x480", gradient_picture(640, 480, 256), false},
        {"three rows interlaced", gradient_picture(40, 3, 8), true},
        {"one pixel", solid_picture(1, 1, 2, 1), false},
    };
}

TEST(DecodeGifRows, GiflibFilesDecodeToGiflibsPixelsAndStopAfterTheEndCode) {
    for (const auto& made : giflib_cases()) {
        SCOPED_TRACE(made.name);
        auto gif = viewer_test::giflib_gif(made.picture, made.interlaced);
        ASSERT_EQ(reference_pixels(gif), made.picture.pixels);
        auto result = decode_into_banked_screen(gif, made.picture.width, made.picture.height, made.interlaced);
        EXPECT_EQ(result.pixels, made.picture.pixels);
        // giflib's last sub-block ends with the byte holding the end code.
        EXPECT_EQ(result.position, static_cast<int32_t>(result.expected_end));
    }
}

TEST(DecodeGifRows, GifsicleAndPilFilesDecodeToGiflibsPixels) {
    auto picture = viewer_test::noise_picture(300, 220, 64, 9);
    auto plain = viewer_test::giflib_gif(picture, false);
    struct Case {
        std::string name;
        std::vector<uint8_t> gif;
        bool interlaced;
    };
    std::vector<Case> cases{
        {"gifsicle interlaced", viewer_test::gifsicle_gif(plain, {"--interlace"}), true},
        {"gifsicle 16 colours", viewer_test::gifsicle_gif(plain, {"--colors", "16"}), false},
        {"gifsicle optimised", viewer_test::gifsicle_gif(plain, {"-O3"}), false},
    };
    for (bool interlaced : {false, true}) {
        auto gif = viewer_test::pil_gif(viewer_test::gradient_picture(123, 77, 32), interlaced);
        if (gif.empty()) continue;  // PIL not installed
        cases.push_back({interlaced ? "PIL interlaced" : "PIL", gif, interlaced});
    }
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        auto described = test_support::decode_gif_bytes(made.gif);
        ASSERT_TRUE(described);
        ASSERT_EQ(described->interlaced, made.interlaced);
        auto result =
            decode_into_banked_screen(made.gif, described->image_width, described->image_height, made.interlaced);
        EXPECT_EQ(result.pixels, reference_pixels(made.gif));
        EXPECT_LE(result.position, static_cast<int32_t>(result.expected_end));
    }
}

TEST(DecodeGifRows, SubBlockCountsOnTheLastByteOfABufferLoadAreRead) {
    // A first sub-block of 254 bytes and then full ones put a count byte at
    // offset 65,279 (and 61,439) of the image data: the last byte of a load.
    auto picture = viewer_test::noise_picture(640, 480, 256, 11);
    auto gif = viewer_test::reblocked(viewer_test::giflib_gif(picture, false), {254, 255});
    auto data = viewer_test::find_image_data(gif);
    ASSERT_GT(data.code_stream.size(), 2 * rows_read_buffer_bytes);
    size_t count_byte = data.first_block + rows_read_buffer_bytes - 1;
    size_t block = data.first_block;
    while (block < count_byte) block += 1 + gif[block];
    ASSERT_EQ(block, count_byte);
    ASSERT_EQ(reference_pixels(gif), picture.pixels);
    auto result = decode_into_banked_screen(gif, 640, 480, false);
    EXPECT_EQ(result.pixels, picture.pixels);
    EXPECT_EQ(result.position, static_cast<int32_t>(data.terminator));
}

TEST(DecodeGifRows, AFullTableWithoutAClearKeepsTwelveBitCodes) {
    auto picture = viewer_test::noise_picture(320, 200, 256, 21);
    auto stream = viewer_test::lzw_without_clearing(picture.pixels, 8);
    auto gif = viewer_test::with_code_stream(viewer_test::giflib_gif(picture, false), stream);
    ASSERT_EQ(reference_pixels(gif), picture.pixels);
    auto result = decode_into_banked_screen(gif, 320, 200, false);
    EXPECT_EQ(result.pixels, picture.pixels);
}

TEST(DecodeGifRows, HandMadeCodeStreams) {
    // Code size 2: clear 4, end 5, strings from 6; three-bit codes.
    auto base = viewer_test::giflib_gif(viewer_test::solid_picture(4, 1, 4, 0), false);
    struct Case {
        std::string name;
        std::vector<Code> codes;
        std::vector<uint8_t> pixels;
        bool giflib_agrees;
    };
    // The width grows to 4 once the code 7 has been entered.
    std::vector<Case> cases{
        {"code just above the last entry", {{4, 3}, {1, 3}, {6, 3}, {2, 3}, {5, 4}}, {1, 1, 1, 2}, true},
        {"string of a string", {{4, 3}, {3, 3}, {0, 3}, {6, 3}, {5, 4}}, {3, 0, 3, 0}, true},
        {"clear in the middle", {{4, 3}, {2, 3}, {4, 3}, {1, 3}, {1, 3}, {3, 3}, {5, 4}}, {2, 1, 1, 3}, true},
        {"no leading clear", {{1, 3}, {2, 3}, {6, 3}, {5, 4}}, {1, 2, 1, 2}, true},
        // A code past the one about to be made stands for that one.
        {"code above the next one", {{4, 3}, {2, 3}, {7, 3}, {1, 3}, {5, 4}}, {2, 2, 2, 1}, false},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        auto gif = viewer_test::with_code_stream(base, viewer_test::pack_codes(made.codes));
        if (made.giflib_agrees) {
            EXPECT_EQ(reference_pixels(gif), made.pixels);
        }
        auto result = decode_into_banked_screen(gif, 4, 1, false);
        EXPECT_EQ(result.pixels, made.pixels);
        EXPECT_EQ(result.position, static_cast<int32_t>(result.expected_end));
    }
}

TEST(DecodeGifRows, ThePositionReturnedIsJustAfterTheByteHoldingTheEndCode) {
    // The end code's last bit lies in the second data byte; the rest of the
    // sub-block and the terminator are not taken.
    auto base = viewer_test::giflib_gif(viewer_test::solid_picture(2, 1, 4, 0), false);
    auto stream = viewer_test::pack_codes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});
    ASSERT_EQ(stream.size(), 2u);
    stream.insert(stream.end(), {0xAA, 0xBB, 0xCC});
    auto gif = viewer_test::with_code_stream(base, stream);
    auto data = viewer_test::find_image_data(gif);
    auto result = decode_into_banked_screen(gif, 2, 1, false);
    EXPECT_EQ(result.pixels, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(result.position, static_cast<int32_t>(data.first_block + 1 + 2));
}

TEST(DecodeGifRows, ImageDataCutShortEndsTheDecodingWithWhatWasDecoded) {
    auto picture = viewer_test::noise_picture(64, 64, 16, 31);
    auto gif = viewer_test::giflib_gif(picture, false);
    auto data = viewer_test::find_image_data(gif);
    struct Case {
        std::string name;
        std::vector<uint8_t> gif;
        size_t end;  // where the decoding stops
    };
    std::vector<uint8_t> cut(gif.begin(), gif.begin() + data.first_block + 200);
    std::vector<uint8_t> early_terminator(gif.begin(), gif.begin() + data.first_block);
    early_terminator.push_back(150);
    early_terminator.insert(early_terminator.end(), data.code_stream.begin(), data.code_stream.begin() + 150);
    early_terminator.insert(early_terminator.end(), {0, 0x3B});
    for (const auto& made :
         {Case{"file ends", cut, cut.size()}, Case{"terminator", early_terminator, early_terminator.size() - 1}}) {
        SCOPED_TRACE(made.name);
        test_support::ScriptedMachine scripted;
        auto& machine = scripted.machine;
        test_support::write_file(scripted.drive('C') / "CUT.GIF", made.gif);
        machine.video.set_mode(banked_mode);
        auto handle = machine.files.open_read("CUT.GIF");
        machine.files.seek(handle, static_cast<int64_t>(data.first_block));
        int32_t position = decode_gif_rows(machine, handle, banked_mode, 4, 0, 0, 64, 64, 0);
        EXPECT_EQ(position, static_cast<int32_t>(made.end));
        // The first row came through before the data ran out.
        for (int x = 0; x < 64; ++x) EXPECT_EQ(machine.video.banked[x], picture.pixels[x]) << x;
    }
}

TEST(DecodeGifRows, ARegionWithoutWidthStoresNothing) {
    // A picture header may give any width; none of 0 or less may put a pixel
    // anywhere. Codes beyond the table make ever longer strings here.
    std::vector<uint8_t> stream(49, 0xFF);
    stream[7] = 0xFE;
    stream.insert(stream.end(), {0x49, 0x08, 0x9C, 0xC7, 0xC7, 0x27, 0x2A, 0x89});
    for (const int16_t width : std::initializer_list<int16_t>{0, -1, -32768}) {
        for (const int16_t height : std::initializer_list<int16_t>{-1, 200}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            test_support::ScriptedMachine scripted;
            auto& machine = scripted.machine;
            test_support::write_file(scripted.drive('C') / "WIDE.GIF", stream);
            machine.video.set_mode(platform::video_mode::vga_320x200x256);
            auto handle = machine.files.open_read("WIDE.GIF");
            int32_t position =
                decode_gif_rows(machine, handle, platform::video_mode::vga_320x200x256, 8, 0, -5376, width, height, 0);
            EXPECT_EQ(position, static_cast<int32_t>(stream.size()));
            for (const auto& plane : machine.video.planes)
                EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](uint8_t byte) { return byte == 0; }));
        }
    }
}

TEST(DecodeGifRows, RefusalsReadNothing) {
    test_support::ScriptedMachine scripted;
    auto& machine = scripted.machine;
    test_support::write_file(scripted.drive('C') / "A.GIF",
                             viewer_test::giflib_gif(viewer_test::solid_picture(4, 4, 4, 1), false));
    auto handle = machine.files.open_read("A.GIF");
    machine.files.seek(handle, 30);
    EXPECT_EQ(decode_gif_rows(machine, handle, banked_mode, 1, 0, 0, 4, 4, 0), decoder_bad_code_size);
    EXPECT_EQ(decode_gif_rows(machine, handle, banked_mode, 9, 0, 0, 4, 4, 0), decoder_bad_code_size);
    machine.memory.largest_block = string_table_bytes - 1;
    EXPECT_EQ(decode_gif_rows(machine, handle, banked_mode, 1, 0, 0, 4, 4, 0), decoder_memory_refused);
    EXPECT_EQ(machine.files.tell(handle), 30);
}

}  // namespace
}  // namespace rastova

namespace rastova {
namespace {

TEST(DecodeGifRows, DamagedCodeStreamsEndWithinTheFile) {
    // Random bytes as image data: codes beyond the table, clears and ends
    // anywhere, strings through entries of earlier tables.
    std::mt19937 random(97);
    auto base = viewer_test::giflib_gif(viewer_test::solid_picture(8, 8, 256, 0), false);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<uint8_t> stream(1 + random() % 3000);
        for (auto& byte : stream) byte = static_cast<uint8_t>(random());
        auto gif = viewer_test::with_code_stream(base, stream);
        auto data = viewer_test::find_image_data(gif);
        for (const int16_t code_size : std::initializer_list<int16_t>{2, 5, 8}) {
            test_support::ScriptedMachine scripted;
            auto& machine = scripted.machine;
            test_support::write_file(scripted.drive('C') / "BAD.GIF", gif);
            machine.video.set_mode(platform::video_mode::vga_320x200x256);
            auto handle = machine.files.open_read("BAD.GIF");
            machine.files.seek(handle, static_cast<int64_t>(data.first_block));
            int32_t position = decode_gif_rows(machine, handle, platform::video_mode::vga_320x200x256, code_size,
                                               static_cast<int16_t>(static_cast<int>(random() % 400) - 40), 0, 97, 300,
                                               static_cast<int16_t>(trial % 2));
            EXPECT_GT(position, static_cast<int32_t>(data.first_block));
            EXPECT_LE(position, static_cast<int32_t>(data.terminator + 1));

            std::vector<StringTable> string_table(1);
            std::vector<uint8_t> read_buffer(scaled_read_buffer_bytes);
            DecoderContext context;
            set_decoder_context(context, 80, platform::video_segment::vga, static_cast<int16_t>(trial % 2),
                                string_table, read_buffer, handle);
            std::vector<int16_t> map(scaling_map_length);
            for (auto& entry : map) entry = static_cast<int16_t>(random() % 1000) - 100;
            load_column_map(context, map);
            load_row_map(context, map);
            machine.files.seek(handle, static_cast<int64_t>(data.first_block));
            position = decode_gif_scaled(context, machine, code_size, static_cast<int16_t>(random() % 1200) - 100,
                                         static_cast<int16_t>(random() % 1200) - 100, 1100, 1100, trial % 3 == 0);
            EXPECT_GT(position, static_cast<int32_t>(data.first_block));
            EXPECT_LE(position, static_cast<int32_t>(data.terminator + 1));
        }
    }
}

}  // namespace
}  // namespace rastova
