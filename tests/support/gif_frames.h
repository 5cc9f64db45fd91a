// giflib as the reference decoder of animated GIFs: every frame composited
// onto the canvas the way a viewer shows it, with its delay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ShownFrame {
    std::vector<uint8_t> rgb;  // the whole canvas, red, green, blue a pixel
    int delay = 0;             // centiseconds
};

struct ShownAnimation {
    int width = 0;
    int height = 0;
    std::string version;  // "87a" or "89a"
    bool loops = false;   // a looping application extension that loops for ever
    std::vector<ShownFrame> frames;
};

std::optional<ShownAnimation> composite_gif_file(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace test_support
