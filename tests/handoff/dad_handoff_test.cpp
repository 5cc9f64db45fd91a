#include "handoff/dad_handoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "support/gif_samples.h"
#include "support/picture_run.h"
#include "support/scripted_machine.h"

namespace rastova {
namespace {

namespace fs = std::filesystem;
using test_support::StepEnd;
using test_support::StepResult;

const std::vector<uint8_t> converter_bytes{'D', 'A', 'D'};

// A DAD picture at its BODY stage, with a converter that records how it was
// started and writes the GIF it is given.
struct HandOff {
    HandOff() {
        test_support::write_file(folder() / "DAD.OVL", converter_bytes);
        state.picture_path = "PIC.IFF";
        state.gif_path = "PIC.GIF";
        state.picture_width = 320;
        state.picture_height = 200;
        state.plane_count = 6;
        state.camg_seen = true;
        state.screen_mode = platform::video_mode::vga_320x200x256;
        machine().program.starter = [this](const fs::path& program, const std::vector<std::string>& argv,
                                           const std::vector<std::string>&) {
            ++starts;
            started = program;
            arguments = argv;
            names_while_running = {fs::exists(folder() / "DAD.OVL"), fs::exists(folder() / "DAD.EXE")};
            if (!gif.empty()) test_support::write_file(folder() / "PIC.GIF", gif);
            return 0;
        };
    }
    StepResult run() {
        return test_support::run_step([&] { hand_off_to_dad(state, machine()); });
    }
    fs::path folder() const { return scripted.drive('C'); }
    platform::Machine& machine() { return scripted.machine; }
    const std::string& transcript() { return scripted.machine.console.transcript; }

    test_support::ScriptedMachine scripted;
    RunState state;
    std::vector<uint8_t> gif = viewer_test::giflib_gif(viewer_test::noise_picture(320, 200, 16, 3), false);
    int starts = 0;
    fs::path started;
    std::vector<std::string> arguments;
    std::pair<bool, bool> names_while_running;
};

const StepResult to_closing{StepEnd::closing_sequence};

TEST(HandOff, TheConverterRunsUnderItsRunnableNameWithThePictureAsItsOnlyArgument) {
    HandOff hand_off;
    EXPECT_EQ(hand_off.run(), to_closing);
    ASSERT_EQ(hand_off.starts, 1);
    // Started directly, not through a command interpreter.
    EXPECT_EQ(hand_off.started, hand_off.folder() / "DAD.EXE");
    EXPECT_EQ(hand_off.arguments, (std::vector<std::string>{hand_off.started.string(), "PIC.IFF"}));
    EXPECT_EQ(hand_off.names_while_running, std::make_pair(false, true));
    EXPECT_EQ(test_support::read_file(hand_off.folder() / "DAD.OVL"), converter_bytes);
    EXPECT_FALSE(fs::exists(hand_off.folder() / "DAD.EXE"));
}

TEST(HandOff, PatienceLinesFollowGreyShadesDisplayAndHeight) {
    const std::string patience =
        "\nPatience..This may take a couple of minutes\nA beep will sound when the GIF file has been created\n";
    struct Case {
        int grey_shades, ham_display, height;
        std::string after;
    };
    const std::vector<Case> cases{
        {0, 0, 200, ""},
        {1, 0, 200, "and converted to Grey Shades\n"},
        {0, 1, 200, "and displayed in standard VGA 320x200 mode "},
        {1, 1, 400, "and converted to Grey Shades\nand displayed in a special MVGA 320x400 mode "},
        {0, 1, 150, "and "},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.after);
        HandOff hand_off;
        hand_off.state.grey_shades = made.grey_shades;
        hand_off.state.ham_display = made.ham_display;
        hand_off.state.picture_height = static_cast<int16_t>(made.height);
        hand_off.state.picture_width = 320;
        hand_off.gif = viewer_test::giflib_gif(viewer_test::noise_picture(320, made.height, 16, 5), false);
        hand_off.run();
        EXPECT_EQ(hand_off.transcript().substr(0, patience.size() + made.after.size()), patience + made.after);
        EXPECT_EQ(hand_off.state.grey_shades, 0);
        // Only a display sets a graphics mode.
        EXPECT_EQ(hand_off.machine().video.mode() != platform::video_mode::text_80x25, made.ham_display == 1);
    }
}

TEST(HandOff, WithoutTheConverterHereTheTypedFolderIsTakenWithOrWithoutItsSeparator) {
    for (const std::string typed : {"C:\\TOOLS\\", "C:\\TOOLS", "C:/tools", "\\Tools"}) {
        SCOPED_TRACE(typed);
        HandOff hand_off;
        fs::create_directory(hand_off.folder() / "Tools");
        fs::rename(hand_off.folder() / "DAD.OVL", hand_off.folder() / "Tools" / "DAD.OVL");
        hand_off.machine().console.scripted_lines = {typed};
        EXPECT_EQ(hand_off.run(), to_closing);
        EXPECT_NE(hand_off.transcript().find("The DAD overlay file is not in this directory\n"
                                             "Where is it ? (FULL Path Please - example C:\\GIF\\) "),
                  std::string::npos);
        EXPECT_EQ(hand_off.started, hand_off.folder() / "Tools" / "DAD.EXE");
        EXPECT_TRUE(fs::exists(hand_off.folder() / "Tools" / "DAD.OVL"));
        EXPECT_FALSE(fs::exists(hand_off.folder() / "Tools" / "DAD.EXE"));
    }
}

// Beside the running program, or in the install folder reached from it, the
// converter is found before anyone is asked.
TEST(HandOff, TheConverterIsFoundBesideTheProgramAndInTheInstallFolder) {
    for (const std::string place : {"BIN", "libexec/rastova"}) {
        SCOPED_TRACE(place);
        HandOff hand_off;
        fs::create_directories(hand_off.folder() / "bin");
        fs::create_directories(hand_off.folder() / "libexec" / "rastova");
        const fs::path converter_folder = hand_off.folder() / (place == "BIN" ? "bin" : place);
        fs::rename(hand_off.folder() / "DAD.OVL", converter_folder / "DAD.OVL");
        hand_off.machine().program.program_folder = hand_off.folder() / "bin";
        EXPECT_EQ(hand_off.run(), to_closing);
        EXPECT_EQ(hand_off.transcript().find("Where is it ?"), std::string::npos);
        EXPECT_EQ(hand_off.started, converter_folder / "DAD.EXE");
        EXPECT_EQ(test_support::read_file(converter_folder / "DAD.OVL"), converter_bytes);
        EXPECT_FALSE(fs::exists(converter_folder / "DAD.EXE"));
    }
}

// A run that could not put the name back (killed outright) left DAD.EXE.
TEST(HandOff, AConverterLeftUnderItsRunnableNameGetsItsShippedNameBackFirst) {
    HandOff hand_off;
    fs::rename(hand_off.folder() / "DAD.OVL", hand_off.folder() / "DAD.EXE");
    EXPECT_EQ(hand_off.run(), to_closing);
    EXPECT_EQ(hand_off.transcript().find("Where is it ?"), std::string::npos);
    EXPECT_EQ(hand_off.starts, 1);
    EXPECT_EQ(hand_off.names_while_running, std::make_pair(false, true));
    EXPECT_EQ(test_support::read_file(hand_off.folder() / "DAD.OVL"), converter_bytes);
    EXPECT_FALSE(fs::exists(hand_off.folder() / "DAD.EXE"));
    ASSERT_EQ(hand_off.machine().diagnostics.lines.size(), 1u);
    EXPECT_EQ(hand_off.machine().diagnostics.lines[0],
              "rastova: DAD.EXE: left under this name by a run that ended early; renamed back to DAD.OVL");
}

TEST(HandOff, RenamesThatFailChangeNothing) {
    struct Case {
        std::string name;
        std::string typed;  // empty: the converter is in the current directory
        bool runnable_exists;
        int error;
    };
    const std::vector<Case> cases{
        {"a name that is no folder, taken as typed", "C:\\TOOLS\\X", false, 53},
        {"directory that does not exist", "C:\\NONE\\", false, 76},
        {"runnable name taken", "", true, 58},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        HandOff hand_off;
        fs::create_directory(hand_off.folder() / "TOOLS");
        if (!made.typed.empty()) {
            fs::rename(hand_off.folder() / "DAD.OVL", hand_off.folder() / "TOOLS" / "DAD.OVL");
            hand_off.machine().console.scripted_lines = {made.typed};
        }
        if (made.runnable_exists) test_support::write_text(hand_off.folder() / "DAD.EXE", "other");
        EXPECT_EQ(hand_off.run(), (StepResult{StepEnd::run_error, made.error}));
        EXPECT_EQ(hand_off.starts, 0);
        EXPECT_TRUE(fs::exists(hand_off.folder() / (made.typed.empty() ? "" : "TOOLS") / "DAD.OVL"));
        EXPECT_EQ(fs::exists(hand_off.folder() / "DAD.EXE"), made.runnable_exists);
    }
}

TEST(HandOff, AConverterThatCannotBeStartedGetsItsShippedNameBack) {
    HandOff hand_off;
    hand_off.machine().program.starter = [](const fs::path&, const std::vector<std::string>&,
                                            const std::vector<std::string>&) -> int {
        throw platform::PlatformError(platform::dos_error::file_not_found, "cannot start");
    };
    EXPECT_EQ(hand_off.run(), (StepResult{StepEnd::run_error, 53}));
    EXPECT_TRUE(fs::exists(hand_off.folder() / "DAD.OVL"));
    EXPECT_FALSE(fs::exists(hand_off.folder() / "DAD.EXE"));
}

TEST(HandOff, AConverterThatWritesNoGifLeavesAnOlderOneAsItWas) {
    const std::vector<uint8_t> older{'G', 'I', 'F', '8', '7', 'a', 'o', 'l', 'd'};
    for (int grey_shades : {0, 1}) {
        for (int ham_display : {0, 1}) {
            for (bool older_gif : {false, true}) {
                SCOPED_TRACE(std::to_string(grey_shades) + std::to_string(ham_display) + (older_gif ? " older" : ""));
                HandOff hand_off;
                hand_off.gif.clear();  // the converter refused the picture
                hand_off.state.grey_shades = grey_shades;
                hand_off.state.ham_display = ham_display;
                if (older_gif) test_support::write_file(hand_off.folder() / "PIC.GIF", older);
                // With nothing to grey or show the run ends as usual.
                const StepResult end = grey_shades == 1   ? StepResult{StepEnd::run_error, 5}
                                       : ham_display == 1 ? StepResult{StepEnd::run_error, 53}
                                                          : to_closing;
                EXPECT_EQ(hand_off.run(), end);
                EXPECT_EQ(hand_off.starts, 1);
                EXPECT_EQ(fs::exists(hand_off.folder() / "PIC.GIF"), older_gif);
                if (older_gif) {
                    EXPECT_EQ(test_support::read_file(hand_off.folder() / "PIC.GIF"), older);
                }
                EXPECT_EQ(hand_off.machine().video.mode(), platform::video_mode::text_80x25);
            }
        }
    }
}

TEST(HandOff, AGifTheConverterWroteOverAnOlderOneIsGreyedAndShown) {
    HandOff hand_off;
    test_support::write_file(hand_off.folder() / "PIC.GIF", std::vector<uint8_t>{'o', 'l', 'd'});
    hand_off.state.grey_shades = 1;
    hand_off.state.ham_display = 1;
    EXPECT_EQ(hand_off.run(), to_closing);
    const auto greyed = test_support::read_file(hand_off.folder() / "PIC.GIF");
    ASSERT_EQ(greyed.size(), hand_off.gif.size());
    EXPECT_EQ(greyed[13], greyed[14]);
    EXPECT_NE(greyed, hand_off.gif);
    EXPECT_EQ(hand_off.machine().video.mode(), platform::video_mode::vga_320x200x256);
}

// A GIF head as the converter writes it, the table holding the given
// colours, then a descriptor-like tail that must stay as it is.
std::vector<uint8_t> gif_with_table(uint8_t size_bits, const std::vector<uint8_t>& colours) {
    std::vector<uint8_t> gif{'G', 'I', 'F', '8', '7', 'a', 64, 1, 200, 0, static_cast<uint8_t>(0xB0 | size_bits), 0, 0};
    std::vector<uint8_t> table(3u << (size_bits + 1), 0);
    std::copy(colours.begin(), colours.end(), table.begin());
    gif.insert(gif.end(), table.begin(), table.end());
    gif.insert(gif.end(), {0x2C, 1, 2, 3, 4, 5, 6, 7, 8, 0x80, 9, 9, 9, 0x3B});
    return gif;
}

uint8_t rounded_grey(int red, int green, int blue) {
    // Round to nearest in the default floating-point mode takes halves to even.
    return static_cast<uint8_t>(std::nearbyint((11.0 * red + 60.0 * green + 29.0 * blue) / 100.0));
}

TEST(GreyGifPalette, EveryColourBecomesItsWeightedGreyInPlace) {
    EXPECT_EQ(grey_level(255, 0, 0), 28);
    EXPECT_EQ(grey_level(0, 255, 0), 153);
    EXPECT_EQ(grey_level(0, 0, 255), 74);
    EXPECT_EQ(grey_level(255, 255, 255), 255);
    EXPECT_EQ(grey_level(50, 0, 0), 6);   // 5.5
    EXPECT_EQ(grey_level(0, 0, 50), 14);  // 14.5
    for (uint8_t bits : {0, 3, 7}) {
        SCOPED_TRACE(int(bits));
        test_support::ScriptedMachine scripted;
        std::vector<uint8_t> colours;
        for (size_t i = 0; i < (3u << (bits + 1)); ++i) colours.push_back(static_cast<uint8_t>(i * 37 + 11));
        auto gif = gif_with_table(bits, colours);
        test_support::write_file(scripted.drive('C') / "PIC.GIF", gif);
        RunState state;
        state.gif_path = "PIC.GIF";
        grey_gif_palette(state, scripted.machine);
        auto greyed = test_support::read_file(scripted.drive('C') / "PIC.GIF");
        ASSERT_EQ(greyed.size(), gif.size());
        size_t table_end = 13 + colours.size();
        for (size_t i = 13; i < table_end; i += 3) {
            uint8_t grey = rounded_grey(gif[i], gif[i + 1], gif[i + 2]);
            ASSERT_EQ(greyed[i], grey) << i;
            ASSERT_EQ(greyed[i + 1], grey);
            ASSERT_EQ(greyed[i + 2], grey);
        }
        EXPECT_TRUE(std::equal(gif.begin(), gif.begin() + 13, greyed.begin()));
        EXPECT_TRUE(std::equal(gif.begin() + table_end, gif.end(), greyed.begin() + table_end));
    }
}

// The greyed GIF is a new file in the old one's place: a hard link to the
// old one keeps its bytes, and a symbolic link at the name is refused.
TEST(GreyGifPalette, PutsANewVersionInPlaceAndNeverWritesThroughALink) {
    test_support::ScriptedMachine scripted;
    const fs::path gif_file = scripted.drive('C') / "PIC.GIF";
    const auto gif = gif_with_table(0, {255, 0, 0, 0, 0, 255});
    test_support::write_file(gif_file, gif);
    fs::create_hard_link(gif_file, scripted.drive('C') / "HELD.GIF");
    RunState state;
    state.gif_path = "PIC.GIF";
    grey_gif_palette(state, scripted.machine);
    EXPECT_EQ(test_support::read_file(scripted.drive('C') / "HELD.GIF"), gif);
    EXPECT_EQ(test_support::read_file(gif_file)[13], 28);

    test_support::TempDir elsewhere;
    test_support::write_file(elsewhere / "secret.gif", gif);
    fs::remove(gif_file);
    fs::create_symlink(elsewhere / "secret.gif", gif_file);
    auto result = test_support::run_step([&] { grey_gif_palette(state, scripted.machine); });
    EXPECT_EQ(result, (StepResult{StepEnd::run_error, 75}));
    EXPECT_EQ(test_support::read_file(elsewhere / "secret.gif"), gif);
    EXPECT_TRUE(fs::is_symlink(gif_file));
}

TEST(GreyGifPalette, AMissingOrCutGifIsError5) {
    {
        test_support::ScriptedMachine scripted;
        RunState state;
        state.gif_path = "PIC.GIF";
        auto result = test_support::run_step([&] { grey_gif_palette(state, scripted.machine); });
        EXPECT_EQ(result, (StepResult{StepEnd::run_error, 5}));
        EXPECT_FALSE(fs::exists(scripted.drive('C') / "PIC.GIF"));
    }
    test_support::ScriptedMachine scripted;
    auto gif = gif_with_table(3, {255, 0, 0});
    gif.resize(13 + 47);  // ends inside the 16th colour
    test_support::write_file(scripted.drive('C') / "PIC.GIF", gif);
    RunState state;
    state.gif_path = "PIC.GIF";
    auto result = test_support::run_step([&] { grey_gif_palette(state, scripted.machine); });
    EXPECT_EQ(result, (StepResult{StepEnd::run_error, 5}));
    EXPECT_EQ(test_support::read_file(scripted.drive('C') / "PIC.GIF"), gif);
}

}  // namespace
}  // namespace rastova

namespace rastova {
namespace {

// A host path typed with "/" would reach the converter as an option group.
TEST(HandOff, APictureNameWithSlashesReachesTheConverterAsAName) {
    HandOff hand_off;
    hand_off.state.picture_path = "/PICS/SUB/PIC.IFF";
    hand_off.run();
    ASSERT_EQ(hand_off.arguments.size(), 2u);
    EXPECT_EQ(hand_off.arguments[1], "\\PICS\\SUB\\PIC.IFF");
}

}  // namespace
}  // namespace rastova
