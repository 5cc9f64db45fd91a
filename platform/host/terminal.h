// The host's standard input and output as the console sees them, in seams
// that a screen monitor can reuse: raw mode, waiting for one input byte with
// a timeout, and writing bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

struct HostTerminal {
    // The descriptors stay owned by the caller.
    HostTerminal(int input_fd, int output_fd);
    ~HostTerminal();
    HostTerminal(const HostTerminal&) = delete;
    HostTerminal& operator=(const HostTerminal&) = delete;

    // Key presses without line editing or echo. Does nothing unless the
    // input is a terminal of the foreground job. The terminal's own mode
    // comes back on leave_raw_mode, at exit and on fatal signals.
    void enter_raw_mode();
    void leave_raw_mode();

    // One byte of input within timeout_ms (-1 waits as long as it takes);
    // nullopt when none came in time or the input has ended.
    std::optional<uint8_t> read_byte(int timeout_ms);
    // One key press, as DOS reports it: from a terminal, Enter is 13,
    // backspace 8, and the escape sequence of a cursor or function key is
    // the single key 0 (the first byte of a DOS extended key), so that only
    // the Esc key itself reads as 27. Piped bytes are keys as they stand.
    std::optional<uint8_t> read_key(int timeout_ms);
    void write_bytes(std::string_view bytes);

    // Bytes written to the output when the program ends or dies of a fatal
    // signal while they are set: what undoes a screen state the terminal was
    // put in. Empty bytes clear them.
    void set_exit_bytes(std::string_view bytes);

    // Called when a signal (a resized window, say) interrupts a wait for
    // input; the wait then goes on.
    std::function<void()> on_interrupted_wait;

    int input_fd;
    int output_fd;
    bool input_is_terminal;
    bool output_is_terminal;
    bool input_ended = false;
    bool raw = false;
    std::optional<uint8_t> pending;  // read after an Esc, not part of a sequence
};

}  // namespace platform
