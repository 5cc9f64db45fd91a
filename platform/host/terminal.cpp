#include "platform/host/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "platform/host/signals.h"

namespace platform {

namespace {

// The terminal mode to put back, kept where a signal handler can reach it.
struct SavedTerminalMode {
    int fd = -1;
    termios mode{};
    volatile sig_atomic_t saved = 0;
};
SavedTerminalMode saved_mode;

// Likewise the bytes that undo a screen state (a few short sequences).
constexpr size_t exit_bytes_capacity = 128;
struct ExitBytes {
    int fd = -1;
    char bytes[exit_bytes_capacity]{};
    volatile sig_atomic_t length = 0;
};
ExitBytes exit_bytes;

constexpr uint8_t escape = 0x1B;
constexpr uint8_t line_feed = '\n';
constexpr uint8_t carriage_return = '\r';
constexpr uint8_t delete_key = 0x7F;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t extended_key = 0;
constexpr uint8_t control_sequence_introducer = '[';
constexpr uint8_t single_shift_three = 'O';
constexpr uint8_t first_final_byte = 0x40;  // ends a control sequence, up to 0x7E
constexpr uint8_t last_final_byte = 0x7E;
// A terminal sends the rest of a key's sequence at once; a lone Esc is
// followed by nothing within this time.
constexpr int sequence_gap_ms = 30;

void restore_saved_mode() {
    if (saved_mode.saved) {
        ::tcsetattr(saved_mode.fd, TCSANOW, &saved_mode.mode);
        saved_mode.saved = 0;
    }
}

void write_exit_bytes() {
    const sig_atomic_t length = exit_bytes.length;
    exit_bytes.length = 0;
    for (sig_atomic_t done = 0; done < length;) {
        ssize_t put = ::write(exit_bytes.fd, exit_bytes.bytes + done, static_cast<size_t>(length - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<sig_atomic_t>(put);
    }
}

void restore_terminal() {
    write_exit_bytes();
    restore_saved_mode();
}

void install_restorers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(restore_terminal);
    add_signal_cleanup(restore_terminal);
}

}  // namespace

HostTerminal::HostTerminal(int input, int output)
    : input_fd(input),
      output_fd(output),
      input_is_terminal(::isatty(input) == 1),
      output_is_terminal(::isatty(output) == 1) {}

HostTerminal::~HostTerminal() {
    // The screen state put on this output goes with it.
    if (exit_bytes.length != 0 && exit_bytes.fd == output_fd) write_exit_bytes();
    leave_raw_mode();
}

void HostTerminal::enter_raw_mode() {
    if (raw || !input_is_terminal || saved_mode.saved) return;
    // A background job that touched the mode would be stopped by the terminal.
    pid_t foreground = ::tcgetpgrp(input_fd);
    if (foreground != -1 && foreground != ::getpgrp()) return;
    termios mode{};
    if (::tcgetattr(input_fd, &mode) != 0) return;
    install_restorers();
    saved_mode.fd = input_fd;
    saved_mode.mode = mode;
    saved_mode.saved = 1;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (::tcsetattr(input_fd, TCSANOW, &mode) != 0) {
        saved_mode.saved = 0;
        return;
    }
    raw = true;
}

void HostTerminal::leave_raw_mode() {
    if (!raw) return;
    restore_saved_mode();
    raw = false;
}

std::optional<uint8_t> HostTerminal::read_byte(int timeout_ms) {
    if (pending) return std::exchange(pending, std::nullopt);
    if (input_ended) return std::nullopt;
    pollfd waiting{input_fd, POLLIN, 0};
    int ready = 0;
    for (;;) {
        ready = ::poll(&waiting, 1, timeout_ms);
        if (ready >= 0 || errno != EINTR) break;
        if (on_interrupted_wait) on_interrupted_wait();
    }
    if (ready == 0) return std::nullopt;
    uint8_t byte = 0;
    ssize_t got = 0;
    do {
        got = ::read(input_fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1) return byte;
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) input_ended = true;
    return std::nullopt;
}

std::optional<uint8_t> HostTerminal::read_key(int timeout_ms) {
    std::optional<uint8_t> byte = read_byte(timeout_ms);
    if (!byte || !input_is_terminal) return byte;
    if (*byte == line_feed) return carriage_return;
    if (*byte == delete_key) return backspace;
    if (*byte != escape) return byte;
    std::optional<uint8_t> next = read_byte(sequence_gap_ms);
    if (next == single_shift_three) {
        read_byte(sequence_gap_ms);
        return extended_key;
    }
    if (next == control_sequence_introducer) {
        for (std::optional<uint8_t> part = read_byte(sequence_gap_ms); part; part = read_byte(sequence_gap_ms))
            if (*part >= first_final_byte && *part <= last_final_byte) break;
        return extended_key;
    }
    pending = next;
    return escape;
}

void HostTerminal::write_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(output_fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;  // nowhere to show it; the transcript keeps it
        bytes.remove_prefix(static_cast<size_t>(put));
    }
}

void HostTerminal::set_exit_bytes(std::string_view bytes) {
    exit_bytes.length = 0;
    if (bytes.empty()) return;
    install_restorers();
    const size_t length = std::min(bytes.size(), exit_bytes_capacity);
    std::copy_n(bytes.data(), length, exit_bytes.bytes);
    exit_bytes.fd = output_fd;
    exit_bytes.length = static_cast<sig_atomic_t>(length);
}

}  // namespace platform
