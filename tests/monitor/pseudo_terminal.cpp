/*
 * Opens both sides of a pseudo terminal and collects what is written to it. A thread started by
 * the constructor moves the output into a string under a lock, and screen hands that string over
 * once it has stopped growing. The destructor has to join the thread before it closes the
 * descriptor the thread reads.
 */
#include "tests/monitor/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace monitor_test {

PseudoTerminal::PseudoTerminal(int columns, int rows, int pixel_width, int pixel_height) {
    typist = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On failure terminal stays -1, so ready() is false and no thread is started.
    if (typist < 0 || ::grantpt(typist) != 0 || ::unlockpt(typist) != 0) return;
    terminal = ::open(::ptsname(typist), O_RDWR | O_NOCTTY);
    resize(columns, rows, pixel_width, pixel_height);
    drainer = std::thread([this] { drain(); });
}

PseudoTerminal::~PseudoTerminal() {
    stopping = true;
    if (drainer.joinable()) drainer.join();
    if (terminal >= 0) ::close(terminal);
    if (typist >= 0) ::close(typist);
}

void PseudoTerminal::resize(int columns, int rows, int pixel_width, int pixel_height) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(pixel_height);
    ::ioctl(typist, TIOCSWINSZ, &size);
}

void PseudoTerminal::type(std::string_view keys) {
    if (::write(typist, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
}

void PseudoTerminal::drain() {
    constexpr int poll_ms = 10;
    char buffer[4096];
    pollfd waiting{typist, POLLIN, 0};
    while (!stopping) {
        // The short timeout lets the loop notice stopping even when nothing is written.
        if (::poll(&waiting, 1, poll_ms) != 1) continue;
        const ssize_t n = ::read(typist, buffer, sizeof buffer);
        if (n <= 0) continue;
        std::lock_guard lock(guard);
        shown.append(buffer, static_cast<size_t>(n));
    }
}

// Each growth of the text starts the quiet time again, so output that never pauses keeps this
// waiting. The text is moved out, and the next call returns only what came later.
std::string PseudoTerminal::screen(int quiet_ms) {
    constexpr int step_ms = 10;
    size_t seen = std::string::npos;
    for (int quiet = 0; quiet < quiet_ms; quiet += step_ms) {
        {
            std::lock_guard lock(guard);
            if (shown.size() != seen) {
                seen = shown.size();
                quiet = 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
    std::lock_guard lock(guard);
    return std::exchange(shown, {});
}

// Asked of the terminal side, whose mode the code under test changes.
bool PseudoTerminal::canonical() const {
    termios mode{};
    ::tcgetattr(terminal, &mode);
    return (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO);
}

}  // namespace monitor_test
