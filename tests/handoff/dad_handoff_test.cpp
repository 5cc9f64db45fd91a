#include "handoff/dad_handoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>

#include "support/gif_samples.h"
#include "support/picture_run.h"
#include "support/scripted_machine.h"

namespace rastova {
namespace {

namespace fs = std::filesystem;
using test_support::StepEnd;
using test_support::StepResult;

const std::vector<uint8_t> converter_bytes{'D', 'A', 'D'};

// Files the fixture puts in its folders: a converter and what a hostile
// archive or neighbour may leave in its place.
void put_converter(const fs::path& file, fs::perms mode = fs::perms(0755)) {
    fs::create_directories(file.parent_path());
    test_support::write_file(file, converter_bytes);
    fs::permissions(file, mode);
}

// A DAD picture at its BODY stage, the program in C:\bin with the converter
// beside it, and a converter that records how it was started and writes the
// GIF it is given.
struct HandOff {
    HandOff() {
        put_converter(bin() / "DAD.OVL");
        machine().program.program_folder = bin();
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
            if (!gif.empty()) test_support::write_file(folder() / "PIC.GIF", gif);
            return 0;
        };
    }
    StepResult run() {
        return test_support::run_step([&] { outcome = hand_off_to_dad(state, machine()); });
    }
    fs::path folder() const { return scripted.drive('C'); }
    fs::path bin() const { return folder() / "bin"; }
    platform::Machine& machine() { return scripted.machine; }
    const std::string& transcript() { return scripted.machine.console.transcript; }
    bool asked() { return transcript().find("Where is it ?") != std::string::npos; }
    // Every name under the drive, to show that nothing was renamed or made.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder()))
            found.insert(fs::relative(entry.path(), folder()).string());
        return found;
    }

    test_support::ScriptedMachine scripted;
    RunState state;
    std::vector<uint8_t> gif = viewer_test::giflib_gif(viewer_test::noise_picture(320, 200, 16, 3), false);
    int starts = 0;
    fs::path started;
    std::vector<std::string> arguments;
    std::optional<HandOffOutcome> outcome;
};

// The hand-off returns its outcome; the run flow goes on to the closing sequence.
const StepResult to_closing{StepEnd::returned};
const std::string question =
    "The DAD overlay file is not in this directory\nWhere is it ? (FULL Path Please - example C:\\GIF\\) ";

TEST(HandOff, TheConverterRunsInPlaceUnderItsOwnNameWithThePictureAsItsOnlyArgument) {
    HandOff hand_off;
    const auto before = hand_off.names();
    EXPECT_EQ(hand_off.run(), to_closing);
    EXPECT_EQ(hand_off.outcome, HandOffOutcome::gif_written);
    ASSERT_EQ(hand_off.starts, 1);
    // Started directly, not through a command interpreter, and not renamed.
    EXPECT_EQ(hand_off.started, fs::canonical(hand_off.bin() / "DAD.OVL"));
    EXPECT_EQ(hand_off.arguments, (std::vector<std::string>{hand_off.started.string(), "PIC.IFF"}));
    EXPECT_EQ(test_support::read_file(hand_off.bin() / "DAD.OVL"), converter_bytes);
    auto after = before;
    after.insert("PIC.GIF");
    EXPECT_EQ(hand_off.names(), after);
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

TEST(HandOff, WithoutAConverterBesideTheProgramTheTypedFolderIsTakenWithOrWithoutItsSeparator) {
    for (const std::string typed : {"C:\\TOOLS\\", "C:\\TOOLS", "C:/tools", "\\Tools", "tools/"}) {
        SCOPED_TRACE(typed);
        HandOff hand_off;
        fs::create_directory(hand_off.folder() / "Tools");
        fs::rename(hand_off.bin() / "DAD.OVL", hand_off.folder() / "Tools" / "DAD.OVL");
        hand_off.machine().console.scripted_lines = {typed};
        EXPECT_EQ(hand_off.run(), to_closing);
        EXPECT_NE(hand_off.transcript().find(question), std::string::npos);
        EXPECT_EQ(hand_off.started, fs::canonical(hand_off.folder() / "Tools" / "DAD.OVL"));
        EXPECT_EQ(test_support::read_file(hand_off.folder() / "Tools" / "DAD.OVL"), converter_bytes);
    }
}

// Beside the running program, or in the install folder reached from it, the
// converter is found before anyone is asked.
TEST(HandOff, TheConverterIsFoundBesideTheProgramAndInTheInstallFolder) {
    for (const std::string place : {"bin", "libexec/rastova"}) {
        SCOPED_TRACE(place);
        HandOff hand_off;
        fs::create_directories(hand_off.folder() / "libexec" / "rastova");
        const fs::path converter_folder = hand_off.folder() / place;
        fs::rename(hand_off.bin() / "DAD.OVL", converter_folder / "DAD.OVL");
        EXPECT_EQ(hand_off.run(), to_closing);
        EXPECT_FALSE(hand_off.asked());
        EXPECT_EQ(hand_off.started, fs::canonical(converter_folder / "DAD.OVL"));
        EXPECT_EQ(test_support::read_file(converter_folder / "DAD.OVL"), converter_bytes);
    }
}

// A folder of pictures is where an archive is unpacked: a converter there
// (or a DAD.EXE anywhere) is never run, renamed or recovered.
TEST(HandOff, AConverterInTheCurrentFolderOrUnderAnotherNameIsNeverTaken) {
    struct Case {
        const char* what;
        std::vector<std::string> planted;
        bool beside_the_program;
    };
    const std::vector<Case> cases{
        {"DAD.OVL here, the real one beside the program", {"DAD.OVL", "DAD.EXE"}, true},
        {"DAD.OVL here and nothing beside the program", {"DAD.OVL"}, false},
        {"DAD.EXE here and beside the program", {"DAD.EXE", "bin/DAD.EXE"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandOff hand_off;
        if (!c.beside_the_program) fs::remove(hand_off.bin() / "DAD.OVL");
        for (const std::string& name : c.planted) put_converter(hand_off.folder() / name);
        hand_off.machine().console.scripted_lines = {""};
        const auto before = hand_off.names();
        const StepResult end = hand_off.run();
        EXPECT_EQ(hand_off.asked(), !c.beside_the_program);
        if (c.beside_the_program) {
            EXPECT_EQ(end, to_closing);
            EXPECT_EQ(hand_off.started, fs::canonical(hand_off.bin() / "DAD.OVL"));
        } else {
            // An empty answer names no folder: the current one is not searched.
            EXPECT_EQ(end, (StepResult{StepEnd::run_error, 53}));
            EXPECT_EQ(hand_off.starts, 0);
        }
        auto after = before;
        if (c.beside_the_program) after.insert("PIC.GIF");
        EXPECT_EQ(hand_off.names(), after);
    }
}

// Each refused place is named with its reason; the next one is looked at,
// and the question comes when none is left.
TEST(HandOff, AConverterThatMayNotBeRunIsNamedAndPassedOver) {
    HandOff hand_off;
    fs::permissions(hand_off.bin() / "DAD.OVL", fs::perms(0757));
    put_converter(hand_off.folder() / "libexec" / "rastova" / "DAD.OVL", fs::perms(0775));
    put_converter(hand_off.folder() / "TOOLS" / "DAD.OVL");
    hand_off.machine().console.scripted_lines = {"\\TOOLS"};
    EXPECT_EQ(hand_off.run(), to_closing);
    EXPECT_NE(hand_off.transcript().find(question), std::string::npos);
    EXPECT_EQ(hand_off.started, fs::canonical(hand_off.folder() / "TOOLS" / "DAD.OVL"));
    EXPECT_EQ(hand_off.machine().diagnostics.lines,
              (std::vector<std::string>{"rastova: C:\\bin\\DAD.OVL: is writable by others; not run",
                                        "rastova: C:\\libexec\\rastova\\DAD.OVL: is writable by its group; not run"}));
}

TEST(HandOff, ATypedPlaceWithoutARunnableConverterChangesNothing) {
    struct Case {
        std::string name;
        std::string typed;
        int error;
        std::string line;
    };
    const std::vector<Case> cases{
        {"a name that is no folder, taken as typed", "C:\\TOOLS\\X", 53, ""},
        {"a folder without the converter", "C:\\EMPTY", 53, ""},
        {"directory that does not exist", "C:\\NONE\\", 76, ""},
        {"nothing typed", "", 53, "DAD.OVL: no folder was typed, and the current folder is not searched"},
        {"a link", "C:\\LINKED", 75, "C:\\LINKED\\DAD.OVL: is a symbolic link; not run"},
        {"writable by others", "C:\\SHARED\\", 75, "C:\\SHARED\\DAD.OVL: is writable by others; not run"},
    };
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        HandOff hand_off;
        fs::remove(hand_off.bin() / "DAD.OVL");
        put_converter(hand_off.folder() / "TOOLS" / "DAD.OVL");
        put_converter(hand_off.folder() / "DAD.OVL");
        fs::create_directory(hand_off.folder() / "EMPTY");
        fs::create_directory(hand_off.folder() / "LINKED");
        fs::create_symlink("../TOOLS/DAD.OVL", hand_off.folder() / "LINKED" / "DAD.OVL");
        put_converter(hand_off.folder() / "SHARED" / "DAD.OVL", fs::perms(0777));
        hand_off.machine().console.scripted_lines = {made.typed};
        const auto before = hand_off.names();
        try {
            (void)hand_off_to_dad(hand_off.state, hand_off.machine());
            ADD_FAILURE() << "the hand-off went on";
        } catch (const platform::PlatformError& error) {
            EXPECT_EQ(error.number, made.error);
            if (!made.line.empty()) {
                EXPECT_EQ(error.what(), made.line);
            }
        }
        EXPECT_EQ(hand_off.starts, 0);
        EXPECT_EQ(hand_off.names(), before);
    }
}

TEST(HandOff, AConverterThatCannotBeStartedIs53AndStaysAsItWas) {
    HandOff hand_off;
    hand_off.machine().program.starter = [](const fs::path&, const std::vector<std::string>&,
                                            const std::vector<std::string>&) -> int {
        throw platform::PlatformError(platform::dos_error::file_not_found, "cannot start");
    };
    const auto before = hand_off.names();
    EXPECT_EQ(hand_off.run(), (StepResult{StepEnd::run_error, 53}));
    EXPECT_EQ(hand_off.names(), before);
    EXPECT_EQ(test_support::read_file(hand_off.bin() / "DAD.OVL"), converter_bytes);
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
                if (end == to_closing) {
                    EXPECT_EQ(hand_off.outcome, HandOffOutcome::no_gif);
                }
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
    for (const uint8_t bits : std::initializer_list<uint8_t>{0, 3, 7}) {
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
