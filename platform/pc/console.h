// Keyboard, text screen and speaker.
//
// Program texts are code page 437 bytes; on the host they are written to
// standard output as UTF-8 and typed lines come back as code page 437. The
// console keeps the cursor row and column of an 80x25 text screen, which the
// prompts use. Without a terminal on standard input its bytes are the keys;
// at its end no key is waiting and a key wait returns at once, so a run
// without a terminal never hangs. A scripted console (tests) takes its keys
// and lines from queues and writes nowhere but its transcript.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

constexpr int text_rows = 25;
constexpr int text_columns = 80;
constexpr uint8_t key_escape = 27;
constexpr int beep_frequency_hz = 2000;
constexpr int beep_ticks = 3;

struct HostTerminal;  // the host's standard input and output

struct Console {
    Console();
    ~Console();
    Console(Console&&) noexcept;
    Console& operator=(Console&&) noexcept;

    // The host's standard input and output, or the given descriptors
    // (which stay owned by the caller).
    static Console host();
    static Console host(int input_fd, int output_fd);

    // Text screen.
    void print(std::string_view cp437);  // "\n" ends the line
    void print_line(std::string_view cp437 = {});
    int cursor_row() const;     // 1..25
    int cursor_column() const;  // 1..80
    void move_cursor(int row, int column);
    void clear_screen();  // a mode set clears the text screen

    // Keyboard.
    std::optional<uint8_t> take_key();  // a waiting key, if any
    // 0 when no key can ever come; a terminal whose screen goes to a file or
    // a pipe gives only a key already typed.
    uint8_t wait_key();
    // Reads a typed line, printing "? " first when asked; the line ends with
    // Enter, which moves to a new line.
    std::string read_line(bool question_mark);

    // Speaker.
    void tone(int frequency_hz, int ticks);
    void beep() { tone(beep_frequency_hz, beep_ticks); }

    // Everything printed and echoed, as code page 437 bytes.
    std::string transcript;
    // Scripted input and the tones sounded.
    std::deque<uint8_t> scripted_keys;
    std::deque<std::string> scripted_lines;
    int tones_sounded = 0;

    // Called before every key wait, key test and line read, so that a monitor
    // can show the screen first.
    std::function<void()> before_keyboard;

    int row = 1;
    int column = 1;
    std::unique_ptr<HostTerminal> terminal;  // null on a scripted console

    // Where a question also shows, with what is typed after it, when the
    // keys come from a terminal but the screen goes to a file or a pipe:
    // the host's standard error when it is a terminal, else nowhere (-1).
    int prompt_fd = -1;
    std::string current_line;  // printed since the last new line
};

}  // namespace platform
