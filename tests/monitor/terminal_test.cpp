// The monitor on a terminal: the alternate screen for graphics, the picture
// fitted in its 4:3 frame, text kept readable below it, redraws on changes
// and resizes; and no escape sequence at all without a terminal.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <future>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/monitor/monitor.h"
#include "support/case_names.h"
#include "tests/monitor/pseudo_terminal.h"

using namespace platform;
using monitor_test::PseudoTerminal;

namespace {

const std::string enter_alternate = "\x1b[?1049h";
const std::string leave_alternate = "\x1b[?1049l";
const std::string show_cursor = "\x1b[?25h";
constexpr uint8_t orange = 1;
const std::string orange_rgb = "2;255;85;0m";

// Hooks point into the machine: it is attached where it stays.
struct TerminalMachine {
    TerminalMachine(int input_fd, int output_fd, DisplayKind display = DisplayKind::symbols) {
        machine.console = Console::host(input_fd, output_fd);
        MonitorSettings settings;
        settings.display = display;
        attach_monitor(machine, settings);
    }
    Machine machine;
};

void show_orange_screen(VideoAdapter& video) {
    video.set_mode(video_mode::vga_320x200x256);
    video.set_dac_register(orange, 63, 21, 0);
    for (uint32_t offset = 0; offset < 320 * 200; ++offset)
        video.write(video_segment::vga, static_cast<uint16_t>(offset), orange);
}

std::vector<std::pair<int, int>> cursor_moves(const std::string& screen) {
    static const std::regex move("\x1b\\[(\\d+);(\\d+)H");
    std::vector<std::pair<int, int>> moves;
    for (auto it = std::sregex_iterator(screen.begin(), screen.end(), move); it != std::sregex_iterator(); ++it)
        moves.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return moves;
}

// The picture's rows placed one under the other at the left edge, then the
// text cursor at the start of the row below.
std::vector<std::pair<int, int>> picture_moves(int rows, int left) {
    std::vector<std::pair<int, int>> moves;
    for (int row = 1; row <= rows; ++row) moves.emplace_back(row, left);
    moves.emplace_back(rows + 1, 1);
    return moves;
}

TEST(TerminalMonitor, AGraphicsModeIsShownOnTheAlternateScreenUntilTheTextMode) {
    PseudoTerminal pty(100, 40, 1000, 800);
    ASSERT_TRUE(pty.ready());
    TerminalMachine host(pty.terminal, pty.terminal);
    auto& console = host.machine.console;
    auto& video = host.machine.video;

    show_orange_screen(video);
    const std::string at_mode_set = pty.screen();
    EXPECT_EQ(at_mode_set.rfind(enter_alternate, 0), 0u) << "the alternate screen comes first";
    EXPECT_EQ(at_mode_set.find(orange_rgb), std::string::npos) << "drawn before the program drew";

    console.take_key();  // the program looks at the keyboard: the picture as it now stands
    const std::string drawn = pty.screen();
    EXPECT_NE(drawn.find(orange_rgb), std::string::npos);
    EXPECT_EQ(drawn.find(enter_alternate), std::string::npos);
    console.take_key();
    EXPECT_EQ(pty.screen(), "") << "an unchanged screen is not drawn again";

    video.set_mode(video_mode::text_80x25);
    const std::string left = pty.screen();
    EXPECT_NE(left.find(leave_alternate), std::string::npos);
    EXPECT_NE(left.find(show_cursor), std::string::npos);
    console.print_line("closing screen");
    EXPECT_EQ(pty.screen(), "closing screen\r\n") << "text mode writes plain text";
}

struct Layout {
    int columns, rows, pixel_width, pixel_height;
    int picture_columns, picture_rows, left;
};

std::string case_name(const Layout& l) {
    return std::to_string(l.columns) + "x" + std::to_string(l.rows) + "Cells" + std::to_string(l.pixel_width) + "x" +
           std::to_string(l.pixel_height) + "Pixels";
}
void PrintTo(const Layout& l, std::ostream* os) { *os << case_name(l); }

class PictureLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(PictureLayout, KeepsTheFourToThreeShapeAndARowForTheCursor) {
    const Layout layout = GetParam();
    PseudoTerminal pty(layout.columns, layout.rows, layout.pixel_width, layout.pixel_height);
    ASSERT_TRUE(pty.ready());
    TerminalMachine host(pty.terminal, pty.terminal);
    show_orange_screen(host.machine.video);
    pty.screen();
    host.machine.console.take_key();
    const std::string drawn = pty.screen();
    EXPECT_EQ(cursor_moves(drawn), picture_moves(layout.picture_rows, layout.left));
    // The first row spans the picture's columns: count the cells chafa drew.
    const size_t first = drawn.find("\x1b[1;");
    const size_t second = drawn.find("\x1b[2;");
    ASSERT_NE(first, std::string::npos);
    std::string row =
        std::regex_replace(drawn.substr(first, second - first), std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
    size_t cells = 0;
    for (unsigned char c : row) cells += (c & 0xC0) != 0x80;
    EXPECT_EQ(cells, static_cast<size_t>(layout.picture_columns));
}

INSTANTIATE_TEST_SUITE_P(Windows, PictureLayout,
                         ::testing::Values(Layout{100, 40, 1000, 800, 100, 38, 1},  // as wide as the window
                                           Layout{80, 24, 640, 384, 61, 23, 10},    // as tall as it allows
                                           Layout{80, 24, 0, 0, 61, 23, 10},        // cells of 10x20 assumed
                                           Layout{200, 50, 2000, 1000, 131, 49, 35}),
                         test_support::ByCaseName{});

TEST(TerminalMonitor, TextPrintedOverTheGraphicsStaysBelowThePictureAndComesBackAfterwards) {
    PseudoTerminal pty(100, 40, 1000, 800);
    ASSERT_TRUE(pty.ready());
    TerminalMachine host(pty.terminal, pty.terminal);
    auto& console = host.machine.console;
    show_orange_screen(host.machine.video);
    console.print_line(" 53 ");
    console.print_line("Ooops..something went wrong.");
    pty.screen();
    pty.type("k");
    EXPECT_EQ(console.wait_key(), 'k');  // the redraw comes before the wait
    const std::string drawn = pty.screen();
    // Two lines and the cursor's leave 37 rows: the picture shrinks to fit.
    EXPECT_EQ(cursor_moves(drawn), picture_moves(37, 1));
    EXPECT_TRUE(drawn.ends_with("\x1b[38;1H 53 \r\nOoops..something went wrong.\r\n"))
        << drawn.substr(drawn.size() - 80);

    host.machine.video.set_mode(video_mode::text_80x25);
    const std::string left = pty.screen();
    const size_t leaving = left.find(leave_alternate);
    ASSERT_NE(leaving, std::string::npos);
    EXPECT_EQ(left.substr(leaving + leave_alternate.size()), " 53 \r\nOoops..something went wrong.\r\n");
}

TEST(TerminalMonitor, MoreTextThanRoomKeepsHalfTheWindowForThePictureAndTheLastLines) {
    PseudoTerminal pty(100, 40, 1000, 800);
    ASSERT_TRUE(pty.ready());
    TerminalMachine host(pty.terminal, pty.terminal);
    show_orange_screen(host.machine.video);
    for (int line = 0; line < 30; ++line) host.machine.console.print_line("line " + std::to_string(line));
    pty.screen();
    host.machine.console.take_key();
    const std::string drawn = pty.screen();
    EXPECT_EQ(cursor_moves(drawn), picture_moves(20, 24));
    const std::string text = drawn.substr(drawn.rfind("\x1b[21;1H") + 7);
    EXPECT_EQ(text.rfind("line 11\r\n", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("line 29\r\n"));
}

TEST(TerminalMonitor, AResizedWindowIsDrawnAgainDuringTheKeyWait) {
    PseudoTerminal pty(100, 40, 1000, 800);
    ASSERT_TRUE(pty.ready());
    TerminalMachine host(pty.terminal, pty.terminal);
    show_orange_screen(host.machine.video);
    host.machine.console.take_key();
    pty.screen();

    std::promise<pthread_t> waiter_thread;
    auto waiting = std::async(std::launch::async, [&] {
        waiter_thread.set_value(pthread_self());
        return host.machine.console.wait_key();
    });
    const pthread_t waiter = waiter_thread.get_future().get();
    pty.resize(80, 24, 640, 384);
    std::string redrawn;
    for (int attempt = 0; attempt < 20 && redrawn.empty(); ++attempt) {
        pthread_kill(waiter, SIGWINCH);  // as the kernel tells the foreground job
        redrawn = pty.screen();
    }
    EXPECT_EQ(cursor_moves(redrawn), picture_moves(23, 10));
    pty.type("q");
    EXPECT_EQ(waiting.get(), 'q');
}

TEST(TerminalMonitor, DrawsNothingWhenTheDisplayIsNone) {
    PseudoTerminal pty(100, 40);
    ASSERT_TRUE(pty.ready());
    TerminalMachine host(pty.terminal, pty.terminal, DisplayKind::none);
    show_orange_screen(host.machine.video);
    host.machine.console.take_key();
    host.machine.video.set_mode(video_mode::text_80x25);
    EXPECT_EQ(pty.screen().find('\x1b'), std::string::npos);
}

struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int ends[2];
        if (::pipe(ends) == 0) {
            read_end = ends[0];
            write_end = ends[1];
        }
    }
    ~Pipe() {
        close_write();
        if (read_end >= 0) ::close(read_end);
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
    std::string drain() {
        close_write();
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = ::read(read_end, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
        return got;
    }
};

TEST(TerminalMonitor, AScreenGoingToAPipeGetsNoEscapeAndAKeyWaitDoesNotBlock) {
    PseudoTerminal keyboard(80, 24);
    ASSERT_TRUE(keyboard.ready());
    Pipe output;
    {
        TerminalMachine host(keyboard.terminal, output.write_end, DisplayKind::sixel);
        show_orange_screen(host.machine.video);
        host.machine.console.print_line("message");
        EXPECT_EQ(host.machine.console.wait_key(), 0) << "nobody watches: no wait";
        keyboard.type("x");
        EXPECT_EQ(host.machine.console.wait_key(), 'x') << "a key already typed is taken";
        host.machine.video.set_mode(video_mode::text_80x25);
    }
    EXPECT_EQ(output.drain(), "message\n");
}

TEST(TerminalMonitor, TheScreenStateIsUndoneWhenTheProgramDiesOfASignal) {
    PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ready());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HostTerminal terminal(pty.terminal, pty.terminal);
        terminal.enter_raw_mode();
        terminal.set_exit_bytes("undone");
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(pty.screen(), "undone");
    EXPECT_TRUE(pty.canonical());
}

TEST(TerminalMonitor, TheScreenStateGoesWithTheTerminalAndClearedBytesAreNotWritten) {
    PseudoTerminal pty(80, 24);
    ASSERT_TRUE(pty.ready());
    {
        HostTerminal terminal(pty.terminal, pty.terminal);
        terminal.set_exit_bytes("undone");
    }
    EXPECT_EQ(pty.screen(), "undone");
    {
        HostTerminal terminal(pty.terminal, pty.terminal);
        terminal.set_exit_bytes("undone");
        terminal.set_exit_bytes({});
    }
    EXPECT_EQ(pty.screen(), "");
}

}  // namespace
