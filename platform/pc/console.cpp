#include "platform/pc/console.h"

#include <unistd.h>

#include <algorithm>

#include "platform/host/code_page.h"
#include "platform/host/terminal.h"
#include "platform/host/write_all.h"

namespace platform {

namespace {

constexpr char line_end = '\n';
constexpr char carriage_return = '\r';
constexpr uint8_t backspace = 0x08;
constexpr uint8_t enter = '\r';
constexpr uint8_t first_printable = 0x20;
constexpr int wait_for_ever = -1;
constexpr int no_wait = 0;
const char* const question_prompt = "? ";
const char* const bell = "\a";
const char* const rub_out = "\b \b";
const char* const control_sequence = "\x1b[";

bool is_utf8_continuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

// What is typed shows on the screen, and also where the question was shown.
void echo(HostTerminal& terminal, int prompt_fd, std::string_view bytes) {
    terminal.write_bytes(bytes);
    if (prompt_fd >= 0) write_all(prompt_fd, bytes);
}

// A line typed at a terminal, echoed as it is typed, with backspace.
std::string read_terminal_line(HostTerminal& terminal, int prompt_fd) {
    std::string typed;
    while (std::optional<uint8_t> byte = terminal.read_key(wait_for_ever)) {
        if (*byte == enter) break;
        if (*byte == backspace) {
            if (typed.empty()) continue;
            while (!typed.empty() && is_utf8_continuation(typed.back())) typed.pop_back();
            if (!typed.empty()) typed.pop_back();
            echo(terminal, prompt_fd, rub_out);
        } else if (*byte >= first_printable) {
            typed += static_cast<char>(*byte);
            echo(terminal, prompt_fd, std::string_view(typed).substr(typed.size() - 1));
        }
    }
    return utf8_to_cp437(typed);
}

// A line of piped input: the bytes up to "\n", without "\r".
std::string read_piped_line(HostTerminal& terminal) {
    std::string line;
    while (std::optional<uint8_t> byte = terminal.read_byte(wait_for_ever)) {
        if (*byte == line_end) break;
        if (*byte != carriage_return) line += static_cast<char>(*byte);
    }
    return line;
}

void advance(int& row, int& column, std::string_view cp437) {
    for (char c : cp437) {
        if (c == carriage_return) {
            column = 1;
            continue;
        }
        if (c == line_end || column == text_columns) {
            column = 1;
            row = std::min(row + 1, text_rows);  // the bottom row scrolls
        } else {
            ++column;
        }
    }
}

std::optional<uint8_t> pop_key(std::deque<uint8_t>& keys) {
    if (keys.empty()) return std::nullopt;
    uint8_t key = keys.front();
    keys.pop_front();
    return key;
}

}  // namespace

Console::Console() = default;
Console::~Console() = default;
Console::Console(Console&&) noexcept = default;
Console& Console::operator=(Console&&) noexcept = default;

Console Console::host() {
    Console console = host(STDIN_FILENO, STDOUT_FILENO);
    if (::isatty(STDERR_FILENO)) console.prompt_fd = STDERR_FILENO;
    return console;
}

Console Console::host(int input_fd, int output_fd) {
    Console console;
    console.terminal = std::make_unique<HostTerminal>(input_fd, output_fd);
    return console;
}

void Console::print(std::string_view cp437) {
    transcript += cp437;
    advance(row, column, cp437);
    const size_t line_start = cp437.rfind(line_end);
    if (line_start == std::string_view::npos)
        current_line += cp437;
    else
        current_line = cp437.substr(line_start + 1);
    if (terminal) terminal->write_bytes(cp437_to_utf8(cp437));
}

// One write with its newline: a line reaches a pipe or file whole.
void Console::print_line(std::string_view cp437) {
    std::string line(cp437);
    line += '\n';
    print(line);
}

int Console::cursor_row() const { return row; }
int Console::cursor_column() const { return column; }

void Console::move_cursor(int to_row, int to_column) {
    to_row = std::clamp(to_row, 1, text_rows);
    to_column = std::clamp(to_column, 1, text_columns);
    if (terminal && terminal->output_is_terminal) {
        // Relative rows: the host screen may be taller than the tracked one.
        std::string moves;
        if (to_row < row) moves += control_sequence + std::to_string(row - to_row) + "A";
        if (to_row > row) moves += control_sequence + std::to_string(to_row - row) + "B";
        moves += control_sequence + std::to_string(to_column) + "G";
        terminal->write_bytes(moves);
    }
    row = to_row;
    column = to_column;
    current_line.clear();
}

void Console::clear_screen() {
    // The host terminal keeps what it showed, so that the run's messages stay
    // readable; only the tracked screen starts afresh.
    row = 1;
    column = 1;
}

std::optional<uint8_t> Console::take_key() {
    if (before_keyboard) before_keyboard();
    if (!terminal) return pop_key(scripted_keys);
    terminal->enter_raw_mode();
    return terminal->read_key(no_wait);
}

uint8_t Console::wait_key() {
    if (before_keyboard) before_keyboard();
    if (!terminal) return pop_key(scripted_keys).value_or(0);
    terminal->enter_raw_mode();
    // Nobody at a terminal waits on a screen that goes to a file or a pipe:
    // a key already typed is taken, none is waited for.
    const bool nobody_watches = terminal->input_is_terminal && !terminal->output_is_terminal;
    return terminal->read_key(nobody_watches ? no_wait : wait_for_ever).value_or(0);
}

std::string Console::read_line(bool question_mark) {
    if (before_keyboard) before_keyboard();
    if (question_mark) print(question_prompt);
    if (terminal && terminal->input_is_terminal) {
        terminal->enter_raw_mode();
        // Nobody sees a screen that goes to a file: the question shows where
        // the person typing can see it, so that the run never waits unseen.
        const int also_shown = terminal->output_is_terminal ? -1 : prompt_fd;
        if (also_shown >= 0) write_all(also_shown, cp437_to_utf8(current_line));
        std::string line = read_terminal_line(*terminal, also_shown);
        // Already shown as typed: only the transcript and the new line remain.
        transcript += line + line_end;
        advance(row, column, line + line_end);
        current_line.clear();
        echo(*terminal, also_shown, std::string(1, line_end));
        return line;
    }
    std::string line;
    if (terminal) {
        line = read_piped_line(*terminal);
    } else if (!scripted_lines.empty()) {
        line = scripted_lines.front();
        scripted_lines.pop_front();
    }
    print_line(line);
    return line;
}

void Console::tone(int, int) {
    ++tones_sounded;
    if (terminal && terminal->output_is_terminal) terminal->write_bytes(bell);
}

}  // namespace platform
