// giflib as the reference decoder of the GIFs our programs write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct DecodedGif {
    int width = 0;  // logical screen
    int height = 0;
    int colour_count = 0;          // entries of the global colour table
    std::vector<uint8_t> palette;  // red, green, blue per entry of the global table
    int image_left = 0;
    int image_top = 0;
    int image_width = 0;
    int image_height = 0;
    bool interlaced = false;
    std::vector<uint8_t> pixels;  // first image, rows in display order
};

std::optional<DecodedGif> decode_gif_file(const std::filesystem::path& path, std::string* error = nullptr);
std::optional<DecodedGif> decode_gif_bytes(const std::vector<uint8_t>& bytes, std::string* error = nullptr);

}  // namespace test_support
