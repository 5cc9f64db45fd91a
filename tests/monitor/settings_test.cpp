// What the environment asks of the monitor, and what the terminal it names
// can show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/monitor/monitor.h"
#include "support/case_names.h"

using namespace platform;

namespace {

struct Environment {
    explicit Environment(std::vector<std::string> entries) : texts(std::move(entries)) {
        for (auto& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    char** get() { return pointers.data(); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

struct DisplayCase {
    std::vector<std::string> environment;
    DisplayKind expected;
};

// By the settings, TERM by its value alone: xterm_kitty_RASTOVA_DISPLAY_none.
std::string case_name(const DisplayCase& c) {
    std::vector<std::string> settings;
    for (const std::string& entry : c.environment)
        settings.push_back(entry.starts_with("TERM=") ? entry.substr(entry.find('=') + 1) : entry);
    return test_support::name_from(settings);
}
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << case_name(c); }

class DisplayChoice : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayChoice, FollowsTheSettingElseTheTerminal) {
    Environment environment(GetParam().environment);
    Diagnostics diagnostics("rastova");
    const MonitorSettings settings = monitor_settings(environment.get());
    EXPECT_EQ(chosen_display(settings, diagnostics), GetParam().expected);
    EXPECT_EQ(settings.warning, "");
    EXPECT_TRUE(diagnostics.lines.empty()) << diagnostics.lines.front();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, DisplayChoice,
    ::testing::Values(DisplayCase{{"TERM=xterm-256color"}, DisplayKind::symbols},
                      DisplayCase{{"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, DisplayKind::symbols},
                      DisplayCase{{"TERM=xterm-kitty"}, DisplayKind::kitty},
                      DisplayCase{{"TERM=foot"}, DisplayKind::sixel},
                      DisplayCase{{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, DisplayKind::iterm2},
                      DisplayCase{{"TERM=dumb"}, DisplayKind::none}, DisplayCase{{}, DisplayKind::none},
                      DisplayCase{{"TERM=xterm-kitty", "RASTOVA_DISPLAY=symbols"}, DisplayKind::symbols},
                      DisplayCase{{"TERM=xterm", "RASTOVA_DISPLAY=sixel"}, DisplayKind::sixel},
                      DisplayCase{{"TERM=xterm", "RASTOVA_DISPLAY=kitty"}, DisplayKind::kitty},
                      DisplayCase{{"TERM=xterm-kitty", "RASTOVA_DISPLAY=none"}, DisplayKind::none},
                      DisplayCase{{"TERM=xterm", "RASTOVA_DISPLAY="}, DisplayKind::symbols}),
    test_support::ByCaseName{});

TEST(MonitorSettings, AnUnknownDisplayIsReportedPrintablyAndTheTerminalChooses) {
    Environment environment({"TERM=xterm-kitty", "RASTOVA_DISPLAY=\x1b[2Jcolour"});
    const MonitorSettings settings = monitor_settings(environment.get());
    Diagnostics diagnostics("rastova");
    EXPECT_EQ(chosen_display(settings, diagnostics), DisplayKind::kitty);
    EXPECT_NE(settings.warning.find("RASTOVA_DISPLAY=?[2Jcolour"), std::string::npos) << settings.warning;
    EXPECT_EQ(settings.warning.find('\x1b'), std::string::npos);
}

TEST(MonitorSettings, TheScreenFileIsTheNameAsGiven) {
    Environment with({"RASTOVA_SCREEN=shots/%s $(date).png"});
    EXPECT_EQ(monitor_settings(with.get()).screen_file, "shots/%s $(date).png");
    Environment without({"TERM=xterm"});
    EXPECT_TRUE(monitor_settings(without.get()).screen_file.empty());
}

TEST(PixelPictures, AreDrawnAtTheFullResolutionOfTheirCells) {
    const RgbImage grey{32, 20, std::vector<uint8_t>(32 * 20 * 3, 200)};
    Diagnostics diagnostics("rastova");
    const auto sixel = draw_picture(grey, DisplayKind::sixel, {4, 3}, {10, 20}, diagnostics);
    ASSERT_EQ(sixel.size(), 1u);
    EXPECT_EQ(sixel[0].rfind("\x1bP", 0), 0u);
    EXPECT_NE(sixel[0].find("\"1;1;40;60"), std::string::npos) << "raster of 4x3 cells of 10x20";
    EXPECT_TRUE(sixel[0].ends_with("\x1b\\"));
    const auto kitty = draw_picture(grey, DisplayKind::kitty, {4, 3}, {10, 20}, diagnostics);
    ASSERT_EQ(kitty.size(), 1u);
    EXPECT_NE(kitty[0].find("\x1b_Ga=T,f=32,s=40,v=60,c=4,r=3"), std::string::npos);
    const auto symbols = draw_picture(grey, DisplayKind::symbols, {4, 3}, {10, 20}, diagnostics);
    EXPECT_EQ(symbols.size(), 3u);
    EXPECT_NE(symbols[0].find("2;200;200;200m"), std::string::npos);
    EXPECT_TRUE(draw_picture(grey, DisplayKind::none, {4, 3}, {10, 20}, diagnostics).empty());
}

}  // namespace
