// Terminal pictures by libchafa: sixel, kitty or iTerm2 pictures at full
// resolution where the terminal has them, 24-bit colour symbols elsewhere.
#include "platform/monitor/module/module.h"

#include <chafa.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::display_module {

namespace {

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

ChafaPixelMode pixel_mode_of(int kind) {
    switch (kind) {
        case kind_sixel: return CHAFA_PIXEL_MODE_SIXELS;
        case kind_kitty: return CHAFA_PIXEL_MODE_KITTY;
        case kind_iterm2: return CHAFA_PIXEL_MODE_ITERM2;
        default: return CHAFA_PIXEL_MODE_SYMBOLS;
    }
}

}  // namespace

int best_display(char** environment) {
    TermInfo info(chafa_term_db_detect(chafa_term_db_get_default(), environment));
    if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) return kind_kitty;
    if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE)) return kind_iterm2;
    if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS)) return kind_sixel;
    return kind_symbols;
}

char* draw_picture(const uint8_t* rgb, int width, int height, int kind, int columns, int rows, int cell_width,
                   int cell_height, size_t* length) {
    std::unique_ptr<ChafaCanvasConfig, CanvasConfigRelease> config(chafa_canvas_config_new());
    chafa_canvas_config_set_geometry(config.get(), columns, rows);
    chafa_canvas_config_set_cell_geometry(config.get(), cell_width, cell_height);
    chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config.get(), pixel_mode_of(kind));
    // The screen's colours as they are: no contrast stretch, no dither.
    chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
    chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
    std::unique_ptr<ChafaCanvas, CanvasRelease> canvas(chafa_canvas_new(config.get()));
    chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGB8, rgb, width, height, width * rgb_bytes);
    // The kind is already chosen: the full set of sequences serves every kind.
    TermInfo sequences(chafa_term_db_get_fallback_info(chafa_term_db_get_default()));
    std::unique_ptr<GString, StringRelease> printed(chafa_canvas_print(canvas.get(), sequences.get()));
    char* text = static_cast<char*>(std::malloc(printed->len + 1));
    if (text == nullptr) return nullptr;
    std::memcpy(text, printed->str, printed->len + 1);
    *length = printed->len;
    return text;
}

}  // namespace platform::display_module
