/*
 * Supplies two ILBM pictures made with ppmtoilbm, and the names in a folder. Each picture is built
 * on first use and then shared by reference; if the tool fails, the exception leaves the static
 * unset and the next call tries again.
 */
#include "support/pictures.h"

#include <array>
#include <random>

#include "support/netpbm.h"

namespace test_support {

namespace {

constexpr std::array<std::array<uint8_t, 3>, 8> band_colours{
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 17, 170}, {0, 102, 170}, {0, 0, 0}, {136, 68, 34}}};

}  // namespace

const std::vector<uint8_t>& ordinary_picture() {
    static const std::vector<uint8_t> picture = [] {
        Ppm ppm{640, 480, {}};
        std::mt19937 random(14);
        for (int i = 0; i < ppm.width * ppm.height; ++i) {
            // Bits 0 to 2 switch red, green and blue to 255, and bit 3 lifts the others to 85: 9
            // gives (255, 85, 85). Both 7 and 15 are white.
            const unsigned colour = random() % 16;
            for (unsigned shift : {0u, 1u, 2u})
                ppm.rgb.push_back(((colour >> shift) & 1) ? 255 : (colour & 8) ? 85 : 0);
        }
        return make_ilbm(ppm, {"-fixplanes", "4"});
    }();
    return picture;
}

const std::vector<uint8_t>& ham_picture() {
    static const std::vector<uint8_t> picture = [] {
        Ppm ppm{320, 200, {}};
        for (int y = 0; y < ppm.height; ++y)
            for (int x = 0; x < ppm.width; ++x) {
                // Each of the 8 bands is 40 pixels wide: x = 100 gives 800 / 320 = 2, blue.
                const auto& colour = band_colours[x * band_colours.size() / ppm.width];
                ppm.rgb.insert(ppm.rgb.end(), colour.begin(), colour.end());
            }
        return make_ilbm(ppm, {"-ham6"});
    }();
    return picture;
}

std::set<std::string> folder_names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace test_support
