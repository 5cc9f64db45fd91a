#include "platform/monitor/png_writer.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/dos/replacement.h"
#include "platform/host/error.h"
#include "platform/monitor/display_module.h"

namespace platform {

namespace {

constexpr int rgb_bytes = 3;
constexpr size_t message_size = 200;

struct Release {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using ModuleBytes = std::unique_ptr<uint8_t, Release>;

std::runtime_error failure(const std::filesystem::path& path, const std::string& reason) {
    return std::runtime_error("cannot write " + path.string() + ": " + reason);
}

ModuleBytes encode(const RgbImage& image, const std::filesystem::path& path, size_t& length, Diagnostics& diagnostics) {
    const display_module::Table* module = display_module_table(diagnostics);
    if (module == nullptr) throw failure(path, "no display module to encode it");
    std::array<char, message_size> message{};
    ModuleBytes bytes(
        module->encode_png(image.rgb.data(), image.width, image.height, &length, message.data(), message.size()));
    if (!bytes) throw failure(path, message.data());
    return bytes;
}

bool write_all(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

void write_png(const std::filesystem::path& path, const RgbImage& image, Diagnostics& diagnostics) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * rgb_bytes)
        throw failure(path, "no picture to write");
    size_t length = 0;
    const ModuleBytes bytes = encode(image, path, length, diagnostics);
    HostReplacement file;
    try {
        file = begin_replacement(path, {});
    } catch (const PlatformError& error) {
        throw failure(path, error.what());
    }
    if (!write_all(file.descriptor, bytes.get(), length)) {
        const int error = errno;
        abandon_replacement(file);
        throw failure(path, std::strerror(error));
    }
    try {
        finish_replacement(file, {});
    } catch (const PlatformError& error) {
        throw failure(path, error.what());
    }
}

}  // namespace platform
