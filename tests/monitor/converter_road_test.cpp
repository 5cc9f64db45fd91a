// The hand-off of pictures that only the converter reads, as a user runs it:
// the real programs, pictures made by netpbm, the GIF the converter writes
// and the screen the viewer shows of it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "support/gif_reader.h"
#include "support/ilbm_builder.h"
#include "support/netpbm.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tests/monitor/png_reader.h"

namespace {

using test_support::Ppm;

Ppm picture_of(const std::function<std::array<uint8_t, 3>(int, int)>& rgb) {
    Ppm ppm{320, 200, {}};
    for (int y = 0; y < ppm.height; ++y)
        for (int x = 0; x < ppm.width; ++x) {
            const auto colour = rgb(x, y);
            ppm.rgb.insert(ppm.rgb.end(), colour.begin(), colour.end());
        }
    return ppm;
}

// 200 colours, which ppmtoilbm writes in 8 planes.
std::array<uint8_t, 3> two_hundred(int x, int y) {
    const int i = (x / 2 + y) % 200;
    return {static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i * 11 % 256), static_cast<uint8_t>(i)};
}

std::array<uint8_t, 3> noise(int x, int y) {
    const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

// ppmtoilbm writes a CAMG chunk for hold-and-modify alone; Amiga programs
// write one for every picture. It goes right after the bitmap header.
std::vector<uint8_t> with_camg(const std::vector<uint8_t>& ilbm, uint32_t mode) {
    constexpr size_t after_bitmap_header = 12 + 8 + 20;
    const std::vector<uint8_t> camg =
        test_support::iff_chunk("CAMG", {static_cast<uint8_t>(mode >> 24), static_cast<uint8_t>(mode >> 16),
                                         static_cast<uint8_t>(mode >> 8), static_cast<uint8_t>(mode)});
    std::vector<uint8_t> chunks(ilbm.begin() + 12, ilbm.end());
    chunks.insert(chunks.begin() + (after_bitmap_header - 12), camg.begin(), camg.end());
    return test_support::iff_form({chunks}, std::string_view(reinterpret_cast<const char*>(&ilbm[8]), 4));
}

struct Case {
    const char* what;
    std::string name;
    std::vector<uint8_t> picture;
};

// The GIF that the converter makes of the picture on its own.
std::vector<uint8_t> converter_gif(const Case& c) {
    test_support::TempDir dir;
    test_support::write_file(dir / c.name, c.picture);
    const auto result = test_support::run_program(DAD_BIN, {c.name}, dir.path);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    return test_support::read_file(dir / (c.name.substr(0, c.name.find('.')) + ".GIF"));
}

TEST(ConverterRoad, PicturesOnlyTheConverterReadsAreConvertedAndShown) {
    const std::vector<Case> cases = {
        {"8 planes with a CAMG chunk", "PIC.IFF",
         with_camg(test_support::make_ilbm(picture_of(two_hundred), {"-maxplanes", "8"}), 0)},
        {"24 planes with a CAMG chunk", "PIC.IFF",
         with_camg(test_support::make_ilbm(picture_of(noise), {"-24force"}), 0x8000)},
        {"hold-and-modify named .LBM", "PIC.LBM", test_support::make_ilbm(picture_of(noise), {"-ham6"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir;
        test_support::write_file(dir / c.name, c.picture);
        const auto result =
            test_support::run_program(RASTOVA_BIN, {c.name, "/NK"}, dir.path, {}, {"RASTOVA_SCREEN=shot.png"});
        ASSERT_EQ(result.exit_code, 0);
        EXPECT_NE(result.out.find("A beep will sound when the GIF file has been created"), std::string::npos);
        EXPECT_NE(result.out.find("displayed in standard VGA 320x200 mode"), std::string::npos) << result.out;
        const auto written = test_support::read_file(dir / "PIC.GIF");
        EXPECT_EQ(written, converter_gif(c));
        const auto gif = test_support::decode_gif_bytes(written);
        ASSERT_TRUE(gif);
        const auto shown = monitor_test::decode_png(dir / "shot.png");
        ASSERT_TRUE(shown) << result.err;
        ASSERT_EQ(shown->picture.width, 320);
        ASSERT_EQ(shown->picture.height, 200);
        // The viewer's colours went through the 6-bit DAC: each within its step.
        constexpr int dac_step = 4;
        for (size_t i = 0; i < gif->pixels.size(); ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(shown->picture.rgb[3 * i + c], gif->palette[3 * gif->pixels[i] + c], dac_step)
                    << "pixel " << i;
    }
}

}  // namespace
