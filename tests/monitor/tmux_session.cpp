#include "tests/monitor/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/run_program.h"

namespace monitor_test {

namespace {

const char* const tmux_program = "/usr/bin/tmux";
const char* const session_name = "rastova";
constexpr auto poll_interval = std::chrono::milliseconds(50);

std::string without_line_end(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

TmuxSession::TmuxSession(const std::filesystem::path& directory, int columns, int rows) {
    static std::atomic<int> sessions{0};
    socket = "rastova-test-" + std::to_string(::getpid()) + "-" + std::to_string(sessions++);
    const auto result = test_support::run_program(
        tmux_program,
        {"-L", socket, "-f", "/dev/null", "new-session", "-d", "-s", session_name, "-x", std::to_string(columns), "-y",
         std::to_string(rows), "-c", directory.string(), "env", "PS1=$ ", "/bin/sh"},
        directory);
    started_ok = result.exit_code == 0;
    if (started_ok) wait_until([this] { return plain_history().find('$') != std::string::npos; });
}

TmuxSession::~TmuxSession() {
    if (started_ok) tmux({"kill-server"});
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-L", socket};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return test_support::run_program(tmux_program, all, std::filesystem::current_path()).out;
}

void TmuxSession::type_line(std::string_view text) {
    tmux({"send-keys", "-t", session_name, "-l", std::string(text)});
    press("Enter");
}

void TmuxSession::press(const std::string& key) { tmux({"send-keys", "-t", session_name, key}); }

std::string TmuxSession::screen_with_colours() { return tmux({"capture-pane", "-t", session_name, "-e", "-p"}); }

std::string TmuxSession::plain_history() { return tmux({"capture-pane", "-t", session_name, "-p", "-S", "-"}); }

std::string TmuxSession::query(const std::string& format) {
    return without_line_end(tmux({"display-message", "-t", session_name, "-p", format}));
}

bool TmuxSession::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll_interval);
    }
    return true;
}

}  // namespace monitor_test
