// netpbm as the independent maker and reader of ILBM files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Public photographs that Debian's python3-skimage ships as PNG files.
constexpr const char* photographs_dir = "/usr/lib/python3/dist-packages/skimage/data";

struct Ppm {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows from the top
};

void write_ppm(const std::filesystem::path& path, const Ppm& picture);
Ppm read_ppm(const std::filesystem::path& path);
std::vector<uint8_t> encode_ppm(const Ppm& picture);
// Samples of 16 bits keep their high bytes; fewer than 256 levels are spread over 256.
Ppm parse_ppm(const std::string& bytes);

// Runs ppmtoilbm with the options on the picture; throws std::runtime_error
// with the tool's messages when it fails.
std::vector<uint8_t> make_ilbm(const Ppm& picture, const std::vector<std::string>& ppmtoilbm_options);
// The same from samples of 16 bits: the high bytes of picture and low, one a sample.
std::vector<uint8_t> make_ilbm(const Ppm& picture, const std::vector<uint8_t>& low,
                               const std::vector<std::string>& ppmtoilbm_options);
// Runs pngtopnm on a PNG file.
Ppm read_png(const std::filesystem::path& png);
// Runs pnmquant on the picture: at most that many colours.
Ppm quantize_ppm(const Ppm& picture, int colours);
// Runs ilbmtoppm on the file's bytes.
Ppm ilbm_to_ppm(const std::vector<uint8_t>& ilbm);

}  // namespace test_support
