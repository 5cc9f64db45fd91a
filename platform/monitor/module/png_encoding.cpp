// Screen files as PNG, by libpng.
#include "platform/monitor/module/module.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

namespace platform::display_module {

namespace {

constexpr int rgb_bytes = 3;

void say(char* message, size_t message_size, const char* text) { std::snprintf(message, message_size, "%s", text); }

}  // namespace

uint8_t* encode_png(const uint8_t* rgb, int width, int height, size_t* length, char* message, size_t message_size) {
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(width);
    description.height = static_cast<png_uint_32>(height);
    description.format = PNG_FORMAT_RGB;
    const png_int_32 row_stride = rgb_bytes * width;
    // The first call measures, the second writes into a buffer of that size.
    png_alloc_size_t size = 0;
    uint8_t* bytes = nullptr;
    bool written = png_image_write_to_memory(&description, nullptr, &size, 0, rgb, row_stride, nullptr) != 0;
    if (written) {
        bytes = static_cast<uint8_t*>(std::malloc(size));
        if (bytes == nullptr) {
            png_image_free(&description);
            say(message, message_size, "out of memory");
            return nullptr;
        }
        written = png_image_write_to_memory(&description, bytes, &size, 0, rgb, row_stride, nullptr) != 0;
    }
    if (!written) {
        say(message, message_size, description.message);
        std::free(bytes);
        bytes = nullptr;
    }
    png_image_free(&description);
    *length = size;
    return bytes;
}

}  // namespace platform::display_module
