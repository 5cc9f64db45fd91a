// netpbm as the independent maker and reader of ILBM files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct Ppm {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows from the top
};

void write_ppm(const std::filesystem::path& path, const Ppm& picture);
Ppm read_ppm(const std::filesystem::path& path);
std::vector<uint8_t> encode_ppm(const Ppm& picture);
Ppm parse_ppm(const std::string& bytes);

// Runs ppmtoilbm with the options on the picture; throws std::runtime_error
// with the tool's messages when it fails.
std::vector<uint8_t> make_ilbm(const Ppm& picture, const std::vector<std::string>& ppmtoilbm_options);
// Runs ilbmtoppm on the file's bytes.
Ppm ilbm_to_ppm(const std::vector<uint8_t>& ilbm);

}  // namespace test_support
