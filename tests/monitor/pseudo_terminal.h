// A pseudo terminal of a given window size: the code under test works on the
// terminal side; the test types, resizes and reads the screen on the other.
// What the terminal shows is drained as it comes, so that a large picture
// never blocks its writer.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace monitor_test {

struct PseudoTerminal {
    PseudoTerminal(int columns, int rows, int pixel_width = 0, int pixel_height = 0);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ready() const { return terminal >= 0; }
    void resize(int columns, int rows, int pixel_width = 0, int pixel_height = 0);
    void type(std::string_view keys);
    // Everything written to the terminal until it has been quiet for a while.
    std::string screen(int quiet_ms = 100);
    bool canonical() const;  // line editing and echo, as a shell leaves them

    int typist = -1;
    int terminal = -1;

private:
    void drain();

    std::mutex guard;
    std::string shown;
    std::atomic<bool> stopping{false};
    std::thread drainer;
};

}  // namespace monitor_test
