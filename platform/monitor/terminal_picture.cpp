#include "platform/monitor/terminal_picture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "platform/monitor/display_module.h"

namespace platform {

namespace {

constexpr std::array<std::pair<std::string_view, DisplayKind>, 5> display_words{{
    {"none", DisplayKind::none},
    {"symbols", DisplayKind::symbols},
    {"sixel", DisplayKind::sixel},
    {"kitty", DisplayKind::kitty},
    {"iterm2", DisplayKind::iterm2},
}};

static_assert(static_cast<int>(DisplayKind::none) == display_module::kind_none &&
              static_cast<int>(DisplayKind::symbols) == display_module::kind_symbols &&
              static_cast<int>(DisplayKind::sixel) == display_module::kind_sixel &&
              static_cast<int>(DisplayKind::kitty) == display_module::kind_kitty &&
              static_cast<int>(DisplayKind::iterm2) == display_module::kind_iterm2);

constexpr std::string_view terminal_variable = "TERM=";
constexpr std::string_view dumb_terminal = "dumb";

struct Release {
    void operator()(char* text) const { std::free(text); }
};

std::string_view terminal_name(char** environment) {
    for (char** entry = environment; entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (text.starts_with(terminal_variable)) return text.substr(terminal_variable.size());
    }
    return {};
}

std::vector<std::string> cell_rows(std::string_view printed) {
    std::vector<std::string> rows;
    for (size_t start = 0; start <= printed.size();) {
        const size_t end = std::min(printed.find('\n', start), printed.size());
        rows.emplace_back(printed.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

}  // namespace

std::optional<DisplayKind> display_kind_named(std::string_view word) {
    for (const auto& [name, kind] : display_words)
        if (name == word) return kind;
    return std::nullopt;
}

bool terminal_can_draw(char** environment) {
    const std::string_view name = terminal_name(environment);
    return !name.empty() && name != dumb_terminal;
}

DisplayKind best_display(char** environment, Diagnostics& diagnostics) {
    if (!terminal_can_draw(environment)) return DisplayKind::none;
    const display_module::Table* module = display_module_table(diagnostics);
    if (module == nullptr) return DisplayKind::none;
    return static_cast<DisplayKind>(module->best_display(environment));
}

CellArea fit_shape(CellArea room, CellSize cell, int shape_width, int shape_height) {
    const long room_width = static_cast<long>(room.columns) * cell.width;
    const long room_height = static_cast<long>(room.rows) * cell.height;
    long width = room_width;
    long height = room_width * shape_height / shape_width;
    if (height > room_height) {
        height = room_height;
        width = room_height * shape_width / shape_height;
    }
    CellArea area;
    area.columns = std::clamp(static_cast<int>((width + cell.width / 2) / cell.width), 1, std::max(room.columns, 1));
    area.rows = std::clamp(static_cast<int>((height + cell.height / 2) / cell.height), 1, std::max(room.rows, 1));
    return area;
}

std::vector<std::string> draw_picture(const RgbImage& image, DisplayKind kind, CellArea area, CellSize cell,
                                      Diagnostics& diagnostics) {
    if (kind == DisplayKind::none || image.rgb.empty()) return {};
    const display_module::Table* module = display_module_table(diagnostics);
    if (module == nullptr) return {};
    size_t length = 0;
    const std::unique_ptr<char, Release> printed(module->draw_picture(image.rgb.data(), image.width, image.height,
                                                                      static_cast<int>(kind), area.columns, area.rows,
                                                                      cell.width, cell.height, &length));
    if (!printed) throw std::bad_alloc();
    const std::string_view text(printed.get(), length);
    if (kind == DisplayKind::symbols) return cell_rows(text);
    return {std::string(text)};
}

}  // namespace platform
