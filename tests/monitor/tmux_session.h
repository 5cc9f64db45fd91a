// A shell in a detached tmux window of a fixed size, on a private server:
// the test types as a user would and reads what the window shows.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace monitor_test {

struct TmuxSession {
    TmuxSession(const std::filesystem::path& directory, int columns, int rows);
    ~TmuxSession();  // ends this session's own server
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_ok; }
    void type_line(std::string_view text);  // the text, then Enter
    void press(const std::string& key);     // a tmux key name: Space, C-c, ...
    // What the window shows: with the colours as escape sequences, or the
    // plain text of the whole history.
    std::string screen_with_colours();
    std::string plain_history();
    std::string query(const std::string& format);  // tmux's display-message
    bool alternate_screen_on() { return query("#{alternate_on}") == "1"; }
    // Polls until the condition holds; false when the time ran out.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds patience = std::chrono::seconds(15));

    std::string socket;
    bool started_ok = false;

private:
    std::string tmux(const std::vector<std::string>& arguments);
};

}  // namespace monitor_test
