// Pictures that netpbm's ppmtoilbm wrote, read and shown on the emulated
// adapter, checked pixel by pixel against ilbmtoppm's reading of the same
// file: every colour number on the screen, and every colour a person sees
// through the route's palette.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "support/netpbm.h"
#include "support/picture_run.h"
#include "support/run_program.h"
#include "support/screen_pixels.h"

namespace {

using namespace test_support;
using Bytes = std::vector<uint8_t>;
namespace vm = platform::video_mode;

enum class Colours { ega_levels, dac_round_trip, dac_grey, cga_4, black_and_white };

struct Shown {
    int width, height, planes;
    const char* words;
    int mode;
    Colours colours;
    int shown_planes;  // planes that reach the screen
};

std::string name_of(const Shown& shown, bool packed) {
    std::string words = shown.words[0] ? shown.words : "Default";
    return std::to_string(shown.width) + "x" + std::to_string(shown.height) + "_" + std::to_string(shown.planes) +
           "planes_" + words + (packed ? "_byterun1" : "_plain");
}

// netpbm's tools take their input as a named file: through a pipe the
// shared helper can stall on pictures of more than 64 KB.
std::string run_tool(const std::string& tool, std::vector<std::string> arguments, const std::filesystem::path& input) {
    arguments.push_back(input.string());
    auto result = run_program("/usr/bin/" + tool, arguments, input.parent_path());
    if (result.exit_code != 0) throw std::runtime_error(tool + " failed: " + result.err);
    return result.out;
}

struct NetpbmFile {
    Bytes ilbm;
    Ppm decoded;  // ilbmtoppm's reading of it
};

// ppmtoilbm's file of the picture with exactly the map's colours, and
// ilbmtoppm's reading of that file.
NetpbmFile netpbm_file(const Ppm& picture, const Bytes& map, std::vector<std::string> options) {
    TempDir dir;
    write_ppm(dir / "map.ppm", Ppm{static_cast<int>(map.size() / 3), 1, map});
    write_ppm(dir / "picture.ppm", picture);
    options.insert(options.end(), {"-maxplanes", "8", "-map", (dir / "map.ppm").string()});
    std::string ilbm = run_tool("ppmtoilbm", options, dir / "picture.ppm");
    write_file(dir / "picture.iff", Bytes(ilbm.begin(), ilbm.end()));
    return {Bytes(ilbm.begin(), ilbm.end()), parse_ppm(run_tool("ilbmtoppm", {}, dir / "picture.iff"))};
}

// Distinct colours whose low nibbles are not all zero.
Bytes colour_map(int colours) {
    Bytes map;
    for (int k = 0; k < colours; ++k)
        for (int factor : {53, 101, 197}) map.push_back(static_cast<uint8_t>((k * factor + factor / 3 + 7) & 0xFF));
    return map;
}

// Runs of one colour and stretches of noise, so that ByteRun1 has both
// kinds of run; the first row names every colour.
Ppm test_picture(int width, int height, const Bytes& map, uint32_t seed) {
    const int colours = static_cast<int>(map.size() / 3);
    Ppm picture{width, height, {}};
    uint32_t state = seed;
    auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 8; };
    auto put = [&](int k) { picture.rgb.insert(picture.rgb.end(), map.begin() + 3 * k, map.begin() + 3 * k + 3); };
    for (int x = 0; x < width; ++x) put(x % colours);
    for (int y = 1; y < height; ++y) {
        for (int x = 0; x < width;) {
            int length = std::min<int>(1 + next() % 40, width - x);
            bool noise = next() % 3 == 0;
            int k = static_cast<int>(next() % colours);
            for (int i = 0; i < length; ++i) put(noise ? static_cast<int>(next() % colours) : k);
            x += length;
        }
    }
    return picture;
}

// The colour numbers of ilbmtoppm's pixels.
Bytes colour_numbers(const Ppm& decoded, const Bytes& map) {
    std::map<std::array<uint8_t, 3>, uint8_t> index;
    for (size_t k = 0; k < map.size() / 3; ++k)
        index[{map[3 * k], map[3 * k + 1], map[3 * k + 2]}] = static_cast<uint8_t>(k);
    Bytes numbers;
    for (size_t at = 0; at < decoded.rgb.size(); at += 3)
        numbers.push_back(index.at({decoded.rgb[at], decoded.rgb[at + 1], decoded.rgb[at + 2]}));
    return numbers;
}

uint8_t ega_level(uint8_t value) { return static_cast<uint8_t>(value / 64 * 85); }
int to_dac(uint8_t value) { return static_cast<int>(std::lround(value * 63.0 / 255.0)); }
uint8_t to_screen(int dac) { return static_cast<uint8_t>(std::lround(dac * 255.0 / 63.0)); }

// What a person sees for colour number k in the route's colours.
std::array<uint8_t, 3> seen(Colours colours, const Bytes& map, int k) {
    const uint8_t* c = map.data() + 3 * k;
    switch (colours) {
        case Colours::ega_levels: return {ega_level(c[0]), ega_level(c[1]), ega_level(c[2])};
        case Colours::dac_round_trip:
            return {to_screen(to_dac(c[0])), to_screen(to_dac(c[1])), to_screen(to_dac(c[2]))};
        case Colours::dac_grey: {
            if (k == 255) return {to_screen(62), to_screen(62), to_screen(62)};
            if (k == 254) return seen(Colours::dac_round_trip, map, k);
            int grey = (30 * to_dac(c[0]) + 59 * to_dac(c[1]) + 11 * to_dac(c[2]) + 50) / 100;
            return {to_screen(grey), to_screen(grey), to_screen(grey)};
        }
        case Colours::cga_4: {
            static constexpr std::array<std::array<uint8_t, 3>, 4> cga{
                {{0, 0, 0}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}}};
            return cga[k];
        }
        case Colours::black_and_white:
            return k ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 0};
    }
    return {};
}

const Shown pictures[] = {
    {320, 200, 2, "", vm::cga_320x200x4, Colours::cga_4, 2},
    {320, 200, 2, "V", vm::vga_320x200x256, Colours::dac_round_trip, 2},
    {320, 200, 2, "E", vm::ega_320x200x16, Colours::ega_levels, 2},
    {320, 200, 4, "", vm::ega_320x200x16, Colours::ega_levels, 4},
    {320, 200, 4, "V", vm::vga_320x200x256, Colours::dac_round_trip, 4},
    {320, 200, 4, "C", vm::cga_320x200x4, Colours::cga_4, 2},
    {320, 200, 5, "", vm::vga_320x200x256, Colours::dac_round_trip, 5},
    {320, 200, 6, "", vm::vga_320x200x256, Colours::dac_round_trip, 6},
    {320, 200, 7, "", vm::vga_320x200x256, Colours::dac_round_trip, 7},
    {320, 200, 8, "", vm::vga_320x200x256, Colours::dac_round_trip, 8},
    {320, 200, 8, "E", vm::ega_320x200x16, Colours::ega_levels, 4},
    {320, 200, 8, "V2", vm::ega_320x200x16, Colours::dac_round_trip, 4},
    {320, 200, 8, "VG", vm::vga_320x200x256, Colours::dac_grey, 8},
    {640, 200, 1, "", vm::cga_640x200x2, Colours::black_and_white, 1},
    {640, 200, 1, "E", vm::ega_640x200x16, Colours::ega_levels, 1},
    {640, 200, 4, "", vm::ega_640x200x16, Colours::ega_levels, 4},
    {640, 200, 4, "V2", vm::ega_640x200x16, Colours::dac_round_trip, 4},
    {640, 200, 4, "C", vm::cga_640x200x2, Colours::black_and_white, 1},
    {640, 350, 4, "", vm::ega_640x350x16, Colours::ega_levels, 4},
    {640, 350, 2, "V", vm::ega_640x350x16, Colours::dac_round_trip, 2},
    {640, 480, 4, "", vm::vga_640x480x16, Colours::dac_round_trip, 4},
    {640, 480, 4, "E", vm::vga_640x480x16, Colours::ega_levels, 4},
    {640, 480, 1, "", vm::vga_640x480x16, Colours::dac_round_trip, 1},
    {720, 348, 1, "", vm::hercules_720x348, Colours::black_and_white, 1},
};

void PrintTo(const Shown& shown, std::ostream* os) { *os << name_of(shown, false); }

class NetpbmPicture : public testing::TestWithParam<std::tuple<Shown, bool>> {};

TEST_P(NetpbmPicture, ScreenShowsWhatIlbmtoppmReads) {
    const auto& [shown, packed] = GetParam();
    const Bytes map = colour_map(1 << shown.planes);
    const auto file = netpbm_file(test_picture(shown.width, shown.height, map, shown.width * 7 + shown.planes), map,
                                  {packed ? "-compress" : "-nocompress"});
    const Bytes numbers = colour_numbers(file.decoded, map);

    PictureRun run(file.ilbm, shown.words);
    ASSERT_EQ(run.read(), StepResult{}) << run.transcript();
    ASSERT_EQ(run.state.plane_count, shown.planes);
    ASSERT_EQ(run.state.compression, packed);
    ASSERT_EQ(run.display(), StepResult{});
    ASSERT_EQ(run.state.screen_mode, shown.mode);

    auto& video = run.machine().video;
    const Bytes pixels = read_screen_pixels(video, shown.mode);
    const auto image = video.render();
    ASSERT_EQ(pixels.size(), numbers.size());
    ASSERT_EQ(image.rgb.size(), 3 * numbers.size());
    const int shown_mask = (1 << shown.shown_planes) - 1;
    int wrong_numbers = 0, wrong_colours = 0;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const int k = numbers[i] & shown_mask;
        if (pixels[i] != k && wrong_numbers++ < 3)
            ADD_FAILURE() << "pixel " << i % shown.width << "," << i / shown.width << " holds " << int(pixels[i])
                          << ", the file says " << k;
        const auto expected = seen(shown.colours, map, k);
        if (!std::equal(expected.begin(), expected.end(), image.rgb.begin() + 3 * i) && wrong_colours++ < 3)
            ADD_FAILURE() << "pixel " << i % shown.width << "," << i / shown.width << " of colour " << k << " shows "
                          << int(image.rgb[3 * i]) << "," << int(image.rgb[3 * i + 1]) << ","
                          << int(image.rgb[3 * i + 2]);
    }
    EXPECT_EQ(wrong_numbers, 0);
    EXPECT_EQ(wrong_colours, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, NetpbmPicture, testing::Combine(testing::ValuesIn(pictures), testing::Bool()),
                         [](const auto& info) { return name_of(std::get<0>(info.param), std::get<1>(info.param)); });

// One and three planes of 320 have no mode: the picture is refused as odd-sized.
TEST(NetpbmPicture, OneAndThreePlanesOf320AreOddSized) {
    for (int planes : {1, 3}) {
        const Bytes map = colour_map(1 << planes);
        PictureRun run(netpbm_file(test_picture(320, 200, map, 5), map, {}).ilbm);
        EXPECT_EQ(run.read().end, StepEnd::closing_sequence);
        EXPECT_NE(run.transcript().find(
                      "Planes   -  " + std::to_string(planes) + " \nColors   -  " + std::to_string(1 << planes) +
                      " \nDisplay  -  Default\nSorry,this version doesn't handle odd size LBM files\n"),
                  std::string::npos)
            << run.transcript();
    }
}

}  // namespace
