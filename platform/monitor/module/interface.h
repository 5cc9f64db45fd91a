// What the display module offers the program that loads it: the work that
// needs the drawing libraries (libchafa and glib for terminal pictures,
// libpng for screen files). The program loads the module only when a picture
// is to be drawn or a screen file written, so that a conversion towards a
// file or a pipe never loads those libraries.
//
// The table holds C types only: each side keeps its own C++ runtime, and
// what the module returns is malloc'd and released with free().
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::display_module {

// Raised whenever the table changes, so that a module of another build is
// refused instead of called.
constexpr uint32_t interface_version = 1;

constexpr const char* file_name = "rastova-display.so";
constexpr const char* entry_point = "rastova_display_module";

// Display kinds across the boundary, as DisplayKind numbers them.
enum Kind : int { kind_none = 0, kind_symbols = 1, kind_sixel = 2, kind_kitty = 3, kind_iterm2 = 4 };

struct Table {
    uint32_t version;
    // The kind of picture the terminal that the environment describes shows best.
    int (*best_display)(char** environment);
    // The picture stretched over columns x rows cells of the given pixel
    // size: for symbols the cell rows separated by '\n', for the pixel kinds
    // one block of escape sequences. Null when memory runs out.
    char* (*draw_picture)(const uint8_t* rgb, int width, int height, int kind, int columns, int rows, int cell_width,
                          int cell_height, size_t* length);
    // An 8-bit RGB PNG file's bytes; null with the reason in `message` when
    // it cannot be made.
    uint8_t* (*encode_png)(const uint8_t* rgb, int width, int height, size_t* length, char* message,
                           size_t message_size);
};

using EntryPoint = const Table* (*)();

}  // namespace platform::display_module
