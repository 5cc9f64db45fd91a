// The program as a user runs it: netpbm-made pictures of every size and
// plane count the display accepts, with each display word, converted by
// build/rastova; the GIF checked against giflib, the scripted machine's
// screen and the picture netpbm started from.
#include <gtest/gtest.h>

#include <random>

#include "gif_check.h"
#include "run/run_flow.h"
#include "support/case_names.h"
#include "support/netpbm.h"
#include "support/run_program.h"

namespace {

using test_support::Ppm;

struct Shape {
    int width;
    int height;
    int planes;
};

std::string case_name(const Shape& shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + "x" + std::to_string(shape.planes);
}
void PrintTo(const Shape& shape, std::ostream* os) { *os << case_name(shape); }

// Up to four planes, colours of the EGA's 64, which the EGA and the DAC
// both show exactly; more planes, colours the 6-bit DAC shows exactly.
Ppm make_picture(const Shape& shape) {
    std::mt19937 random(shape.width * 1000 + shape.height * 10 + shape.planes);
    auto dac_exact = [](int dac) { return static_cast<uint8_t>((dac * 255 + 31) / 63); };
    const int colours = std::min(1 << shape.planes, 200);
    std::vector<std::array<uint8_t, 3>> palette;
    while (static_cast<int>(palette.size()) < colours) {
        std::array<uint8_t, 3> colour;
        for (auto& component : colour)
            component = shape.planes <= 4 ? static_cast<uint8_t>(85 * (random() % 4)) : dac_exact(random() % 64);
        if (std::find(palette.begin(), palette.end(), colour) == palette.end()) palette.push_back(colour);
    }
    Ppm ppm{shape.width, shape.height, {}};
    for (int i = 0; i < shape.width * shape.height; ++i) {
        // Runs of a colour, so that the BODY packs and the code stream has strings.
        const auto& colour = palette[(i / (1 + random() % 8) + random() % 3) % colours];
        ppm.rgb.insert(ppm.rgb.end(), colour.begin(), colour.end());
    }
    return ppm;
}

// Every plane of the picture reaches the screen, with colours shown exactly.
bool screen_shows_the_whole_picture(const rastova::RunState& state, int planes) {
    if (state.grey_shades == 1) return false;
    switch (state.screen_mode) {
        case platform::video_mode::vga_320x200x256: return true;
        case platform::video_mode::ega_320x200x16:
        case platform::video_mode::ega_640x200x16:
        case platform::video_mode::ega_640x350x16:
        case platform::video_mode::vga_640x480x16: return planes <= 4;
        case platform::video_mode::cga_320x200x4: return planes <= 2;
        default: return planes == 1;
    }
}

const char* const display_words[] = {"", "V", "VG", "EG", "E", "V2", "C", "H", "M"};

class EndToEnd : public testing::TestWithParam<Shape> {};

TEST_P(EndToEnd, EveryDisplayWord) {
    const Shape shape = GetParam();
    const Ppm ppm = make_picture(shape);
    const auto ilbm = test_support::make_ilbm(ppm, {"-fixplanes", std::to_string(shape.planes)});
    test_support::TempDir dir;
    test_support::write_file(dir / "PIC.LBM", ilbm);
    for (const char* word : display_words) {
        SCOPED_TRACE(std::string("display word \"") + word + "\"");
        std::filesystem::remove(dir / "PIC.GIF");
        std::vector<std::string> args{"PIC.LBM"};
        if (*word) args.push_back(word);
        args.push_back("/NK");
        const auto result = test_support::run_program(RASTOVA_BIN, args, dir.path);
        EXPECT_NE(result.out.find("GIF is a trademark of CompuServe Inc."), std::string::npos) << result.out;

        const gif_test::GifRun expected(ilbm, word);
        const bool shown = expected.shown == test_support::StepResult{};
        EXPECT_EQ(result.exit_code, shown ? 0 : 1) << "the exit status tells whether the GIF was written";
        if (!shown) {
            EXPECT_FALSE(std::filesystem::exists(dir / "PIC.GIF")) << "a GIF of a picture that was not shown";
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(dir / "PIC.GIF")) << result.out << result.err;
        const auto gif = test_support::read_file(dir / "PIC.GIF");
        auto decoded = gif_test::expect_gif_of_the_screen(gif, expected);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, shape.width);
        EXPECT_EQ(decoded->height, std::min(shape.height, 480));
        if (!screen_shows_the_whole_picture(expected.run.state, shape.planes)) continue;
        for (size_t i = 0; i < decoded->pixels.size(); ++i) {
            const uint8_t value = decoded->pixels[i];
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(decoded->palette[3 * value + c], ppm.rgb[3 * i + c]) << "pixel " << i << " of the picture";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, EndToEnd,
                         testing::Values(Shape{320, 200, 1}, Shape{320, 200, 2}, Shape{320, 200, 3}, Shape{320, 200, 4},
                                         Shape{320, 200, 5}, Shape{320, 200, 6}, Shape{320, 200, 7}, Shape{320, 200, 8},
                                         Shape{320, 100, 4}, Shape{320, 100, 8}, Shape{640, 200, 1}, Shape{640, 200, 2},
                                         Shape{640, 200, 4}, Shape{640, 350, 1}, Shape{640, 350, 2}, Shape{640, 350, 3},
                                         Shape{640, 350, 4}, Shape{640, 350, 5}, Shape{640, 350, 8}, Shape{640, 400, 4},
                                         Shape{640, 480, 1}, Shape{640, 480, 2}, Shape{640, 480, 3}, Shape{640, 480, 4},
                                         Shape{640, 480, 6}, Shape{640, 480, 8}, Shape{640, 482, 4}, Shape{720, 348, 1},
                                         Shape{720, 348, 2}, Shape{352, 240, 4}),
                         test_support::ByCaseName{});

// Pillow, a reader of its own, reads the files as giflib does.
TEST(EndToEnd, PillowReadsTheGifs) {
    const std::pair<Shape, const char*> conversions[] = {
        {{320, 200, 8}, "V"}, {{320, 200, 5}, "E"}, {{640, 350, 4}, "VG"}, {{640, 480, 8}, "V2"},
        {{640, 200, 1}, "C"}, {{720, 348, 1}, "H"}, {{320, 200, 2}, ""},   {{640, 480, 3}, "EG"},
    };
    test_support::TempDir dir;
    std::string script =
        "import sys\nfrom PIL import Image\nfor name in sys.argv[1:]:\n"
        "    image = Image.open(name)\n    image.load()\n"
        "    assert image.mode == 'P', image.mode\n"
        "    open(name + '.raw', 'wb').write(image.tobytes())\n"
        "    open(name + '.pal', 'wb').write(bytes(image.getpalette()))\n";
    std::vector<std::string> args{"-c", script};
    for (size_t i = 0; i < std::size(conversions); ++i) {
        const auto& [shape, word] = conversions[i];
        const std::string name = std::string(1, 'P') + std::to_string(i);
        test_support::write_file(
            dir / (name + ".LBM"),
            test_support::make_ilbm(make_picture(shape), {"-fixplanes", std::to_string(shape.planes)}));
        std::vector<std::string> run{name + ".LBM"};
        if (*word) run.push_back(word);
        run.push_back("/NK");
        test_support::run_program(RASTOVA_BIN, run, dir.path);
        args.push_back(name + ".GIF");
    }
    const auto pillow = test_support::run_program("/usr/bin/python3", args, dir.path);
    ASSERT_EQ(pillow.exit_code, 0) << pillow.err;
    for (size_t i = 0; i < std::size(conversions); ++i) {
        const std::string name = std::string(1, 'P') + std::to_string(i) + ".GIF";
        SCOPED_TRACE(name);
        auto decoded = test_support::decode_gif_file(dir / name);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(test_support::read_file(dir / (name + ".raw")) == decoded->pixels);
        auto palette = test_support::read_file(dir / (name + ".pal"));
        palette.resize(decoded->palette.size());
        EXPECT_TRUE(palette == decoded->palette);
    }
}

TEST(EndToEnd, EscapeAtTheDisplayWritesNoGif) {
    const auto ilbm = test_support::make_ilbm(make_picture({320, 200, 4}), {"-fixplanes", "4"});
    test_support::TempDir dir;
    test_support::write_file(dir / "PIC.LBM", ilbm);
    const auto result = test_support::run_program(RASTOVA_BIN, {"PIC.LBM", "/NK"}, dir.path, "\x1b");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "PIC.GIF"));
    EXPECT_NE(result.out.find("GIF is a trademark of CompuServe Inc."), std::string::npos) << result.out;
}

// The same on the scripted machine, where the beeps can be counted.
TEST(EndToEnd, BeepsAroundTheGif) {
    const auto ilbm = test_support::make_ilbm(make_picture({640, 350, 4}), {"-fixplanes", "4"});
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "ESC waiting" : "no key");
        test_support::ScriptedMachine scripted({"PIC.LBM", "/NK"});
        test_support::write_file(scripted.drive('C') / "PIC.LBM", ilbm);
        if (escape) scripted.machine.console.scripted_keys.push_back(platform::key_escape);
        EXPECT_EQ(rastova::run_rastova(scripted.machine), escape ? 1 : 0);
        EXPECT_EQ(scripted.machine.console.tones_sounded, escape ? 1 : 2);
        EXPECT_EQ(std::filesystem::exists(scripted.drive('C') / "PIC.GIF"), !escape);
        EXPECT_NE(scripted.machine.console.transcript.find("GIF is a trademark of CompuServe Inc."), std::string::npos);
    }
}

}  // namespace
