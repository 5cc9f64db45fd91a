// The one symbol the program looks up in the module.
#include <new>

#include "platform/monitor/module/module.h"

namespace platform::display_module {

namespace {

// No exception crosses into the program: a lack of memory is a null result.
char* draw_picture_safely(const uint8_t* rgb, int width, int height, int kind, int columns, int rows, int cell_width,
                          int cell_height, size_t* length) {
    try {
        return draw_picture(rgb, width, height, kind, columns, rows, cell_width, cell_height, length);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int best_display_safely(char** environment) {
    try {
        return best_display(environment);
    } catch (const std::bad_alloc&) {
        return kind_symbols;
    }
}

constexpr Table table{interface_version, best_display_safely, draw_picture_safely, encode_png};

}  // namespace

}  // namespace platform::display_module

extern "C" __attribute__((visibility("default"))) const platform::display_module::Table* rastova_display_module() {
    return &platform::display_module::table;
}
