#include "support/netpbm.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/run_program.h"

namespace test_support {

namespace {

constexpr int max_sample = 255;
constexpr int max_wide_sample = 65535;

std::string run_filter(const std::string& tool, const std::vector<std::string>& options, const std::string& input) {
    auto result = run_program("/usr/bin/" + tool, options, std::filesystem::temp_directory_path(), input);
    if (result.exit_code != 0) throw std::runtime_error(tool + " failed: " + result.err);
    return result.out;
}

// Skips blanks and "#" comments between header fields.
void skip_separators(std::istringstream& in) {
    for (;;) {
        int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (std::isspace(c)) {
            in.get();
        } else {
            return;
        }
    }
}

}  // namespace

namespace {

std::vector<uint8_t> ppm_bytes(const Ppm& picture, const std::vector<uint8_t>& low) {
    const bool wide = !low.empty();
    std::string header = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n" +
                         std::to_string(wide ? max_wide_sample : max_sample) + "\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    if (!wide) {
        bytes.insert(bytes.end(), picture.rgb.begin(), picture.rgb.end());
        return bytes;
    }
    for (size_t i = 0; i < picture.rgb.size(); ++i) bytes.insert(bytes.end(), {picture.rgb[i], low.at(i)});
    return bytes;
}

}  // namespace

std::vector<uint8_t> encode_ppm(const Ppm& picture) { return ppm_bytes(picture, {}); }

Ppm parse_ppm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    if (magic != "P6") throw std::runtime_error("not a raw PPM: " + magic);
    Ppm picture;
    int max_value = 0;
    skip_separators(in);
    in >> picture.width;
    skip_separators(in);
    in >> picture.height;
    skip_separators(in);
    in >> max_value;
    in.get();
    if (max_value < 1 || (max_value > max_sample && max_value != max_wide_sample))
        throw std::runtime_error("PPM with maxval " + std::to_string(max_value));
    const size_t samples = static_cast<size_t>(picture.width) * picture.height * 3;
    const size_t size = samples * (max_value == max_wide_sample ? 2 : 1);
    std::vector<uint8_t> bytes_read(size);
    in.read(reinterpret_cast<char*>(bytes_read.data()), static_cast<std::streamsize>(size));
    if (static_cast<size_t>(in.gcount()) != size) throw std::runtime_error("PPM cut short");
    if (size == samples) {
        // Fewer levels are spread over the 256 (15 to 255 in steps of 17).
        for (uint8_t& v : bytes_read) v = static_cast<uint8_t>(v * max_sample / max_value);
        picture.rgb = std::move(bytes_read);
        return picture;
    }
    for (size_t i = 0; i < samples; ++i) picture.rgb.push_back(bytes_read[2 * i]);
    return picture;
}

void write_ppm(const std::filesystem::path& path, const Ppm& picture) {
    auto bytes = encode_ppm(picture);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Ppm read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return parse_ppm(text.str());
}

std::vector<uint8_t> make_ilbm(const Ppm& picture, const std::vector<std::string>& ppmtoilbm_options) {
    return make_ilbm(picture, {}, ppmtoilbm_options);
}

std::vector<uint8_t> make_ilbm(const Ppm& picture, const std::vector<uint8_t>& low,
                               const std::vector<std::string>& ppmtoilbm_options) {
    auto ppm = ppm_bytes(picture, low);
    std::string out = run_filter("ppmtoilbm", ppmtoilbm_options, std::string(ppm.begin(), ppm.end()));
    return {out.begin(), out.end()};
}

Ppm read_png(const std::filesystem::path& png) { return parse_ppm(run_filter("pngtopnm", {png.string()}, {})); }

Ppm quantize_ppm(const Ppm& picture, int colours) {
    auto ppm = encode_ppm(picture);
    return parse_ppm(run_filter("pnmquant", {std::to_string(colours)}, std::string(ppm.begin(), ppm.end())));
}

Ppm ilbm_to_ppm(const std::vector<uint8_t>& ilbm) {
    return parse_ppm(run_filter("ilbmtoppm", {}, std::string(ilbm.begin(), ilbm.end())));
}

}  // namespace test_support
