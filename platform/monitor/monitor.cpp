#include "platform/monitor/monitor.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/host/code_page.h"
#include "platform/host/terminal.h"
#include "platform/monitor/display_module.h"
#include "platform/monitor/png_writer.h"

namespace platform {

namespace {

constexpr std::string_view display_variable = "RASTOVA_DISPLAY=";
constexpr std::string_view screen_variable = "RASTOVA_SCREEN=";

// A PC monitor's picture is 4:3 whatever the mode's pixel count.
constexpr int shape_width = 4;
constexpr int shape_height = 3;
// A window that does not tell its size.
constexpr CellArea usual_window{80, 24};
constexpr CellSize usual_cell{10, 20};

const char* const enter_alternate_screen = "\x1b[?1049h";
const char* const leave_alternate_screen = "\x1b[?1049l";
const char* const hide_cursor = "\x1b[?25l";
const char* const show_cursor = "\x1b[?25h";
const char* const reset_attributes = "\x1b[0m";
const char* const clear_whole_screen = "\x1b[H\x1b[2J";
// Placements and their image data, so that redraws do not pile up.
const char* const delete_kitty_pictures = "\x1b_Ga=d,d=A\x1b\\";

volatile sig_atomic_t window_resizes = 0;

void count_resize(int) { window_resizes = window_resizes + 1; }

void watch_window_size() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction counter {};
    counter.sa_handler = count_resize;
    sigemptyset(&counter.sa_mask);
    counter.sa_flags = SA_RESTART;  // a key wait still wakes: poll is never restarted
    ::sigaction(SIGWINCH, &counter, nullptr);
}

struct Window {
    CellArea cells = usual_window;
    CellSize cell = usual_cell;
};

Window window_of(int fd) {
    Window window;
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return window;
    window.cells = {size.ws_col, size.ws_row};
    if (size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row)
        window.cell = {size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
    return window;
}

std::string cursor_to(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A setting's word as it may be shown back: printable ASCII only.
std::string printable(std::string_view word) {
    std::string shown;
    for (char c : word) shown += (c >= ' ' && c <= '~') ? c : '?';
    return shown;
}

std::optional<std::string_view> variable(char** environment, std::string_view name_and_equals) {
    for (char** entry = environment; entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (text.starts_with(name_and_equals)) return text.substr(name_and_equals.size());
    }
    return std::nullopt;
}

// The lines of a text; the last is the one the cursor stands on, empty or not.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Each line takes at least one row and wraps at the window's width.
int rows_of_line(std::string_view line, int columns) {
    return std::max(1, static_cast<int>((line.size() + columns - 1) / columns));
}

int rows_of_text(std::string_view text, int columns) {
    int rows = 0;
    for (std::string_view line : lines_of(text)) rows += rows_of_line(line, columns);
    return rows;
}

// The whole lines at the end of the text that fit in the rows.
std::string_view last_rows(std::string_view text, int columns, int rows) {
    const std::vector<std::string_view> lines = lines_of(text);
    size_t first = lines.size();
    for (int used = 0; first > 0 && used + rows_of_line(lines[first - 1], columns) <= rows;)
        used += rows_of_line(lines[--first], columns);
    if (first == lines.size()) return {};
    return text.substr(static_cast<size_t>(lines[first].data() - text.data()));
}

struct Monitor {
    Monitor(Machine& machine, const MonitorSettings& settings)
        : console(machine.console), video(machine.video), diagnostics(machine.diagnostics), settings(settings) {}

    Console& console;
    VideoAdapter& video;
    Diagnostics& diagnostics;
    MonitorSettings settings;
    HostTerminal* terminal = nullptr;         // null when nothing is drawn
    DisplayKind display = DisplayKind::none;  // chosen at the first picture

    bool showing = false;   // on the alternate screen
    size_t text_start = 0;  // the transcript when the graphics mode came
    bool looked = false;
    uint64_t seen_changes = 0;
    size_t seen_text = 0;
    sig_atomic_t seen_resizes = 0;
    std::optional<uint64_t> saved_changes;
};

std::string leaving_sequence(DisplayKind display) {
    std::string bytes = display == DisplayKind::kitty ? delete_kitty_pictures : "";
    return bytes + reset_attributes + show_cursor + leave_alternate_screen;
}

void enter_graphics(Monitor& m) {
    m.terminal->write_bytes(std::string(enter_alternate_screen) + hide_cursor);
    m.terminal->set_exit_bytes(leaving_sequence(m.display));
    m.showing = true;
    m.text_start = m.console.transcript.size();
}

// The text printed over the graphics screen is printed again on the
// ordinary one, so that a report made there is not lost.
void leave_graphics(Monitor& m) {
    m.terminal->set_exit_bytes({});
    m.terminal->write_bytes(leaving_sequence(m.display) +
                            cp437_to_utf8(std::string_view(m.console.transcript).substr(m.text_start)));
    m.showing = false;
}

// The picture at the top in the middle, the text printed since the mode was
// set below it, and the cursor after that text where more text will go.
void draw(Monitor& m, const RgbImage& image) {
    const Window window = window_of(m.terminal->output_fd);
    const int columns = window.cells.columns;
    const std::string_view text = std::string_view(m.console.transcript).substr(m.text_start);
    const int least_picture_rows = (window.cells.rows + 1) / 2;
    const int picture_rows = std::max(window.cells.rows - rows_of_text(text, columns), least_picture_rows);
    const CellArea area = fit_shape({columns, picture_rows}, window.cell, shape_width, shape_height);
    const int left = (columns - area.columns) / 2 + 1;

    std::string out = std::string(hide_cursor) + reset_attributes;
    if (m.display == DisplayKind::kitty) out += delete_kitty_pictures;
    out += clear_whole_screen;
    const std::vector<std::string> rows = draw_picture(image, m.display, area, window.cell, m.diagnostics);
    for (size_t i = 0; i < rows.size(); ++i) out += cursor_to(static_cast<int>(i) + 1, left) + rows[i];
    out += reset_attributes + cursor_to(area.rows + 1, 1);
    out += cp437_to_utf8(last_rows(text, columns, window.cells.rows - area.rows));
    m.terminal->write_bytes(out);
}

void save_screen(Monitor& m, const RgbImage& image) {
    if (m.settings.screen_file.empty() || image.rgb.empty() || m.saved_changes == m.video.change_count) return;
    m.saved_changes = m.video.change_count;
    if (display_module_table(m.diagnostics) == nullptr) return;  // said once, when it failed to load
    try {
        write_png(m.settings.screen_file, image, m.diagnostics);
    } catch (const std::runtime_error& error) {
        m.diagnostics.report({}, error.what());
    }
}

// The first picture chooses how pictures are drawn; a terminal that can show
// none, or a display module that cannot be loaded, draws nothing.
bool ready_to_draw(Monitor& m) {
    if (m.showing) return true;
    m.display = chosen_display(m.settings, m.diagnostics);
    if (m.display != DisplayKind::none && display_module_table(m.diagnostics) != nullptr) return true;
    m.terminal = nullptr;
    return false;
}

bool screen_unchanged(const Monitor& m) {
    return m.looked && m.seen_changes == m.video.change_count && m.seen_text == m.console.transcript.size() &&
           m.seen_resizes == window_resizes;
}

void look(Monitor& m) {
    if (m.terminal == nullptr && m.settings.screen_file.empty()) return;  // nobody to show it to
    if (screen_unchanged(m)) return;
    m.looked = true;
    m.seen_changes = m.video.change_count;
    m.seen_text = m.console.transcript.size();
    m.seen_resizes = window_resizes;
    const RgbImage image = m.video.render();
    save_screen(m, image);
    if (m.terminal == nullptr) return;
    if (image.rgb.empty()) {
        if (m.showing) leave_graphics(m);
        return;
    }
    if (!ready_to_draw(m)) return;
    if (!m.showing) enter_graphics(m);
    draw(m, image);
}

// The screen that a mode set is about to clear.
void keep_leaving_screen(Monitor& m) {
    if (m.settings.screen_file.empty() || m.saved_changes == m.video.change_count) return;  // spares the render
    save_screen(m, m.video.render());
}

}  // namespace

MonitorSettings monitor_settings(char** environment) {
    MonitorSettings settings;
    settings.environment = environment;
    settings.display.reset();
    if (auto word = variable(environment, display_variable); word && !word->empty()) {
        settings.display = display_kind_named(*word);
        if (!settings.display)
            settings.warning = "RASTOVA_DISPLAY=" + printable(*word) +
                               " is none of none, symbols, sixel, kitty, iterm2; the terminal's own choice is used";
    }
    if (auto file = variable(environment, screen_variable)) settings.screen_file = std::string(*file);
    return settings;
}

DisplayKind chosen_display(const MonitorSettings& settings, Diagnostics& diagnostics) {
    return settings.display ? *settings.display : best_display(settings.environment, diagnostics);
}

void attach_monitor(Machine& machine, const MonitorSettings& settings) {
    if (!settings.warning.empty()) machine.diagnostics.report({}, settings.warning);
    auto monitor = std::make_shared<Monitor>(machine, settings);
    HostTerminal* terminal = machine.console.terminal.get();
    const bool may_draw =
        settings.display ? *settings.display != DisplayKind::none : terminal_can_draw(settings.environment);
    if (terminal && terminal->output_is_terminal && may_draw) {
        monitor->terminal = terminal;
        watch_window_size();
        terminal->on_interrupted_wait = [monitor] {
            if (monitor->showing) look(*monitor);
        };
    }
    machine.console.before_keyboard = [monitor] { look(*monitor); };
    machine.video.before_mode_set = [monitor] { keep_leaving_screen(*monitor); };
    machine.video.after_mode_set = [monitor] { look(*monitor); };
}

}  // namespace platform
