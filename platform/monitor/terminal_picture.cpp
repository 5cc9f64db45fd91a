#include "platform/monitor/terminal_picture.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace platform {

namespace {

constexpr std::array<std::pair<std::string_view, DisplayKind>, 5> display_words{{
    {"none", DisplayKind::none},
    {"symbols", DisplayKind::symbols},
    {"sixel", DisplayKind::sixel},
    {"kitty", DisplayKind::kitty},
    {"iterm2", DisplayKind::iterm2},
}};

constexpr std::string_view terminal_variable = "TERM=";
constexpr std::string_view dumb_terminal = "dumb";
constexpr int rgb_bytes = 3;

struct TermInfoRelease {
    void operator()(ChafaTermInfo* info) const { chafa_term_info_unref(info); }
};
using TermInfo = std::unique_ptr<ChafaTermInfo, TermInfoRelease>;

struct CanvasConfigRelease {
    void operator()(ChafaCanvasConfig* config) const { chafa_canvas_config_unref(config); }
};
struct CanvasRelease {
    void operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }
};
struct StringRelease {
    void operator()(GString* text) const { g_string_free(text, TRUE); }
};

std::string_view terminal_name(char** environment) {
    for (char** entry = environment; entry && *entry; ++entry) {
        std::string_view text(*entry);
        if (text.starts_with(terminal_variable)) return text.substr(terminal_variable.size());
    }
    return {};
}

ChafaPixelMode pixel_mode_of(DisplayKind kind) {
    switch (kind) {
        case DisplayKind::sixel: return CHAFA_PIXEL_MODE_SIXELS;
        case DisplayKind::kitty: return CHAFA_PIXEL_MODE_KITTY;
        case DisplayKind::iterm2: return CHAFA_PIXEL_MODE_ITERM2;
        default: return CHAFA_PIXEL_MODE_SYMBOLS;
    }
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

DisplayKind best_display(char** environment) {
    const std::string_view name = terminal_name(environment);
    if (name.empty() || name == dumb_terminal) return DisplayKind::none;
    TermInfo info(chafa_term_db_detect(chafa_term_db_get_default(), environment));
    if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return DisplayKind::kitty;
    if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) return DisplayKind::iterm2;
    if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS)) return DisplayKind::sixel;
    return DisplayKind::symbols;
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

std::vector<std::string> draw_picture(const RgbImage& image, DisplayKind kind, CellArea area, CellSize cell) {
    if (kind == DisplayKind::none || image.rgb.empty()) return {};
    std::unique_ptr<ChafaCanvasConfig, CanvasConfigRelease> config(chafa_canvas_config_new());
    chafa_canvas_config_set_geometry(config.get(), area.columns, area.rows);
    chafa_canvas_config_set_cell_geometry(config.get(), cell.width, cell.height);
    chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config.get(), pixel_mode_of(kind));
    // The screen's colours as they are: no contrast stretch, no dither.
    chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
    chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
    std::unique_ptr<ChafaCanvas, CanvasRelease> canvas(chafa_canvas_new(config.get()));
    chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, image.rgb.data(), image.width, image.height,
                                 image.width * rgb_bytes);
    // The kind is already chosen: the full set of sequences serves every kind.
    TermInfo sequences(chafa_term_db_get_fallback_info(chafa_term_db_get_default()));
    std::unique_ptr<GString, StringRelease> printed(chafa_canvas_print(canvas.get(), sequences.get()));
    const std::string_view text(printed->str, printed->len);
    if (kind == DisplayKind::symbols) return cell_rows(text);
    return {std::string(text)};
}

}  // namespace platform
