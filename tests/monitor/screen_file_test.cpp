// The screen file: what the adapter shows, as a PNG that an independent
// decoder reads back pixel for pixel, written when the program looks at the
// keyboard in a graphics mode and before a mode set clears the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/monitor/monitor.h"
#include "platform/monitor/png_writer.h"
#include "support/entry_kind.h"
#include "support/pictures.h"
#include "support/scripted_machine.h"
#include "tests/monitor/png_reader.h"
#include "tests/video/video_fixture.h"

using namespace platform;

namespace {

constexpr uint16_t vga = video_segment::vga;

struct ScreenCase {
    std::string name;
    std::function<void(VideoAdapter&, std::mt19937&)> draw;
    int width, height;
};

uint8_t any_byte(std::mt19937& random) { return static_cast<uint8_t>(random()); }

void fill(VideoAdapter& v, uint16_t segment, uint32_t bytes, std::mt19937& random) {
    for (uint32_t offset = 0; offset < bytes; ++offset)
        v.write(segment, static_cast<uint16_t>(offset), any_byte(random));
}

void fill_planes(VideoAdapter& v, uint32_t bytes_per_plane, std::mt19937& random) {
    for (int plane = 0; plane < 4; ++plane) {
        video_test::sequencer(v, sequencer_register::map_mask, static_cast<uint8_t>(1 << plane));
        fill(v, vga, bytes_per_plane, random);
    }
}

void scramble_dac(VideoAdapter& v, std::mt19937& random) {
    for (int reg = 0; reg < dac_registers; ++reg)
        v.set_dac_register(static_cast<uint8_t>(reg), any_byte(random), any_byte(random), any_byte(random));
}

const std::vector<ScreenCase> screen_cases = {
    {"Planar640x480",
     [](VideoAdapter& v, std::mt19937& random) {
         v.set_mode(video_mode::vga_640x480x16);
         fill_planes(v, 640 / 8 * 480, random);
     },
     640, 480},
    {"Planar320x200WithItsOwnColours",
     [](VideoAdapter& v, std::mt19937& random) {
         v.set_mode(video_mode::ega_320x200x16);
         scramble_dac(v, random);
         fill_planes(v, 320 / 8 * 200, random);
     },
     320, 200},
    {"Cga320x200",
     [](VideoAdapter& v, std::mt19937& random) {
         v.set_mode(video_mode::cga_320x200x4);
         fill(v, video_segment::cga, 0x4000, random);
     },
     320, 200},
    {"Cga640x200",
     [](VideoAdapter& v, std::mt19937& random) {
         v.set_mode(video_mode::cga_640x200x2);
         fill(v, video_segment::cga, 0x4000, random);
     },
     640, 200},
    {"Hercules720x348",
     [](VideoAdapter& v, std::mt19937& random) {
         video_test::hercules_graphics_on(v);
         fill(v, video_segment::hercules, 0x8000, random);
     },
     720, 348},
    {"Vga256Colours",
     [](VideoAdapter& v, std::mt19937& random) {
         v.set_mode(video_mode::vga_320x200x256);
         scramble_dac(v, random);
         fill(v, vga, 320 * 200, random);
     },
     320, 200},
    {"Viewer320x400",
     [](VideoAdapter& v, std::mt19937& random) {
         video_test::set_mode_320x400(v);
         scramble_dac(v, random);
         fill_planes(v, 320 / 4 * 400, random);
     },
     320, 400},
};

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

class ScreenFile : public ::testing::TestWithParam<ScreenCase> {};

// The screen file through the monitor, as a run writes it at its key wait.
TEST_P(ScreenFile, HoldsTheAdaptersPictureAtTheKeyWait) {
    const ScreenCase& screen = GetParam();
    test_support::ScriptedMachine scripted;
    Machine& machine = scripted.machine;
    MonitorSettings settings;
    settings.screen_file = scripted.dir / "screen.png";
    attach_monitor(machine, settings);

    std::mt19937 random(1234);
    screen.draw(machine.video, random);
    machine.console.wait_key();

    const RgbImage shown = machine.video.render();
    ASSERT_EQ(shown.width, screen.width);
    ASSERT_EQ(shown.height, screen.height);
    std::string error;
    auto decoded = monitor_test::decode_png(settings.screen_file, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->mode, "RGB");
    EXPECT_EQ(decoded->picture.width, screen.width);
    EXPECT_EQ(decoded->picture.height, screen.height);
    EXPECT_TRUE(decoded->picture.rgb == shown.rgb) << "the file's pixels differ from the screen's";
    EXPECT_GT(video_test::lit_pixels(shown), shown.rgb.size() / 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfScreen, ScreenFile, ::testing::ValuesIn(screen_cases),
                         [](const auto& info) { return info.param.name; });

RgbImage striped(int width, int height) {
    RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 7);
    return image;
}

TEST(ScreenFile, IsWrittenBeforeAModeSetClearsTheScreenAndOnlyInGraphics) {
    test_support::ScriptedMachine scripted;
    Machine& machine = scripted.machine;
    MonitorSettings settings;
    settings.screen_file = scripted.dir / "screen.png";
    attach_monitor(machine, settings);

    machine.console.wait_key();  // text mode: no file
    EXPECT_FALSE(std::filesystem::exists(settings.screen_file));

    // A run with no key wait: the picture is kept when the text mode comes.
    machine.video.set_mode(video_mode::vga_320x200x256);
    std::mt19937 random(99);
    fill(machine.video, vga, 320 * 200, random);
    const RgbImage shown = machine.video.render();
    machine.video.set_mode(video_mode::text_80x25);
    auto decoded = monitor_test::decode_png(settings.screen_file);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->picture.rgb == shown.rgb);

    // The text mode's own key wait leaves the file alone.
    std::filesystem::remove(settings.screen_file);
    machine.console.wait_key();
    machine.video.set_mode(video_mode::text_80x25);
    EXPECT_FALSE(std::filesystem::exists(settings.screen_file));
}

TEST(ScreenFile, ReplacesAnOldFileWholeAndLeavesNothingBeside) {
    test_support::TempDir dir;
    Diagnostics diagnostics("rastova");
    const auto file = dir / "shot.png";
    test_support::write_text(file, "an older file");
    write_png(file, striped(64, 48), diagnostics);
    auto decoded = monitor_test::decode_png(file);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->picture.rgb == striped(64, 48).rgb);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 1);
}

TEST(ScreenFile, AFileThatCannotBeWrittenIsReportedAndLeavesNoTrace) {
    test_support::TempDir dir;
    Diagnostics diagnostics("rastova");
    EXPECT_THROW(write_png(dir / "no such folder" / "shot.png", striped(4, 3), diagnostics), std::runtime_error);
    EXPECT_THROW(write_png(dir / "shot.png", RgbImage{}, diagnostics), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// Only a regular file or a new name is written: a pipe, a folder or a
// device (a private node here) in its place is reported and left as it is;
// and any name that fits the file system can be written.
TEST(ScreenFile, OnlyARegularFileOrANewNameIsWritten) {
    test_support::TempDir dir;
    Diagnostics diagnostics("rastova");
    ::mkfifo((dir / "pipe.png").c_str(), 0666);
    std::filesystem::create_directory(dir / "folder.png");
    const bool nodes = ::mknod((dir / "null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    std::vector<std::pair<std::string, std::string>> targets{{"pipe.png", "a named pipe (FIFO)"},
                                                             {"folder.png", "a folder"}};
    if (nodes) targets.emplace_back("null.png", "a character device");
    const auto before = test_support::folder_names(dir.path);
    for (const auto& [name, kind] : targets) {
        const auto entry = test_support::kind_of_entry(dir / name);
        try {
            write_png(dir / name, striped(4, 3), diagnostics);
            ADD_FAILURE() << name << " written";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("is " + kind + ", not a regular file"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(test_support::kind_of_entry(dir / name), entry);
    }
    EXPECT_EQ(test_support::folder_names(dir.path), before);

    // A link is refused whatever it leads to; a file elsewhere stays as it was.
    test_support::TempDir elsewhere;
    test_support::write_file(elsewhere / "secret.txt", std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'});
    std::filesystem::create_symlink(elsewhere / "secret.txt", dir / "link.png");
    try {
        write_png(dir / "link.png", striped(4, 3), diagnostics);
        ADD_FAILURE() << "written through the link";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("is a symbolic link"), std::string::npos) << error.what();
    }
    EXPECT_EQ(test_support::read_file(elsewhere / "secret.txt"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));

    const std::string longest = std::string(251, 's') + ".png";
    write_png(dir / longest, striped(4, 3), diagnostics);
    EXPECT_TRUE(monitor_test::decode_png(dir / longest));
}

}  // namespace
