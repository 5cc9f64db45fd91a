// The module's side of the table in interface.h.
#pragma once

#include "platform/monitor/module/interface.h"

namespace platform::display_module {

int best_display(char** environment);
char* draw_picture(const uint8_t* rgb, int width, int height, int kind, int columns, int rows, int cell_width,
                   int cell_height, size_t* length);
uint8_t* encode_png(const uint8_t* rgb, int width, int height, size_t* length, char* message, size_t message_size);

}  // namespace platform::display_module
