#include "platform/monitor/png_writer.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

constexpr int rgb_bytes = 3;
constexpr mode_t new_file_mode = 0666;  // less the umask, as any new file
const char* const temporary_suffix = ".XXXXXX";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

std::runtime_error failure(const std::filesystem::path& path, const std::string& reason) {
    return std::runtime_error("cannot write " + path.string() + ": " + reason);
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void encode(std::FILE* file, const RgbImage& image, const std::filesystem::path& path) {
    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(image.width);
    description.height = static_cast<png_uint_32>(image.height);
    description.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&description, file, 0, image.rgb.data(),
                                                  rgb_bytes * image.width, nullptr) != 0;
    const std::string message = description.message;
    png_image_free(&description);
    if (!written) throw failure(path, message);
}

}  // namespace

void write_png(const std::filesystem::path& path, const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * rgb_bytes)
        throw failure(path, "no picture to write");
    std::string temporary = path.string() + temporary_suffix;
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw failure(path, std::strerror(errno));
    ::fchmod(fd, new_file_mode & ~current_umask());
    OwnedFile file(::fdopen(fd, "wb"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw failure(path, std::strerror(error));
    }
    try {
        encode(file.get(), image, path);
        if (std::fflush(file.get()) != 0) throw failure(path, std::strerror(errno));
        if (std::fclose(file.release()) != 0) throw failure(path, std::strerror(errno));
        if (std::rename(temporary.c_str(), path.c_str()) != 0) throw failure(path, std::strerror(errno));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace platform
