// The whole road of a hold-and-modify picture, as a user runs it: the real
// programs in a folder of their own, the picture made by netpbm.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "support/child_run.h"
#include "support/gif_reader.h"
#include "support/netpbm.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Rgb = std::array<uint8_t, 3>;

// Bands of colours that the grey table must get right: the pure colours,
// white, and two whose weighted sums end in exactly 50 (59.5 and 110.5).
const std::vector<Rgb> band_colours{{255, 0, 0},  {0, 255, 0},   {0, 0, 255}, {255, 255, 255},
                                    {0, 17, 170}, {0, 102, 170}, {0, 0, 0},   {136, 68, 34}};

std::vector<uint8_t> ham_picture(int width, int height) {
    test_support::Ppm ppm{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb& colour = band_colours[x * band_colours.size() / width];
            ppm.rgb.insert(ppm.rgb.end(), colour.begin(), colour.end());
        }
    return test_support::make_ilbm(ppm, {"-ham6"});
}

// The GIF that the converter makes of the picture on its own.
std::vector<uint8_t> converter_gif(const std::vector<uint8_t>& picture) {
    test_support::TempDir dir;
    test_support::write_file(dir / "PIC.IFF", picture);
    auto result = test_support::run_program(DAD_BIN, {"PIC.IFF"}, dir.path);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return test_support::read_file(dir / "PIC.GIF");
}

struct Folder {
    explicit Folder(const std::vector<uint8_t>& picture, const std::string& name = "PIC.IFF") {
        test_support::write_file(dir / name, picture);
    }
    test_support::ProgramResult rastova(const std::vector<std::string>& args, std::string_view typed = {}) {
        return test_support::run_program(RASTOVA_BIN, args, dir.path, typed);
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path))
            names.insert(fs::relative(entry.path(), dir.path).string());
        return names;
    }
    test_support::TempDir dir;
};

const std::vector<uint8_t>& picture_320x200() {
    static const std::vector<uint8_t> picture = ham_picture(320, 200);
    return picture;
}

// The converter beside the build's program runs in place; the picture's
// folder gets the GIF and nothing else.
TEST(DadRoad, TheMainProgramWritesTheConvertersGifAndNothingElse) {
    Folder folder(picture_320x200());
    auto result = folder.rastova({"PIC.IFF", "/NK"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("Patience..This may take a couple of minutes"), std::string::npos) << result.out;
    EXPECT_EQ(test_support::read_file(folder.dir / "PIC.GIF"), converter_gif(picture_320x200()));
    EXPECT_EQ(folder.files(), (std::set<std::string>{"PIC.GIF", "PIC.IFF"}));
    EXPECT_EQ(test_support::read_file(fs::path(RASTOVA_BIN).parent_path() / "DAD.OVL"),
              test_support::read_file(DAD_OVL));
}

// The picture with a SHAM chunk before its BODY: 16 colours for each row,
// drawn from eight, a row's table turned by one from the row above.
std::vector<uint8_t> with_sham(std::vector<uint8_t> picture, int height) {
    static const std::array<uint16_t, 8> colours = {0xF00, 0x0F0, 0x00F, 0xFFF, 0x000, 0x888, 0xF80, 0x08F};
    std::vector<uint8_t> chunk = {'S', 'H', 'A', 'M', 0, 0, 0, 0, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < 16; ++c) {
            const uint16_t colour = colours[static_cast<size_t>(y / 25 + c) % colours.size()];
            chunk.insert(chunk.end(), {static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)});
        }
    const uint32_t length = static_cast<uint32_t>(chunk.size() - 8);
    for (int i = 0; i < 4; ++i) chunk[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    const std::string body = "BODY";
    const auto at = std::search(picture.begin(), picture.end(), body.begin(), body.end());
    picture.insert(at, chunk.begin(), chunk.end());
    const uint32_t form = static_cast<uint32_t>(picture.size() - 8);
    for (int i = 0; i < 4; ++i) picture[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(form >> (24 - 8 * i));
    return picture;
}

// A sliced HAM picture handed over: every row decoded with its own colours,
// as ilbmtoppm decodes it.
TEST(DadRoad, AShamPictureKeepsEveryRowsColours) {
    const std::vector<uint8_t> picture = with_sham(picture_320x200(), 200);
    Folder folder(picture);
    auto result = folder.rastova({"PIC.IFF", "/NK"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(test_support::read_file(folder.dir / "PIC.GIF"), converter_gif(picture));
    std::string error;
    const auto gif = test_support::decode_gif_file(folder.dir / "PIC.GIF", &error);
    ASSERT_TRUE(gif) << error;
    const test_support::Ppm reference = test_support::ilbm_to_ppm(picture);
    ASSERT_EQ(gif->pixels.size() * 3, reference.rgb.size());
    std::set<uint32_t> distinct;
    for (size_t i = 0; i < gif->pixels.size(); ++i) {
        const uint8_t* rgb = &reference.rgb[i * 3];
        const uint8_t* entry = &gif->palette[gif->pixels[i] * 3u];
        distinct.insert(uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]);
        ASSERT_EQ(std::vector<int>({entry[0] / 17, entry[1] / 17, entry[2] / 17}),
                  std::vector<int>({rgb[0] >> 4, rgb[1] >> 4, rgb[2] >> 4}))
            << "pixel " << i;
    }
    EXPECT_LE(distinct.size(), 256u) << "every colour kept";
    EXPECT_GT(distinct.size(), band_colours.size()) << "the rows' own colours";
}

TEST(DadRoad, WithVgTheColourTableIsGreyedInPlace) {
    Folder folder(picture_320x200());
    EXPECT_EQ(folder.rastova({"PIC.IFF", "VG", "/NK"}).exit_code, 0);
    auto coloured = converter_gif(picture_320x200());
    auto greyed = test_support::read_file(folder.dir / "PIC.GIF");
    ASSERT_EQ(greyed.size(), coloured.size());
    const size_t table_end = 13 + (3u << ((coloured[10] & 7) + 1));
    std::map<Rgb, uint8_t> grey_of;
    for (size_t i = 13; i < table_end; i += 3) {
        Rgb colour{coloured[i], coloured[i + 1], coloured[i + 2]};
        // Round to nearest in the default floating-point mode takes halves to even.
        auto grey =
            static_cast<uint8_t>(std::nearbyint((11.0 * colour[0] + 60.0 * colour[1] + 29.0 * colour[2]) / 100));
        EXPECT_EQ(Rgb({greyed[i], greyed[i + 1], greyed[i + 2]}), Rgb({grey, grey, grey})) << i;
        grey_of[colour] = greyed[i];
    }
    const std::vector<std::pair<Rgb, int>> known{{{255, 0, 0}, 28},      {{0, 255, 0}, 153}, {{0, 0, 255}, 74},
                                                 {{255, 255, 255}, 255}, {{0, 17, 170}, 60}, {{0, 102, 170}, 110}};
    for (const auto& [colour, grey] : known) {
        ASSERT_TRUE(grey_of.count(colour)) << int(colour[0]) << "," << int(colour[1]) << "," << int(colour[2]);
        EXPECT_EQ(grey_of[colour], grey);
    }
    EXPECT_TRUE(std::equal(coloured.begin(), coloured.begin() + 13, greyed.begin()));
    EXPECT_TRUE(std::equal(coloured.begin() + table_end, coloured.end(), greyed.begin() + table_end));
}

TEST(DadRoad, WithoutTheConverterBesideTheProgramTheUserSaysWhereItIs) {
    if (fs::exists(fs::path(RASTOVA_CONVERTER_DIR) / "DAD.OVL"))
        GTEST_SKIP() << "an installed converter is found first";
    Folder folder(picture_320x200());
    fs::create_directory(folder.dir / "TOOLS");
    fs::copy_file(DAD_OVL, folder.dir / "TOOLS" / "DAD.OVL");
    // A copy of the program with no converter beside it.
    test_support::TempDir elsewhere;
    const auto rastova = test_support::program_copy(RASTOVA_BIN, elsewhere.path);
    for (const std::string separator : {"/", ""}) {
        auto result = test_support::run_program(rastova, {"PIC.IFF", "/NK"}, folder.dir.path,
                                                (folder.dir / "TOOLS").string() + separator + "\n");
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_NE(result.out.find("The DAD overlay file is not in this directory\n"
                                  "Where is it ? (FULL Path Please - example C:\\GIF\\) "),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(test_support::read_file(folder.dir / "PIC.GIF"), converter_gif(picture_320x200()));
        EXPECT_EQ(folder.files(), (std::set<std::string>{"PIC.GIF", "PIC.IFF", "TOOLS", "TOOLS/DAD.OVL"}));
    }
}

TEST(DadRoad, APictureNameHoldingShellCharactersIsOnlyAName) {
    const std::string base = "P>X;Y&Z|W$(V)`U`'Q\"";
    Folder folder(picture_320x200(), base + ".IFF");
    auto result = folder.rastova({base + ".IFF", "/NK"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(folder.files(), (std::set<std::string>{base + ".GIF", base + ".IFF"}));
    EXPECT_EQ(test_support::read_file(folder.dir / (base + ".GIF")), converter_gif(picture_320x200()));
}

TEST(DadRoad, A320x400PictureIsGreyedAndShownOnTheTallScreen) {
    auto picture = ham_picture(320, 400);
    Folder folder(picture);
    auto result = folder.rastova({"PIC.IFF", "VG", "D", "/NK"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("and converted to Grey Shades\nand displayed in a special MVGA 320x400 mode "),
              std::string::npos)
        << result.out;
    EXPECT_EQ(test_support::read_file(folder.dir / "PIC.GIF").size(), converter_gif(picture).size());
    EXPECT_EQ(folder.files(), (std::set<std::string>{"PIC.GIF", "PIC.IFF"}));
}

}  // namespace
