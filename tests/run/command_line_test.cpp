#include <gtest/gtest.h>

#include "base/run_exits.h"
#include "run/command_line.h"
#include "support/case_names.h"
#include "support/scripted_machine.h"

namespace {

using rastova::DisplayOption;
using rastova::RunState;
using test_support::ScriptedMachine;

struct TailCase {
    std::vector<std::string> arguments;
    std::string picture_path;
    std::string gif_path;
    int16_t display_option;  // the number the option carries
    std::string display_name;
    int grey_shades;
    int ham_display;
    std::string no_display_note;
    int no_keypress;
};

std::string case_name(const TailCase& c) { return test_support::name_from(c.arguments); }
void PrintTo(const TailCase& c, std::ostream* os) { *os << case_name(c); }

class CommandTail : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, SetsTheRunState) {
    const TailCase& c = GetParam();
    ScriptedMachine scripted(c.arguments);
    RunState state;
    rastova::read_command_line(state, scripted.machine);
    EXPECT_EQ(state.picture_path, c.picture_path);
    EXPECT_EQ(state.gif_path, c.gif_path);
    EXPECT_EQ(static_cast<int16_t>(state.display_option), c.display_option);
    EXPECT_EQ(state.display_name, c.display_name);
    EXPECT_EQ(state.grey_shades, c.grey_shades);
    EXPECT_EQ(state.ham_display, c.ham_display);
    EXPECT_EQ(state.no_display_note, c.no_display_note);
    EXPECT_EQ(state.no_keypress, c.no_keypress);
}

const std::string none;
const std::string no_display = " No Display";

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTail,
    testing::Values(
        TailCase{{"pic"}, "PIC.LBM", "PIC.GIF", 10, "Default", 0, 1, none, 0},
        TailCase{{"pic.iff"}, "PIC.IFF", "PIC.GIF", 10, "Default", 0, 1, none, 0},
        TailCase{{"PIC.PCX"}, "PIC.PCX.LBM", "PIC.PCX.GIF", 10, "Default", 0, 1, none, 0},
        TailCase{{"PIC.LBM", "v"}, "PIC.LBM", "PIC.GIF", 0, "VGA", 0, 0, none, 0},
        TailCase{{"PIC.LBM", "VGA"}, "PIC.LBM", "PIC.GIF", 0, "VGA", 0, 0, none, 0},
        // Two blanks: word 2 is empty (Default) and V is word 3, ignored.
        TailCase{{"PIC.LBM", "", "V"}, "PIC.LBM", "PIC.GIF", 10, "Default", 0, 0, none, 0},
        TailCase{{"PIC.LBM", "X"}, "PIC.LBM", "PIC.GIF", 0, "X", 0, 0, none, 0},
        TailCase{{"PIC.LBM", "eg"}, "PIC.LBM", "PIC.GIF", 1, "VGA/EGA 64 Shades Of Grey", 1, 0, none, 0},
        TailCase{{"PIC.LBM", "V2"}, "PIC.LBM", "PIC.GIF", 2, "VGA/EGA 16/256", 0, 0, none, 0},
        TailCase{{"PIC.LBM", "C"}, "PIC.LBM", "PIC.GIF", 3, "CGA", 0, 0, none, 0},
        TailCase{{"PIC.LBM", "H"}, "PIC.LBM", "PIC.GIF", 4, "Hercules 720x348", 0, 0, none, 0},
        TailCase{{"PIC.LBM", "M"}, "PIC.LBM", "PIC.GIF", 5, "MONO 640x350", 0, 0, none, 0},
        TailCase{{"PIC.DAD"}, "PIC.DAD", "PIC.GIF", 10, "Default", 0, 1, none, 0},
        TailCase{{"PIC.DAD", "VG"}, "PIC.DAD", "PIC.GIF", 0, "VGA 256 Shades Of Grey", 1, 0, no_display, 0},
        TailCase{{"PIC.DAD", "VG", "D"}, "PIC.DAD", "PIC.GIF", 0, "VGA 256 Shades Of Grey", 1, 1, none, 0},
        TailCase{{"PIC.DAD", "VG", "ND"}, "PIC.DAD", "PIC.GIF", 0, "VGA 256 Shades Of Grey", 1, 0, no_display, 0},
        TailCase{{"PIC.DAD", "ND"}, "PIC.DAD", "PIC.GIF", 0, "ND", 0, 0, no_display, 0},
        TailCase{{"PIC.IFF", "V"}, "PIC.IFF", "PIC.GIF", 0, "VGA", 0, 0, none, 0},
        TailCase{{"PIC.DAD", "D"}, "PIC.DAD", "PIC.GIF", 10, "Default", 0, 1, none, 0},
        TailCase{{"PIC.LBM", "/nk"}, "PIC.LBM", "PIC.GIF", 10, "Default", 0, 1, none, 1},
        TailCase{{"PIC.LBM", "V", "/NK"}, "PIC.LBM", "PIC.GIF", 0, "VGA", 0, 0, none, 1},
        TailCase{{"PIC.DAD", "V", "D", "/NK"}, "PIC.DAD", "PIC.GIF", 0, "VGA", 0, 1, none, 1},
        TailCase{{"PIC.LBM", "V", "D", "X", "/NK"}, "PIC.LBM", "PIC.GIF", 0, "VGA", 0, 1, none, 0}),
    test_support::ByCaseName{});

TEST(CommandTail, BlanksOnlyShowTheUsageScreenAndEndAtOnce) {
    ScriptedMachine scripted({"", "", ""});
    RunState state;
    EXPECT_THROW(rastova::read_command_line(state, scripted.machine), rastova::EndRun);
    const std::string& text = scripted.machine.console.transcript;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Usage: RASTOVA DPIIfile[.LBM] [C][H][E][T][V][V2][EG][VG][/NK]");
    EXPECT_NE(text.find("\nAnd another when the GIF file has been created\n"), std::string::npos);
}

TEST(TandyCheck, RefusesWithoutTheRomTextAndAcceptsItInAnyCase) {
    ScriptedMachine plain({"PIC.LBM", "T"});
    RunState state;
    EXPECT_THROW(rastova::read_command_line(state, plain.machine), rastova::GoToClosingSequence);
    EXPECT_NE(plain.machine.console.transcript.find("Tandy mode not available\n"), std::string::npos);

    ScriptedMachine tandy({"PIC.LBM", "t"});
    const std::string rom = "(c) tandy corp. 1987";
    auto& rom_text = tandy.machine.video.rom_text;
    rom_text.resize(std::max<size_t>(rom_text.size(), 201));
    std::copy(rom.begin(), rom.end(), rom_text.begin() + 150);
    RunState found;
    rastova::read_command_line(found, tandy.machine);
    EXPECT_TRUE(found.tandy_present);
    EXPECT_EQ(found.display_option, DisplayOption::ega);
    EXPECT_EQ(found.display_name, "Tandy 1000");
}

}  // namespace
