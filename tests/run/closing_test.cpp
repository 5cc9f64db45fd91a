#include <gtest/gtest.h>

#include "platform/host/code_page.h"
#include "run/closing.h"
#include "run/run_flow.h"
#include "support/scripted_machine.h"

namespace {

using rastova::RunState;
using test_support::ScriptedMachine;

const std::string box_top = std::string(9, ' ') + "\xDA" + [] {
    std::string line;
    for (int i = 0; i < 59; ++i) line += "\xC4";
    return line;
}() + "\xBF";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(ClosingSequence, BeepsWaitsSetsTextModeAndShowsTwelveLines) {
    ScriptedMachine scripted;
    scripted.machine.video.set_mode(platform::video_mode::vga_320x200x256);
    scripted.machine.console.scripted_keys = {'a', 'b'};
    RunState state;
    rastova::closing_sequence(state, scripted.machine);
    EXPECT_EQ(scripted.machine.console.tones_sounded, 1);
    EXPECT_EQ(scripted.machine.console.scripted_keys.size(), 1u);  // one key taken
    EXPECT_EQ(scripted.machine.video.mode(), platform::video_mode::text_80x25);

    auto lines = lines_of(scripted.machine.console.transcript);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].substr(0, 16), "RASTOVA - v.2.02");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], box_top);
    EXPECT_EQ(lines[8], "         \xB3           GIF is a trademark of CompuServe Inc.           \xB3");
    EXPECT_EQ(lines[9], "         \xB3 Deluxe Paint II and LBM are trademarks of Electronic Arts \xB3");
    EXPECT_EQ(lines[10], "         \xB3 Amiga,IFF, and DAD are trademarks of Commodore-Amiga Inc. \xB3");
    EXPECT_EQ(lines[11].substr(9, 1), "\xC0");
    EXPECT_EQ(lines[11].substr(69), "\xD9");
    for (size_t i = 7; i < 12; ++i) EXPECT_EQ(lines[i].size(), 70u) << i;
}

TEST(ClosingSequence, BoxShowsAsUnicodeFrameOnTheHost) {
    EXPECT_EQ(platform::cp437_to_utf8(box_top.substr(9, 2) + "\xBF"), "┌─┐");
    EXPECT_EQ(platform::cp437_to_utf8("\xB3\xC0\xD9"), "│└┘");
}

TEST(ClosingSequence, NoKeypressDoesNotWait) {
    ScriptedMachine scripted;
    scripted.machine.console.scripted_keys = {'a'};
    RunState state;
    state.no_keypress = 1;
    rastova::closing_sequence(state, scripted.machine);
    EXPECT_EQ(scripted.machine.console.scripted_keys.size(), 1u);
}

TEST(ErrorTrap, OutOfMemoryPrintsOnlyTheMemoryLine) {
    ScriptedMachine scripted;
    RunState state;
    rastova::error_trap(state, scripted.machine, platform::dos_error::out_of_memory);
    auto lines = lines_of(scripted.machine.console.transcript);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Not Enough Memory - Minimum Free RAM Is 380k");
    EXPECT_EQ(lines[1].substr(0, 16), "RASTOVA - v.2.02");
    EXPECT_EQ(scripted.machine.console.tones_sounded, 1);
}

TEST(ErrorTrap, NumberedErrorPrintsNumberMessageAndReportLine) {
    ScriptedMachine scripted;
    RunState state;
    rastova::error_trap(state, scripted.machine, platform::dos_error::file_not_found);
    auto lines = lines_of(scripted.machine.console.transcript);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], " 53 ");
    EXPECT_EQ(lines[1], "Ooops..something went wrong.");
    EXPECT_NE(lines[2].find("report"), std::string::npos);
    EXPECT_EQ(lines[3].substr(0, 16), "RASTOVA - v.2.02");
    EXPECT_EQ(scripted.machine.video.mode(), platform::video_mode::text_80x25);
}

TEST(RunFlow, EmptyTailShowsStartUpLinesAndUsageWithoutBeepOrClosingScreen) {
    ScriptedMachine scripted;
    EXPECT_EQ(rastova::run_rastova(scripted.machine), 2);
    auto lines = lines_of(scripted.machine.console.transcript);
    ASSERT_EQ(lines.size(), 3u + 19u);
    EXPECT_EQ(lines[0].substr(0, 16), "RASTOVA - v.2.02");
    EXPECT_EQ(lines[1], "Convert Deluxe Paint II LBM or Amiga DAD/IFF files to GIF");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(scripted.machine.console.tones_sounded, 0);
}

TEST(RunFlow, MissingPictureEndsWithOneBeepAndTheClosingScreen) {
    ScriptedMachine scripted({"nosuch", "/NK"});
    EXPECT_EQ(rastova::run_rastova(scripted.machine), 1);
    const std::string& text = scripted.machine.console.transcript;
    EXPECT_NE(text.find("NOSUCH.LBM Does Not Exist Or Is Not In This Directory\n"), std::string::npos);
    EXPECT_NE(text.find(box_top), std::string::npos);
    EXPECT_EQ(scripted.machine.console.tones_sounded, 1);
}

}  // namespace
