#include "platform/monitor/png_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/monitor/display_module.h"

namespace platform {

namespace {

constexpr int rgb_bytes = 3;
constexpr mode_t new_file_mode = 0666;  // less the umask, as any new file
constexpr size_t message_size = 200;
const char* const temporary_suffix = ".XXXXXX";

struct Release {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using ModuleBytes = std::unique_ptr<uint8_t, Release>;

std::runtime_error failure(const std::filesystem::path& path, const std::string& reason) {
    return std::runtime_error("cannot write " + path.string() + ": " + reason);
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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
    std::string temporary = path.string() + temporary_suffix;
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw failure(path, std::strerror(errno));
    ::fchmod(fd, new_file_mode & ~current_umask());
    const bool written = write_all(fd, bytes.get(), length);
    const int write_error = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : write_error;
        ::unlink(temporary.c_str());
        throw failure(path, std::strerror(error));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw failure(path, std::strerror(error));
    }
}

}  // namespace platform
