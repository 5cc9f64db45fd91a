#include "platform/pc/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "platform/host/code_page.h"
#include "platform/host/terminal.h"
#include "support/temp_dir.h"

namespace {

using platform::Console;
using platform::cp437_to_utf8;
using platform::utf8_to_cp437;

// Code page 437 to UTF-8 as glibc's iconv sees it, for the bytes it maps.
std::string iconv_cp437(uint8_t byte) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    char in = static_cast<char>(byte);
    char out[8] = {};
    char* in_pointer = &in;
    char* out_pointer = out;
    size_t in_left = 1, out_left = sizeof out;
    size_t done = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
    iconv_close(converter);
    return done == static_cast<size_t>(-1) ? std::string() : std::string(out, out_pointer);
}

TEST(CodePage437, TheBoxFrameBecomesBoxDrawingCharacters) {
    EXPECT_EQ(cp437_to_utf8("\xDA\xC4\xBF\n\xB3 \xB3\n\xC0\xC4\xD9"), "┌─┐\n│ │\n└─┘");
    EXPECT_EQ(utf8_to_cp437("┌─┐│└┘"), "\xDA\xC4\xBF\xB3\xC0\xD9");
}

TEST(CodePage437, TheUpperHalfAgreesWithIconv) {
    if (iconv_cp437(0x80).empty()) GTEST_SKIP() << "iconv has no CP437";
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        std::string expected = iconv_cp437(static_cast<uint8_t>(byte));
        EXPECT_EQ(cp437_to_utf8(std::string(1, static_cast<char>(byte))), expected);
        EXPECT_EQ(utf8_to_cp437(expected), std::string(1, static_cast<char>(byte)));
    }
}

TEST(CodePage437, EveryByteComesBackExceptTheBlankNul) {
    for (int byte = 1; byte <= 0xFF; ++byte) {
        std::string one(1, static_cast<char>(byte));
        EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(one)), one) << byte;
    }
    EXPECT_EQ(cp437_to_utf8(std::string(1, '\0')), " ");
    EXPECT_EQ(cp437_to_utf8("\x01\x7F\x0A"), "☺⌂\n");
    EXPECT_EQ(cp437_to_utf8("Patience..\r\n"), "Patience..\r\n");
}

TEST(CodePage437, CharactersItLacksAndBrokenUtf8BecomeQuestionMarks) {
    EXPECT_EQ(utf8_to_cp437("a€b"), "a?b");
    EXPECT_EQ(utf8_to_cp437("😀"), "?");
    EXPECT_EQ(utf8_to_cp437("x\xC3"), "x?");
    EXPECT_EQ(utf8_to_cp437("\xFF"
                            "é"),
              "?\x82");
}

TEST(TextScreen, TheCursorFollowsWhatIsPrintedOnAn80By25Screen) {
    Console console;
    EXPECT_EQ(console.cursor_row(), 1);
    EXPECT_EQ(console.cursor_column(), 1);
    console.print("PIC.GIF Already Exists - Overwrite It ");
    EXPECT_EQ(console.cursor_row(), 1);
    EXPECT_EQ(console.cursor_column(), 39);
    console.print_line();
    EXPECT_EQ(console.cursor_row(), 2);
    EXPECT_EQ(console.cursor_column(), 1);

    console.print(std::string(79, 'x'));
    EXPECT_EQ(console.cursor_column(), 80);
    console.print("y");  // the 80th column wraps
    EXPECT_EQ(console.cursor_row(), 3);
    EXPECT_EQ(console.cursor_column(), 1);

    for (int i = 0; i < 40; ++i) console.print_line("line");
    EXPECT_EQ(console.cursor_row(), 25);  // the bottom row scrolls

    console.move_cursor(7, 1);
    EXPECT_EQ(console.cursor_row(), 7);
    console.move_cursor(99, 0);
    EXPECT_EQ(console.cursor_row(), 25);
    EXPECT_EQ(console.cursor_column(), 1);
    console.clear_screen();
    EXPECT_EQ(console.cursor_row(), 1);
    EXPECT_EQ(console.cursor_column(), 1);
}

TEST(ScriptedConsole, KeysAndLinesComeFromQueuesAndRunOutQuietly) {
    Console console;
    int keyboard_visits = 0;
    console.before_keyboard = [&] { ++keyboard_visits; };
    console.scripted_keys = {'x', 27};
    console.scripted_lines = {"n"};

    EXPECT_EQ(console.take_key(), 'x');
    EXPECT_EQ(console.wait_key(), 27);
    EXPECT_FALSE(console.take_key());
    EXPECT_EQ(console.wait_key(), 0);

    console.print("Overwrite It ");
    EXPECT_EQ(console.read_line(true), "n");
    console.print("New Filename (wo/ext) ");
    EXPECT_EQ(console.read_line(false), "");
    EXPECT_EQ(console.transcript, "Overwrite It ? n\nNew Filename (wo/ext) \n");
    EXPECT_EQ(console.cursor_row(), 3);
    EXPECT_EQ(keyboard_visits, 6);

    console.beep();
    console.tone(440, 9);
    EXPECT_EQ(console.tones_sounded, 2);
}

// A pipe whose read end feeds a host console.
struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int ends[2];
        if (pipe(ends) == 0) {
            read_end = ends[0];
            write_end = ends[1];
        }
    }
    ~Pipe() {
        close_write();
        if (read_end >= 0) ::close(read_end);
    }
    void write(std::string_view bytes) {
        ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
    std::string drain() {
        std::string got;
        char buffer[256];
        while (poll_readable(read_end)) {
            ssize_t n = ::read(read_end, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    static bool poll_readable(int fd) {
        pollfd waiting{fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }
};

TEST(HostConsole, PipedInputBytesAreTheKeysAndItsEndNeverBlocks) {
    Pipe input, output;
    Console console = Console::host(input.read_end, output.write_end);

    EXPECT_FALSE(console.take_key());  // nothing typed yet, the pipe still open
    input.write("a\x1b");
    input.close_write();
    EXPECT_EQ(console.take_key(), 'a');
    EXPECT_EQ(console.wait_key(), 27);

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(console.take_key());
    EXPECT_EQ(console.wait_key(), 0);
    EXPECT_EQ(console.wait_key(), 0);
    EXPECT_EQ(console.read_line(true), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(HostConsole, PipedLinesEndAtNewLinesWithoutCarriageReturns) {
    test_support::TempDir dir;
    test_support::write_text(dir / "typed", "n\r\nnew\xE9name\nlast");
    int input = ::open((dir / "typed").c_str(), O_RDONLY);
    Pipe output;
    {
        Console console = Console::host(input, output.write_end);
        EXPECT_EQ(console.read_line(true), "n");
        EXPECT_EQ(console.read_line(false), "new\xE9name");  // piped bytes stay as they are
        EXPECT_EQ(console.read_line(false), "last");
        EXPECT_EQ(console.read_line(false), "");
        EXPECT_EQ(console.transcript, "? n\nnew\xE9name\nlast\n\n");
    }
    ::close(input);
    EXPECT_EQ(output.drain(), "? n\nnewΘname\nlast\n\n");
}

TEST(HostConsole, OutputIsUtf8AndOnlyATerminalGetsCursorMovesAndBells) {
    Pipe input, output;
    Console console = Console::host(input.read_end, output.write_end);
    console.print_line("\xDA\xC4\xBF");
    console.move_cursor(1, 1);
    console.beep();
    console.clear_screen();
    EXPECT_EQ(output.drain(), "┌─┐\n");
    EXPECT_EQ(console.transcript, "\xDA\xC4\xBF\n");
    EXPECT_EQ(console.tones_sounded, 1);
}

// A pseudo terminal: the console works on the terminal side, the test types
// and reads the screen on the other.
struct PseudoTerminal {
    int typist = -1, terminal = -1;
    PseudoTerminal() {
        typist = posix_openpt(O_RDWR | O_NOCTTY);
        if (typist < 0 || grantpt(typist) != 0 || unlockpt(typist) != 0) return;
        terminal = ::open(ptsname(typist), O_RDWR | O_NOCTTY);
    }
    ~PseudoTerminal() {
        if (terminal >= 0) ::close(terminal);
        if (typist >= 0) ::close(typist);
    }
    void type(std::string_view keys) { ASSERT_EQ(::write(typist, keys.data(), keys.size()), ssize_t(keys.size())); }
    std::string screen() {
        std::string got;
        char buffer[256];
        pollfd waiting{typist, POLLIN, 0};
        while (::poll(&waiting, 1, 100) == 1) {
            ssize_t n = ::read(typist, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    bool canonical() const {
        termios mode{};
        tcgetattr(terminal, &mode);
        return (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO);
    }
};

TEST(TerminalConsole, KeysArriveOneByOneWithoutEchoAndTheModeComesBack) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    {
        Console console = Console::host(pty.terminal, pty.terminal);
        EXPECT_FALSE(console.take_key());
        EXPECT_FALSE(pty.canonical());
        pty.type("x");  // no Enter
        EXPECT_EQ(console.wait_key(), 'x');
        EXPECT_EQ(pty.screen(), "");
    }
    EXPECT_TRUE(pty.canonical());
}

TEST(TerminalConsole, CursorAndFunctionKeysAreNotTheEscKey) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    Console console = Console::host(pty.terminal, pty.terminal);
    console.take_key();
    pty.type(
        "\x1b[A"
        "\x1bOP"
        "\x1b[15~"
        "\x1bx"
        "\n"
        "\x7f");
    for (int expected : {0, 0, 0, 27, int('x'), 13, 8}) EXPECT_EQ(console.wait_key(), expected);
    pty.type("\x1b");  // Esc alone
    EXPECT_EQ(console.wait_key(), 27);
    EXPECT_FALSE(console.take_key());
}

TEST(TerminalConsole, TypedLinesAreEchoedEditedAndConverted) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    Console console = Console::host(pty.terminal, pty.terminal);
    console.print("New Filename (wo/ext) ");
    console.take_key();  // from now on the keys are raw, not edited by the terminal
    pty.screen();
    pty.type(
        "ab\x7f"
        "cé\x7f"
        "é\r");
    EXPECT_EQ(console.read_line(false), "ac\x82");
    EXPECT_EQ(pty.screen(), "ab\b \bcé\b \bé\r\n");
    EXPECT_EQ(console.transcript, "New Filename (wo/ext) ac\x82\n");
    EXPECT_EQ(console.cursor_row(), 2);
}

TEST(TerminalConsole, MovingTheCursorMovesTheRealOneAndToneRingsTheBell) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    Console console = Console::host(pty.terminal, pty.terminal);
    console.print("\n\n\nabc");
    pty.screen();
    console.move_cursor(2, 1);
    EXPECT_EQ(pty.screen(), "\x1b[2A\x1b[1G");
    console.move_cursor(5, 10);
    EXPECT_EQ(pty.screen(), "\x1b[3B\x1b[10G");
    console.beep();
    EXPECT_EQ(pty.screen(), "\a");
}

TEST(TerminalConsole, AFatalSignalPutsTheTerminalModeBack) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Console console = Console::host(pty.terminal, pty.terminal);
        console.take_key();
        raise(SIGTERM);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(pty.canonical());
}

}  // namespace
