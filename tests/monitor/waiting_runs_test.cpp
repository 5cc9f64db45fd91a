// Runs that take long or wait, as a person at a terminal sees them: a run
// whose keys come from the terminal while its screen goes to a file shows
// its questions on the terminal (standard error), so it never waits unseen,
// and the file holds what it always held; a batch of dad shows its count.
#include <gtest/gtest.h>

#include <string>

#include "support/netpbm.h"
#include "support/temp_dir.h"
#include "tests/monitor/tmux_session.h"

using monitor_test::TmuxSession;

namespace {

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string file_text(const std::filesystem::path& file) {
    const auto bytes = test_support::read_file(file);
    return {bytes.begin(), bytes.end()};
}

TEST(QuestionsAtATerminal, TheOverwriteQuestionShowsWhileTheScreenGoesToAFile) {
    test_support::TempDir dir;
    test_support::Ppm ppm{320, 200, std::vector<uint8_t>(320 * 200 * 3, 170)};
    test_support::write_file(dir / "pic.lbm", test_support::make_ilbm(ppm, {"-fixplanes", "4"}));
    test_support::write_text(dir / "pic.gif", "old");
    test_support::write_text(dir / "new.gif", "old");
    TmuxSession tmux(dir.path, 100, 30);
    ASSERT_TRUE(tmux.started());
    tmux.type_line(std::string("'") + RASTOVA_BIN + "' pic /NK > screen.txt; echo finished-$?");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "PIC.GIF Already Exists - Overwrite It ?"); }))
        << tmux.plain_history();
    tmux.type_line("n");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "New Filename (wo/ext)"); }))
        << tmux.plain_history();
    tmux.type_line("new");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "new.GIF Already Exists - Overwrite It ?"); }))
        << tmux.plain_history();
    tmux.type_line("y");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "finished-0"); })) << tmux.plain_history();
    const std::string shown = tmux.plain_history();
    EXPECT_TRUE(holds(shown, "Overwrite It ? n\nNew Filename (wo/ext) new\n")) << shown;
    EXPECT_FALSE(holds(shown, "Decoding")) << "only the questions show on the terminal";

    const std::string screen = file_text(dir / "screen.txt");
    EXPECT_TRUE(holds(screen, "PIC.GIF Already Exists - Overwrite It ? n\nNew Filename (wo/ext) new\n")) << screen;
    EXPECT_TRUE(holds(screen, "new.GIF Already Exists - Overwrite It ? y\n")) << screen;
    EXPECT_EQ(file_text(dir / "pic.gif"), "old");
    EXPECT_GT(test_support::read_file(dir / "new.gif").size(), 100u);
}

TEST(QuestionsAtATerminal, TheConvertersWhereaboutsAreAskedWhereTheyAreSeen) {
    if (std::filesystem::exists(std::filesystem::path(RASTOVA_CONVERTER_DIR) / "DAD.OVL"))
        GTEST_SKIP() << "an installed converter answers the question";
    test_support::TempDir dir;
    // A program with no converter beside it, in a folder of its own.
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "converter");
    std::filesystem::copy_file(RASTOVA_BIN, dir / "bin" / "rastova");
    std::filesystem::copy_file(DAD_OVL, dir / "converter" / "DAD.OVL");
    test_support::Ppm ppm{320, 200, std::vector<uint8_t>(320 * 200 * 3, 90)};
    test_support::write_file(dir / "ham.iff", test_support::make_ilbm(ppm, {"-ham6"}));
    TmuxSession tmux(dir.path, 100, 30);
    ASSERT_TRUE(tmux.started());
    tmux.type_line("bin/rastova ham.iff ND /NK > screen.txt; echo finished-$?");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "Where is it ?"); })) << tmux.plain_history();
    tmux.type_line((dir / "converter").string() + "/");
    ASSERT_TRUE(tmux.wait_until([&] { return holds(tmux.plain_history(), "finished-0"); })) << tmux.plain_history();
    EXPECT_TRUE(holds(file_text(dir / "screen.txt"), "Where is it ? (FULL Path Please - example C:\\GIF\\) "));
    EXPECT_TRUE(std::filesystem::exists(dir / "ham.gif"));
    EXPECT_TRUE(std::filesystem::exists(dir / "converter" / "DAD.OVL"));
}

}  // namespace

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/anim_builder.h"
#include "support/case_names.h"
#include "tests/monitor/pseudo_terminal.h"

namespace {

// dad with its standard error on the pseudo terminal (or a file), its
// standard output to a file or the same descriptor; returns its exit status.
int run_dad(const std::filesystem::path& folder, const std::vector<std::string>& arguments, int error_fd,
            bool output_there_too = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output_there_too)
        posix_spawn_file_actions_adddup2(&actions, error_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, (folder / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> texts{DAD_BIN};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failure = posix_spawn(&child, DAD_BIN, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct HamFolder {
    HamFolder() {
        test_support::Ppm ppm{320, 200, {}};
        for (int i = 0; i < 320 * 200; ++i) ppm.rgb.insert(ppm.rgb.end(), {200, 40, 90});
        const auto ham = test_support::make_ilbm(ppm, {"-ham6"});
        for (const char* name : {"a.iff", "b.iff", "c.iff"}) test_support::write_file(dir / name, ham);
    }
    test_support::TempDir dir;
};

TEST(ProgressOfABatch, ShowsOnATerminalAndIsClearedAtTheEnd) {
    HamFolder folder;
    monitor_test::PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ready());
    EXPECT_EQ(run_dad(folder.dir.path, {"*.iff"}, pty.terminal), 0);
    const std::string shown = pty.screen();
    for (int done = 0; done < 3; ++done)
        EXPECT_TRUE(holds(shown, "\rdad: " + std::to_string(done) + " of 3 done, converting ")) << shown;
    EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;
    EXPECT_FALSE(holds(shown, "\n")) << "one line, redrawn in place";
    for (const char* gif : {"a.gif", "b.gif", "c.gif"}) EXPECT_TRUE(std::filesystem::exists(folder.dir / gif)) << gif;
    EXPECT_EQ(file_text(folder.dir / "out.txt"), "");

    // One picture needs no count.
    EXPECT_EQ(run_dad(folder.dir.path, {"a.iff"}, pty.terminal), 0);
    EXPECT_EQ(pty.screen(), "");
}

TEST(ProgressOfABatch, MakesWayForTextsOnTheSameTerminal) {
    HamFolder folder;
    std::filesystem::create_directory(folder.dir / "b.gif");
    monitor_test::PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ready());
    EXPECT_EQ(run_dad(folder.dir.path, {"a.iff", "b.iff", "c.iff"}, pty.terminal, true), 1);  // b.gif is a folder
    const std::string shown = pty.screen();
    EXPECT_TRUE(holds(shown, "\rdad: 1 of 2 done, converting b.iff\x1b[K\r\x1b[KCan't open file\r\n")) << shown;
    EXPECT_TRUE(shown.ends_with("\rdad: 2 of 3 done, converting c.iff\x1b[K\r\x1b[K")) << shown;
}

TEST(ProgressOfABatch, NothingTowardsAFile) {
    HamFolder folder;
    const int error_file = ::open((folder.dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(error_file, 0);
    EXPECT_EQ(run_dad(folder.dir.path, {"*.iff"}, error_file), 0);
    ::close(error_file);
    EXPECT_EQ(file_text(folder.dir / "err.txt"), "");
    EXPECT_TRUE(std::filesystem::exists(folder.dir / "c.gif"));
}

// An animation long enough to count its frames: a bar that moves over a
// small frame, of registers or of hold-and-modify codes.
test_support::AnimPlan long_animation(bool ham) {
    constexpr int width = 16;
    constexpr int height = 4;
    constexpr int frames = 240;
    std::vector<uint8_t> cmap;
    for (int i = 0; i < 16 * 3; ++i) cmap.push_back(static_cast<uint8_t>(i % 16 * 17));
    test_support::AnimPlan plan{width, height, ham ? 6 : 3, cmap, 5, false, 0, {}, ham ? 0x800u : 0u};
    for (int k = 0; k < frames; ++k) {
        test_support::AnimFrame frame{std::vector<uint8_t>(width * height), 1, {}};
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                frame.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(x == k % width ? 5 : 1);
        plan.frames.push_back(frame);
    }
    return plan;
}

struct AnimProgressCase {
    std::string what;
    bool ham;
    std::vector<std::string> lines;  // each drawn somewhere on the terminal
};
std::string case_name(const AnimProgressCase& c) { return c.what; }
void PrintTo(const AnimProgressCase& c, std::ostream* os) { *os << c.what; }

class ProgressOfAnAnimation : public testing::TestWithParam<AnimProgressCase> {};

TEST_P(ProgressOfAnAnimation, CountsItsFramesOnATerminalAndIsCleared) {
    const AnimProgressCase& c = GetParam();
    test_support::TempDir dir;
    test_support::write_file(dir / "LONG.ANIM", test_support::anim_file(long_animation(c.ham)));
    monitor_test::PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ready());
    EXPECT_EQ(run_dad(dir.path, {"LONG.ANIM"}, pty.terminal), 0);
    const std::string shown = pty.screen();
    for (const std::string& line : c.lines) EXPECT_TRUE(holds(shown, "\r" + line + "\x1b[K")) << shown;
    EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;
    EXPECT_FALSE(holds(shown, "\n")) << "one line, redrawn in place";
    EXPECT_TRUE(std::filesystem::exists(dir / "LONG.GIF"));
}

INSTANTIATE_TEST_SUITE_P(EachKind, ProgressOfAnAnimation,
                         testing::Values(AnimProgressCase{"of_registers",
                                                          false,
                                                          {"dad: LONG.ANIM: frame 16 of 240",
                                                           "dad: LONG.ANIM: frame 240 of 240"}},
                                         // Hold-and-modify frames are read twice: their colours are counted first.
                                         AnimProgressCase{"of_hold_and_modify_codes",
                                                          true,
                                                          {"dad: LONG.ANIM: counting colours: frame 16 of 240",
                                                           "dad: LONG.ANIM: counting colours: frame 240 of 240",
                                                           "dad: LONG.ANIM: frame 240 of 240"}}),
                         test_support::ByCaseName{});

}  // namespace
