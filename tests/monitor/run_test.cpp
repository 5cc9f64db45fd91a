// build/rastova run as a user runs it: in a terminal (tmux), where the picture
// is drawn, waits for a key and gives way to the closing screen; towards a
// file or a pipe, where nothing is drawn and nothing waits; and with a screen
// file, which holds the picture as the adapter showed it. The drawing
// libraries are loaded only for a picture or a screen file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/case_names.h"
#include "support/gif_reader.h"
#include "support/netpbm.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/monitor/png_reader.h"
#include "tests/monitor/tmux_session.h"

using monitor_test::TmuxSession;
using test_support::Ppm;

namespace {

using Colour = std::array<uint8_t, 3>;

// Four upright bands of colours that the EGA shows exactly.
const std::vector<Colour> band_colours{{255, 0, 0}, {0, 170, 0}, {0, 0, 255}, {255, 255, 85}};

Ppm banded_picture() {
    Ppm ppm{320, 200, {}};
    for (int y = 0; y < ppm.height; ++y)
        for (int x = 0; x < ppm.width; ++x) {
            const Colour& colour = band_colours[x * band_colours.size() / ppm.width];
            ppm.rgb.insert(ppm.rgb.end(), colour.begin(), colour.end());
        }
    return ppm;
}

struct PictureFolder {
    PictureFolder() {
        test_support::write_file(dir / "PIC.LBM", test_support::make_ilbm(banded_picture(), {"-fixplanes", "4"}));
    }
    test_support::TempDir dir;
};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

const std::string rastova_symbols = "RASTOVA_DISPLAY=symbols " + quoted(RASTOVA_BIN) + " PIC.LBM";

std::set<Colour> colours_24_bit(const std::string& screen) {
    static const std::regex colour("[34]8;2;(\\d+);(\\d+);(\\d+)");
    std::set<Colour> found;
    for (auto it = std::sregex_iterator(screen.begin(), screen.end(), colour); it != std::sregex_iterator(); ++it)
        found.insert({static_cast<uint8_t>(std::stoi((*it)[1])), static_cast<uint8_t>(std::stoi((*it)[2])),
                      static_cast<uint8_t>(std::stoi((*it)[3]))});
    return found;
}

bool shows_the_bands(TmuxSession& tmux) {
    if (!tmux.alternate_screen_on()) return false;
    const std::set<Colour> shown = colours_24_bit(tmux.screen_with_colours());
    for (const Colour& colour : band_colours)
        if (!shown.contains(colour)) return false;
    return true;
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RunAtATerminal, ShowsThePictureWaitsForAKeyAndClosesOnTheOrdinaryScreen) {
    PictureFolder folder;
    TmuxSession tmux(folder.dir.path, 100, 40);
    ASSERT_TRUE(tmux.started());
    tmux.type_line("stty -g > before.txt; " + rastova_symbols + "; stty -g > after.txt; echo finished-$?");
    ASSERT_TRUE(tmux.wait_until([&] { return shows_the_bands(tmux); })) << tmux.screen_with_colours();

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(shows_the_bands(tmux)) << "the picture stays until a key";
    tmux.press("Space");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "finished-0"); })) << tmux.plain_history();

    EXPECT_FALSE(tmux.alternate_screen_on());
    EXPECT_EQ(tmux.query("#{cursor_flag}"), "1");
    const std::string history = tmux.plain_history();
    const size_t earlier = history.find("Display  -");
    const size_t closing = history.find("GIF is a trademark of CompuServe Inc.");
    ASSERT_NE(earlier, std::string::npos) << history;
    ASSERT_NE(closing, std::string::npos) << history;
    EXPECT_LT(earlier, closing) << "the closing screen follows the earlier lines";
    EXPECT_LT(closing, history.find("finished-0"));
    EXPECT_TRUE(colours_24_bit(tmux.screen_with_colours()).empty()) << "the picture stayed on the alternate screen";
    EXPECT_EQ(test_support::read_file(folder.dir / "before.txt"), test_support::read_file(folder.dir / "after.txt"));
}

TEST(RunAtATerminal, CtrlCDuringTheKeyWaitLeavesAWorkingTerminal) {
    PictureFolder folder;
    TmuxSession tmux(folder.dir.path, 100, 40);
    ASSERT_TRUE(tmux.started());
    tmux.type_line("stty -g > before.txt; " + rastova_symbols);
    ASSERT_TRUE(tmux.wait_until([&] { return shows_the_bands(tmux); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the key wait
    tmux.press("C-c");
    ASSERT_TRUE(tmux.wait_until([&] { return !tmux.alternate_screen_on(); }));
    EXPECT_EQ(tmux.query("#{cursor_flag}"), "1");
    // The shell reads and echoes a typed line again, in the mode it had.
    tmux.type_line("stty -g > after.txt; cmp -s before.txt after.txt && echo same-mode-$((6 * 7))");
    EXPECT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "same-mode-42"); })) << tmux.plain_history();
    EXPECT_TRUE(holds(tmux.plain_history(), "echo same-mode-$((6 * 7))")) << "typing is echoed";
}

TEST(RunAtATerminal, AScreenSentToAFileOrAPipeIsNotDrawnAndNothingWaits) {
    PictureFolder folder;
    TmuxSession tmux(folder.dir.path, 100, 40);
    ASSERT_TRUE(tmux.started());
    tmux.type_line(rastova_symbols + " > to-file.txt; rm -f PIC.GIF; " + rastova_symbols +
                   " | cat > to-pipe.txt; echo both-$?-done");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "both-0-done"); })) << tmux.plain_history();
    EXPECT_FALSE(tmux.alternate_screen_on());
    for (const char* name : {"to-file.txt", "to-pipe.txt"}) {
        SCOPED_TRACE(name);
        const auto bytes = test_support::read_file(folder.dir / name);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_TRUE(holds(text, "Display  -")) << text;
        EXPECT_TRUE(holds(text, "GIF is a trademark of CompuServe Inc.")) << text;
        EXPECT_FALSE(holds(text, "\x1b")) << "no escape sequence";
    }
}

const std::vector<std::string> drawing_libraries{"libchafa", "libglib", "libpng", "rastova-display"};

// LD_DEBUG_OUTPUT gives the loader's report a file of its own (NAME.PID).
std::string loader_report(const std::filesystem::path& dir, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(name + ".")) {
            const auto bytes = test_support::read_file(entry.path());
            return std::string(bytes.begin(), bytes.end());
        }
    return {};
}

TEST(RunAtATerminal, LoadsTheDrawingLibrariesForThePictureAndNotForTheUsageScreen) {
    PictureFolder folder;
    TmuxSession tmux(folder.dir.path, 100, 40);
    ASSERT_TRUE(tmux.started());
    const std::string traced = "LD_DEBUG=libs LD_DEBUG_OUTPUT=";
    tmux.type_line(traced + "usage " + quoted(RASTOVA_BIN) + "; " + traced + "picture " + rastova_symbols +
                   " /NK; echo both-$?-done");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "both-0-done"); })) << tmux.plain_history();
    const std::string usage = loader_report(folder.dir.path, "usage");
    const std::string picture = loader_report(folder.dir.path, "picture");
    ASSERT_TRUE(holds(usage, "libc.so")) << usage;
    for (const std::string& library : drawing_libraries) {
        EXPECT_FALSE(holds(usage, library)) << usage;
        EXPECT_TRUE(holds(picture, library)) << picture;
    }
}

struct ScreenRun {
    const char* name;
    int width, height, planes;
    const char* word;
    int screen_width, screen_height;
};

// Colours of the EGA's 64, which the EGA and the 6-bit DAC both show
// exactly, in runs so that the picture packs.
Ppm exact_colour_picture(const ScreenRun& run) {
    std::vector<Colour> palette;
    for (int i = 0; static_cast<int>(palette.size()) < std::min(1 << run.planes, 64); ++i)
        palette.push_back({static_cast<uint8_t>(85 * (i % 4)), static_cast<uint8_t>(85 * (i / 4 % 4)),
                           static_cast<uint8_t>(85 * (i / 16 % 4))});
    Ppm ppm{run.width, run.height, {}};
    for (int y = 0; y < run.height; ++y)
        for (int x = 0; x < run.width; ++x) {
            const Colour& colour = palette[(x / 8 + y / 4 * 3) % palette.size()];
            ppm.rgb.insert(ppm.rgb.end(), colour.begin(), colour.end());
        }
    return ppm;
}

void PrintTo(const ScreenRun& run, std::ostream* out) { *out << run.name; }

std::string case_name(const ScreenRun& run) { return run.name; }

class ScreenFileOfARun : public ::testing::TestWithParam<ScreenRun> {};

TEST_P(ScreenFileOfARun, HoldsThePictureAsShownWithAndWithoutAKeyWait) {
    const ScreenRun run = GetParam();
    const Ppm picture = exact_colour_picture(run);
    test_support::TempDir dir;
    test_support::write_file(dir / "PIC.LBM",
                             test_support::make_ilbm(picture, {"-fixplanes", std::to_string(run.planes)}));
    for (bool no_key : {false, true}) {
        SCOPED_TRACE(no_key ? "with /NK" : "with the key wait");
        std::filesystem::remove(dir / "PIC.GIF");
        std::filesystem::remove(dir / "shot.png");
        std::vector<std::string> args{"PIC.LBM"};
        if (*run.word) args.push_back(run.word);
        if (no_key) args.push_back("/NK");
        const auto result = test_support::run_program(RASTOVA_BIN, args, dir.path, {},
                                                      {"RASTOVA_SCREEN=shot.png", "RASTOVA_DISPLAY=sixel"});
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_FALSE(holds(result.out, "\x1b")) << "nothing drawn towards a pipe";
        std::string error;
        const auto decoded = monitor_test::decode_png(dir / "shot.png", &error);
        ASSERT_TRUE(decoded) << error << result.out << result.err;
        ASSERT_EQ(decoded->picture.width, run.screen_width);
        ASSERT_EQ(decoded->picture.height, run.screen_height);
        for (int y = 0; y < run.height; ++y)
            for (int x = 0; x < run.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t at = 3 * (static_cast<size_t>(y) * run.width + x) + c;
                    const size_t on_screen = 3 * (static_cast<size_t>(y) * run.screen_width + x) + c;
                    ASSERT_EQ(decoded->picture.rgb[on_screen], picture.rgb[at]) << "pixel " << x << "," << y;
                }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenFileOfARun,
                         ::testing::Values(ScreenRun{"Ega320x200", 320, 200, 4, "", 320, 200},
                                           ScreenRun{"Vga256Colours", 320, 200, 8, "V", 320, 200},
                                           ScreenRun{"Vga640x480", 640, 480, 4, "", 640, 480},
                                           ScreenRun{"SmallerPictureOnEga", 320, 100, 4, "", 320, 200}),
                         test_support::ByCaseName{});

// A hold-and-modify picture goes through the converter and is shown by the
// viewer on its 320x400 screen; with /NK the closing sequence sets the text
// mode straight after it, and the file keeps the screen that mode clears.
TEST(ScreenFileOfARun, KeepsTheViewersTallScreenThatTheTextModeClears) {
    Ppm bands{320, 400, {}};
    for (int y = 0; y < bands.height; ++y)
        for (int x = 0; x < bands.width; ++x) {
            const Colour& colour = band_colours[x * band_colours.size() / bands.width];
            bands.rgb.insert(bands.rgb.end(), colour.begin(), colour.end());
        }
    test_support::TempDir dir;
    test_support::write_file(dir / "PIC.IFF", test_support::make_ilbm(bands, {"-ham6"}));
    const auto result = test_support::run_program(RASTOVA_BIN, {"PIC.IFF", "VG", "D", "/NK"}, dir.path, {},
                                                  {"RASTOVA_SCREEN=shot.png"});
    ASSERT_EQ(result.exit_code, 0);
    ASSERT_TRUE(holds(result.out, "320x400")) << result.out;
    const auto gif = test_support::decode_gif_file(dir / "PIC.GIF");
    ASSERT_TRUE(gif);
    const auto decoded = monitor_test::decode_png(dir / "shot.png");
    ASSERT_TRUE(decoded) << result.err;
    ASSERT_EQ(decoded->picture.width, 320);
    ASSERT_EQ(decoded->picture.height, 400);
    // The greyed table went through the 6-bit DAC: each level within its step.
    constexpr int dac_step = 4;
    for (size_t i = 0; i < gif->pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(decoded->picture.rgb[3 * i + c], gif->palette[3 * gif->pixels[i] + c], dac_step)
                << "pixel " << i;
}

TEST(ScreenFileOfARun, AFileThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
    PictureFolder folder;
    const auto result =
        test_support::run_program(RASTOVA_BIN, {"PIC.LBM"}, folder.dir.path, {}, {"RASTOVA_SCREEN=missing/shot.png"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(holds(result.out, "GIF is a trademark of CompuServe Inc."));
    EXPECT_TRUE(holds(result.err, "missing/shot.png")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder.dir / "missing"));
}

TEST(Programs, NeitherProgramLinksTheDrawingLibrariesOnlyTheDisplayModuleDoes) {
    const auto linked = [](const std::string& program) {
        return test_support::run_program("/usr/bin/ldd", {program}, std::filesystem::current_path()).out;
    };
    for (const char* program : {RASTOVA_BIN, DAD_BIN}) {
        const std::string libraries = linked(program);
        for (const std::string& library : drawing_libraries)
            EXPECT_FALSE(holds(libraries, library)) << program << " links " << libraries;
    }
    const std::string module = linked(std::filesystem::path(RASTOVA_BIN).parent_path() / "rastova-display.so");
    EXPECT_TRUE(holds(module, "libchafa")) << module;
    EXPECT_TRUE(holds(module, "libpng")) << module;
}

// The dynamic loader says on standard error which libraries it loads.
std::string libraries_loaded(const std::vector<std::string>& args, const std::filesystem::path& dir,
                             std::vector<std::string> environment) {
    environment.push_back("LD_DEBUG=libs");
    return test_support::run_program(RASTOVA_BIN, args, dir, {}, environment).err;
}

TEST(Programs, TheDrawingLibrariesAreLoadedOnlyForAScreenFileOrATerminalPicture) {
    PictureFolder folder;
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"PIC.LBM", "/NK"}}) {
        SCOPED_TRACE(args.empty() ? "usage screen" : "conversion towards a pipe");
        const std::string loaded =
            libraries_loaded(args, folder.dir.path, {"TERM=xterm-256color", "RASTOVA_DISPLAY=sixel"});
        ASSERT_TRUE(holds(loaded, "libc.so")) << "the loader reports what it loads: " << loaded;
        for (const std::string& library : drawing_libraries) EXPECT_FALSE(holds(loaded, library)) << loaded;
    }
    EXPECT_TRUE(std::filesystem::exists(folder.dir / "PIC.GIF"));

    const std::string loaded = libraries_loaded({"PIC.LBM", "/NK"}, folder.dir.path, {"RASTOVA_SCREEN=shot.png"});
    for (const std::string& library : drawing_libraries) EXPECT_TRUE(holds(loaded, library)) << loaded;
    EXPECT_TRUE(monitor_test::decode_png(folder.dir / "shot.png"));
}

TEST(Programs, WithoutItsDisplayModuleRastovaConvertsAndSaysWhyNothingIsDrawn) {
    if (std::filesystem::exists(INSTALLED_MODULE)) GTEST_SKIP() << "an installed module is found: " << INSTALLED_MODULE;
    test_support::TempDir programs;
    std::filesystem::copy_file(RASTOVA_BIN, programs / "rastova");
    PictureFolder folder;
    const auto result = test_support::run_program(programs / "rastova", {"PIC.LBM", "/NK"}, folder.dir.path, {},
                                                  {"RASTOVA_SCREEN=shot.png"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(test_support::decode_gif_file(folder.dir / "PIC.GIF"));
    EXPECT_TRUE(holds(result.err, "rastova: rastova-display.so: not found at ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "said once: " << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder.dir / "shot.png"));
}

}  // namespace
