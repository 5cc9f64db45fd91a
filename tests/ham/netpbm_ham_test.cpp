// Real hold-and-modify pictures made by netpbm, converted by the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ham/colour_reduction.h"
#include "ham_fixtures.h"
#include "support/gif_reader.h"
#include "support/netpbm.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test_support::Ppm;

// One picture to draw, the ppmtoilbm options that encode it, and whether its decoded 12-bit
// colours outnumber the 256 entries of a GIF table. The flag is checked against the real count, so
// a picture cannot quietly stop covering its branch.
struct Source {
    const char* what;
    Ppm picture;
    std::vector<std::string> options;
    bool over_256_colours;
};

// Calls rgb once per pixel, row by row from the top, and appends three bytes each time, which is
// the order reference_colours and the GIF pixels are compared in.
Ppm make_picture(int width, int height, const std::function<std::array<uint8_t, 3>(int, int)>& rgb) {
    Ppm picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto c = rgb(x, y);
            picture.rgb.insert(picture.rgb.end(), c.begin(), c.end());
        }
    }
    return picture;
}

std::vector<Source> sources() {
    const std::array<std::array<uint8_t, 3>, 6> stripes = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {136, 68, 204}}};
    // Blocks of 40x50 pixels, each step right or down taking the next of the six colours. Pixel
    // (100, 60) has index 2 + 1 = 3, white.
    auto few = [&](int x, int y) { return stripes[static_cast<size_t>((x / 40 + y / 50) % 6)]; };
    auto gradient = [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 255 / 319), static_cast<uint8_t>(y * 255 / 399),
                                      static_cast<uint8_t>((x + y) * 7 % 256)};
    };
    auto noise = [](int x, int y) {
        // The products are unsigned because they pass 32 bits and must wrap; as signed numbers
        // they would overflow.
        const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
        return std::array<uint8_t, 3>{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
    };
    return {
        {"320x200, few colours, ByteRun1", make_picture(320, 200, few), {"-ham6"}, false},
        {"320x400, few colours, plain rows", make_picture(320, 400, few), {"-ham6", "-nocompress"}, false},
        {"320x400, a gradient of many colours", make_picture(320, 400, gradient), {"-ham6"}, true},
        {"320x200, noise of many colours", make_picture(320, 200, noise), {"-ham6"}, true},
    };
}

// ilbmtoppm's decoding, reduced to the upper 4 bits of each component.
std::vector<uint16_t> reference_colours(const Ppm& decoded) {
    // The pixel (136, 68, 204) becomes 0x84C. This is the form colours_of gives, so the two lists
    // compare directly.
    std::vector<uint16_t> colours;
    for (size_t i = 0; i + 2 < decoded.rgb.size(); i += 3) {
        colours.push_back(static_cast<uint16_t>((decoded.rgb[i] >> 4) << 8 | (decoded.rgb[i + 1] >> 4) << 4 | decoded.rgb[i + 2] >> 4));
    }
    return colours;
}

// The GIF stores a 4-bit component n as n * 17, so 0xA is written as 0xAA = 170 and the division
// gives 10 back.
uint16_t gif_colour(const test_support::DecodedGif& gif, size_t index) {
    const uint8_t* rgb = &gif.palette[index * 3];
    return static_cast<uint16_t>((rgb[0] / 17) << 8 | (rgb[1] / 17) << 4 | rgb[2] / 17);
}

TEST(NetpbmHam, FilesMadeByPpmtoilbmDecodeAsIlbmtoppmDecodesThem) {
    for (const Source& s : sources()) {
        const auto ilbm = test_support::make_ilbm(s.picture, s.options);
        // An IFF file has at least its 12-byte FORM header. Stopping here keeps an encoder that
        // produced nothing from looking like a decoding error.
        ASSERT_GE(ilbm.size(), 12u);
        const auto picture = ham_test::read_picture(ilbm);
        ASSERT_TRUE(picture) << s.what;
        EXPECT_TRUE(picture->ham) << s.what;
        EXPECT_EQ(ham_test::colours_of(*picture), reference_colours(test_support::ilbm_to_ppm(ilbm))) << s.what;
    }
}

TEST(NetpbmHam, GifsKeepTheFrequentColoursAndMapTheRestToTheNearest) {
    for (const Source& s : sources()) {
        SCOPED_TRACE(s.what);
        test_support::TempDir folder;
        const auto ilbm = test_support::make_ilbm(s.picture, s.options);
        test_support::write_file(folder / "PICTURE.IFF", ilbm);
        const auto run = test_support::run_program(DAD_BIN, {"PICTURE.IFF"}, folder.path);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "");
        std::string error;
        const auto gif = test_support::decode_gif_file(folder / "PICTURE.GIF", &error);
        ASSERT_TRUE(gif) << error;
        ASSERT_EQ(gif->image_width, s.picture.width);
        ASSERT_EQ(gif->image_height, s.picture.height);

        // The expected colours come from the encoded file and not from the drawn picture, since
        // hold-and-modify encoding is lossy and changes pixels.
        const std::vector<uint16_t> colours = reference_colours(test_support::ilbm_to_ppm(ilbm));
        std::map<uint16_t, int> counts;
        for (uint16_t c : colours) ++counts[c];
        ASSERT_EQ(counts.size() > 256, s.over_256_colours) << counts.size() << " colours";
        const int table = gif->colour_count;
        // Only the first kept table entries are examined. A GIF table has a power of two entries,
        // so six colours can leave unused ones behind them.
        const size_t kept = std::min<size_t>(counts.size(), 256);
        std::map<uint16_t, int> palette_index;
        // Counting down lets the lowest index win if a colour stands twice. The size check that
        // follows then fails, because two entries would have shared one key.
        for (int i = static_cast<int>(kept) - 1; i >= 0; --i) palette_index[gif_colour(*gif, static_cast<size_t>(i))] = i;
        ASSERT_EQ(palette_index.size(), kept) << "the table holds each kept colour once";

        // Starts above any possible count, as the largest picture here has 128000 pixels.
        int least_kept = 1 << 30;
        int most_dropped = 0;
        for (auto [colour, count] : counts) {
            if (palette_index.count(colour)) least_kept = std::min(least_kept, count);
            else most_dropped = std::max(most_dropped, count);
        }
        // Equality is allowed: among colours with the same count, either may be the one that is
        // dropped.
        EXPECT_GE(least_kept, most_dropped) << "the most frequent colours are kept";
        if (counts.size() <= 256) EXPECT_EQ(most_dropped, 0);
        else EXPECT_EQ(table, 256);

        for (size_t i = 0; i < colours.size(); ++i) {
            const uint16_t colour = colours[i];
            const int index = gif->pixels[i];
            ASSERT_LT(index, table);
            auto found = palette_index.find(colour);
            // A colour in the table must map to itself, so the search for the nearest one is left
            // to dropped colours.
            if (found != palette_index.end()) {
                ASSERT_EQ(index, found->second) << "pixel " << i << " keeps its colour";
                continue;
            }
            // The nearest kept colour, the lowest index among equally near ones.
            int best = 0;
            for (int k = 1; k < static_cast<int>(kept); ++k) {
                // The strict comparison replaces best only with a nearer colour, so the lower
                // index stays on a tie, as the converter is expected to choose.
                if (dad::colour_distance(colour, gif_colour(*gif, static_cast<size_t>(k))) <
                    dad::colour_distance(colour, gif_colour(*gif, static_cast<size_t>(best)))) {
                    best = k;
                }
            }
            ASSERT_EQ(index, best) << "pixel " << i << " of colour " << std::hex << colour;
        }
    }
}

}  // namespace
