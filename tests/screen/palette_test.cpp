// The colours of the display: EGA codes and levels, the DAC round trip, the
// grey shades, the colour map's stop rule, and the modes that keep their own
// colours.
#include <gtest/gtest.h>

#include <cmath>

#include "screen/palettes.h"
#include "screen/plane_transfer.h"
#include "support/picture_run.h"
#include "support/screen_pixels.h"

namespace {

using namespace test_support;
using Bytes = std::vector<uint8_t>;
namespace vm = platform::video_mode;

// A picture of the given default mode, every plane bit set, as the BODY
// stage leaves it.
struct Display {
    // Fills the run's state by hand, without a file, so that show() starts where the reading
    // stages would have ended. mode is the one the picture asks for; the words can still change
    // it, as E turns the four-colour CGA mode into EGA.
    explicit Display(int16_t mode, int16_t planes, const Bytes& cmap, std::string_view words = "", bool tandy = false)
        : run({}, words, tandy) {
        auto& state = run.state;
        state.screen_mode = mode;
        state.plane_count = planes;
        state.cmap_seen = !cmap.empty();
        state.cmap_data = cmap;
        state.cmap_length = static_cast<int16_t>(cmap.size());
        auto set = mode == vm::ega_640x350x16   ? rastova::buffer_set::screen_640x350
                   : mode == vm::vga_640x480x16 ? rastova::buffer_set::screen_640x480
                                                : rastova::buffer_set::screen_320x200;
        rastova::reserve_plane_buffers(state.plane_buffers, set, run.machine().memory);
        // In the 320x200 modes, all bits set give each pixel the highest colour number: 15 for
        // four planes, 31 for five. lower_halves is not filled.
        for (int p = 0; p < planes && p < std::ssize(state.plane_buffers.planes); ++p)
            std::fill(state.plane_buffers.planes[p].begin(), state.plane_buffers.planes[p].end(), 0xFF);
    }
    // Separate from the constructor so that a test can change the buffers or the state first.
    StepResult show() { return run.display(); }
    platform::VideoAdapter& video() { return run.machine().video; }
    rastova::RunState& state() { return run.state; }
    // The 17 palette registers as the adapter holds them now: 16 colours, then the overscan.
    Bytes palette() const {
        const auto& p = run.scripted.machine.video.palette;
        return {p.begin(), p.end()};
    }
    Bytes dac_of(int reg) const {
        const auto& dac = run.scripted.machine.video.dac;
        return {dac[3 * reg], dac[3 * reg + 1], dac[3 * reg + 2]};
    }
    PictureRun run;
};

Bytes map_of(std::initializer_list<uint8_t> bytes) { return bytes; }

// Bytes that step by 37 modulo 256: 11, 48, 85 for colour 0 and 122, 159, 196 for colour 1. The
// bytes repeat after 256, which is no multiple of 3, so even 256 colours are all different.
Bytes ramp(int colours) {
    Bytes cmap;
    for (int i = 0; i < 3 * colours; ++i) cmap.push_back(static_cast<uint8_t>(i * 37 + 11));
    return cmap;
}

// A fresh adapter's state in a mode: what the BIOS loads with it.
platform::VideoAdapter adapter_in(int mode) {
    platform::VideoAdapter video;
    video.set_mode(mode);
    return video;
}

TEST(EgaRoute, CodesAndLevels) {
    struct Case {
        uint8_t red, green, blue, code, levels[3];
    };
    // The values sit on both sides of the steps at 64, 128 and 192. 255, 128, 0 are levels 3, 2,
    // 0: full red sets 0x20 and 0x04, green at two thirds sets 0x02, together 0x26.
    for (const Case& c :
         {Case{255, 128, 0, 0x26, {255, 170, 0}}, Case{0, 0, 0, 0x00, {0, 0, 0}}, Case{63, 64, 127, 0x18, {0, 85, 85}},
          Case{191, 192, 255, 0x1F, {170, 255, 255}}, Case{128, 64, 200, 0x1D, {170, 85, 255}}}) {
        Display display(vm::ega_320x200x16, 4, {c.red, c.green, c.blue}, "E");
        // The map has one colour, so every pixel must be colour 0; the constructor had set them to
        // 15.
        for (auto& plane : display.state().plane_buffers.planes) std::fill(plane.begin(), plane.end(), 0);
        ASSERT_EQ(display.show(), StepResult{});
        EXPECT_EQ(rastova::ega_colour_code(c.red, c.green, c.blue), c.code);
        for (int component = 0; component < 3; ++component)
            EXPECT_EQ(rastova::ega_code_level(c.code, component), c.levels[component]);
        EXPECT_EQ(display.state().ega_colour_table, Bytes(c.levels, c.levels + 3));
        EXPECT_EQ(display.state().ega_palette[0], c.code);
        EXPECT_EQ(display.palette()[0], c.code);
        // Every pixel is colour 0, shown in the colour's EGA levels.
        auto image = display.video().render();
        EXPECT_EQ(Bytes(image.rgb.begin(), image.rgb.begin() + 3), Bytes(c.levels, c.levels + 3));
    }
}

TEST(EgaRoute, FourColourMapIsPaddedToSeventeenBytes) {
    // Starts from the default CGA mode; the word E is what moves the picture to the EGA mode.
    Display display(vm::cga_320x200x4, 2, map_of({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}), "E");
    ASSERT_EQ(display.show(), StepResult{});
    // Pure red, green and blue set both bits of their component: 0x20 with 0x04, 0x10 with 0x02,
    // 0x08 with 0x01. The 13 bytes after them are zero, the overscan included.
    Bytes expected{0x00, 0x24, 0x12, 0x09};
    expected.resize(17, 0);
    EXPECT_EQ(display.state().ega_palette, expected);
    EXPECT_EQ(display.palette(), expected);
    EXPECT_EQ(display.state().screen_mode, vm::ega_320x200x16);
    // Every pixel is colour 3, shown pure blue.
    auto image = display.video().render();
    EXPECT_EQ(Bytes(image.rgb.begin(), image.rgb.begin() + 3), (Bytes{0, 0, 255}));
}

// Colour 17's code lands in the overscan register.
TEST(EgaRoute, SeventeenthColourReachesTheOverscan) {
    Bytes cmap = ramp(32);
    Display display(vm::ega_320x200x16, 4, cmap, "E");
    ASSERT_EQ(display.show(), StepResult{});
    EXPECT_EQ(display.state().ega_palette.size(), 33u);
    EXPECT_EQ(display.state().ega_colour_table.size(), 96u);
    // Bytes 48 to 50 are the 17th colour, 251, 32, 69, at levels 3, 0, 1, so its code is 0x2C.
    EXPECT_EQ(display.palette()[16], rastova::ega_colour_code(cmap[48], cmap[49], cmap[50]));
}

// A picture without colour map keeps the mode's own 16 colours, and the
// table the GIF takes its colours from says so.
TEST(EgaRoute, NoColourMapKeepsTheStandardColours) {
    Display display(vm::ega_320x200x16, 4, {}, "E");
    ASSERT_EQ(display.show(), StepResult{});
    auto standard = adapter_in(vm::ega_320x200x16);
    EXPECT_EQ(display.video().palette, standard.palette);
    EXPECT_EQ(display.state().ega_colour_table,
              (Bytes{0,  0,   0,   0,   0,   170, 0,   170, 0,  0,   170, 170, 170, 0,   0,   170,
                     0,  170, 170, 85,  0,   170, 170, 170, 85, 85,  85,  85,  85,  255, 85,  255,
                     85, 85,  255, 255, 255, 85,  85,  255, 85, 255, 255, 255, 85,  255, 255, 255}));
    auto image = display.video().render();
    EXPECT_EQ(Bytes(image.rgb.begin(), image.rgb.begin() + 3), (Bytes{255, 255, 255}));  // colour 15
}

// On a Tandy 1000 the registers are loaded one by one, register i - 1 with
// the i-th colour code.
TEST(EgaRoute, TandyLoadsOneRegisterAtATime) {
    Bytes cmap = ramp(16);
    // The last argument makes the machine a Tandy; the check below confirms that the state says
    // so, since otherwise the usual loading would be tested.
    Display display(vm::ega_320x200x16, 4, cmap, "T", true);
    ASSERT_TRUE(display.state().tandy_present);
    ASSERT_EQ(display.show(), StepResult{});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(display.palette()[i], rastova::ega_colour_code(cmap[3 * i], cmap[3 * i + 1], cmap[3 * i + 2])) << i;
}

TEST(VgaRoute, DacRounding) {
    struct Case {
        uint8_t value, dac;
    };
    // The roundings change between whole values: 127 gives 31.38 and becomes 31, 128 gives 31.62
    // and becomes 32; 2 gives 0.49 and 3 gives 0.74.
    for (auto c :
         {Case{255, 63}, Case{0, 0}, Case{127, 31}, Case{129, 32}, Case{128, 32}, Case{64, 16}, Case{3, 1}, Case{2, 0}})
        EXPECT_EQ(rastova::dac_intensity(c.value), c.dac) << int(c.value);
    // v * 63 / 255 is v * 21 / 85, which never falls on a half, so the nearest value is beyond
    // doubt for all 256 inputs.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(rastova::dac_intensity(static_cast<uint8_t>(v)), static_cast<int>(std::lround(v * 63.0 / 255.0)));
}

// V2 on a planar mode: the palette becomes an identity, the colours go into
// the DAC, and the registers are read back into dac_table.
TEST(VgaRoute, PlanarModeThroughTheDac) {
    Bytes cmap = ramp(16);
    Display display(vm::vga_640x480x16, 4, cmap, "V2");
    ASSERT_EQ(display.show(), StepResult{});
    EXPECT_EQ(display.video().mode(), vm::vga_640x480x16);
    // With the identity, colour k looks up DAC register k, which is where the loop below expects
    // it. The last 0 is the overscan.
    Bytes identity{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
    EXPECT_EQ(display.state().ega_palette, identity);
    EXPECT_EQ(display.palette(), identity);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(display.dac_of(k),
                  (Bytes{rastova::dac_intensity(cmap[3 * k]), rastova::dac_intensity(cmap[3 * k + 1]),
                         rastova::dac_intensity(cmap[3 * k + 2])}));
    auto standard = adapter_in(vm::vga_640x480x16);
    EXPECT_EQ(display.dac_of(200), (Bytes{standard.dac[600], standard.dac[601], standard.dac[602]}));
    // The whole DAC is read back, 768 bytes, not just the 48 that the map supplies.
    EXPECT_EQ(display.state().dac_table, Bytes(display.video().dac.begin(), display.video().dac.end()));
    EXPECT_TRUE(display.state().ega_colour_table.empty());
    EXPECT_EQ(display.video().sequencer[platform::sequencer_register::map_mask], 0x0F);
    EXPECT_TRUE(display.state().plane_buffers.lower_halves.empty());  // the halves are given back
}

TEST(VgaRoute, NoColourMapKeepsTheModesDac) {
    Display display(vm::vga_320x200x256, 5, {}, "V");
    ASSERT_EQ(display.show(), StepResult{});
    auto standard = adapter_in(vm::vga_320x200x256);
    EXPECT_EQ(display.video().dac, standard.dac);
}

// After plane i the transfer stops when i equals cmap_length / 8.
TEST(VgaRoute, ColourMapLengthStopsThePlanes) {
    struct Case {
        size_t cmap_bytes;
        uint8_t colour;
    };
    // Planes count from 0 and the stopping plane is still sent: 24 / 8 is 3, so planes 0 to 3 give
    // colour 15, and an empty map leaves plane 0 alone. 30 / 8 is 3.75, which no plane equals, so
    // all five are sent; a truncating division would give 15 there.
    for (auto c : {Case{96, 31}, Case{24, 15}, Case{0, 1}, Case{30, 31}, Case{8, 3}}) {
        Display display(vm::vga_320x200x256, 5, Bytes(c.cmap_bytes, 0x40), "V");
        ASSERT_EQ(display.show(), StepResult{});
        auto pixels = read_screen_pixels(display.video(), vm::vga_320x200x256);
        EXPECT_EQ(pixels, Bytes(64000, c.colour)) << c.cmap_bytes;
    }
}

TEST(GreyShades, VgaGreyInTheDac) {
    Bytes cmap = ramp(256);
    Display display(vm::vga_320x200x256, 8, cmap, "VG");
    ASSERT_EQ(display.show(), StepResult{});
    const Bytes& dac = display.state().dac_table;
    ASSERT_EQ(dac.size(), 768u);
    for (int k = 0; k < 254; ++k) {
        int red = rastova::dac_intensity(cmap[3 * k]), green = rastova::dac_intensity(cmap[3 * k + 1]),
            blue = rastova::dac_intensity(cmap[3 * k + 2]);
        // The weights apply to the rounded DAC values, not to the map's bytes. Colour 0 is 11, 48,
        // 85, in the DAC 3, 12, 21, so its grey is 10.29 and the register must hold 10.
        double grey = 0.30 * red + 0.59 * green + 0.11 * blue;
        EXPECT_NEAR(dac[3 * k], grey, 0.5) << k;
        EXPECT_EQ(dac[3 * k], dac[3 * k + 1]);
        EXPECT_EQ(dac[3 * k], dac[3 * k + 2]);
    }
    EXPECT_EQ(Bytes(dac.begin() + 3 * 254, dac.begin() + 3 * 255),
              (Bytes{rastova::dac_intensity(cmap[762]), rastova::dac_intensity(cmap[763]),
                     rastova::dac_intensity(cmap[764])}));
    EXPECT_EQ(Bytes(dac.begin() + 3 * 255, dac.end()), (Bytes{62, 62, 62}));
    EXPECT_EQ(dac, Bytes(display.video().dac.begin(), display.video().dac.end()));
}

// EG shows an EGA mode through the VGA route, in grey.
TEST(GreyShades, EgaModeGreyedThroughTheDac) {
    Display display(vm::ega_320x200x16, 4, ramp(16), "EG");
    ASSERT_EQ(display.show(), StepResult{});
    EXPECT_EQ(display.video().mode(), vm::ega_320x200x16);
    // An empty EGA table shows that the picture did not take the EGA route.
    EXPECT_TRUE(display.state().ega_colour_table.empty());
    EXPECT_EQ(display.palette(), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}));
    for (int k = 0; k < 16; ++k) {
        auto rgb = display.dac_of(k);
        EXPECT_EQ(rgb[0], rgb[1]);
        EXPECT_EQ(rgb[1], rgb[2]);
    }
}

// CGA keeps the mode's colours: no palette and no DAC is programmed.
TEST(OwnColours, CgaFourColours) {
    Display display(vm::cga_320x200x4, 2, ramp(4));
    auto& buffers = display.state().plane_buffers.planes;
    std::fill(buffers[0].begin(), buffers[0].end(), 0xAA);  // plane 1: every other pixel
    std::fill(buffers[1].begin(), buffers[1].end(), 0xCC);  // plane 2: pairs
    ASSERT_EQ(display.show(), StepResult{});
    auto standard = adapter_in(vm::cga_320x200x4);
    EXPECT_EQ(display.video().palette, standard.palette);
    EXPECT_EQ(display.video().dac, standard.dac);
    EXPECT_TRUE(display.state().dac_table.empty());
    EXPECT_TRUE(display.state().ega_palette.empty());
    auto pixels = read_screen_pixels(display.video(), vm::cga_320x200x4);
    // The leftmost bit is the first pixel, plane 1 counting 1 and plane 2 counting 2: 0xAA starts
    // 1, 0, 1, 0 and 0xCC 1, 1, 0, 0, so the sums are 3, 2, 1, 0.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), (Bytes{3, 2, 1, 0}));
    auto image = display.video().render();
    EXPECT_EQ(Bytes(image.rgb.begin(), image.rgb.begin() + 12),
              (Bytes{255, 255, 255, 255, 85, 255, 85, 255, 255, 0, 0, 0}));
}

TEST(Hercules, GraphicsOnAsTheCardWantsIt) {
    platform::VideoAdapter video;
    // A pattern other than zero, so that the clearing and its end can be seen.
    std::fill(video.b000.begin(), video.b000.end(), 0x55);
    rastova::hercules_graphics_on(video);
    Bytes bios;
    for (int i = 0; i < 30; ++i)
        bios.push_back(video.read(platform::video_segment::bios_data, static_cast<uint16_t>(0x49 + i)));
    // The thirty bytes cover offsets 0x49 to 0x66. Zeros fill the list up to 26, so the last four
    // stand at offsets 0x63 to 0x66.
    Bytes expected{0x07, 0x50, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
    expected.resize(26, 0);
    expected.insert(expected.end(), {0xB4, 0x03, 0x0A, 0x00});
    EXPECT_EQ(bios, expected);
    EXPECT_EQ(video.hercules_configuration, 0x01);
    EXPECT_EQ(video.hercules_mode_control, 0x0A);
    EXPECT_EQ(Bytes(video.hercules_crtc.begin(), video.hercules_crtc.begin() + 8),
              (Bytes{0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57}));
    EXPECT_EQ(video.hercules_crtc[9], 0x03);
    EXPECT_EQ(Bytes(video.b000.begin(), video.b000.begin() + 0x8000), Bytes(0x8000, 0));
    EXPECT_EQ(video.b000[0x8000], 0x55);  // 32 KB, no more
    // The test itself sets no mode, so the width comes from what hercules_graphics_on did.
    EXPECT_EQ(video.render().width, 720);
}

}  // namespace
