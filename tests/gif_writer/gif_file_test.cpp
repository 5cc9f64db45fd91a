// The GIF file of a picture shown on the scripted machine: header bytes,
// colour table, code size, and the file as a whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "gif_check.h"
#include "gif_writer/gif_file.h"

namespace {

using gif_test::GifRun;
using gif_test::IlbmPicture;
using test_support::BitmapHeader;

// Colour numbers stay below 2^planes, so a picture of no planes holds zeros alone. With
// cmap_colours at 0 the optional stays empty and the file gets no CMAP chunk, which is not the
// same as a CMAP without entries. The number of colours may differ from 2^planes, and the tests
// for long and short colour maps need that.
IlbmPicture picture(uint16_t width, uint16_t height, uint8_t planes, int cmap_colours, uint8_t masking = 0) {
    IlbmPicture p;
    p.header = BitmapHeader{width, height, planes, masking, 0};
    if (cmap_colours > 0) p.cmap = gif_test::noise_cmap(cmap_colours);
    p.pixels = gif_test::noise_pixels(width, height, planes);
    return p;
}

// A range past the end gives an empty vector, so a GIF that is too short fails the comparison
// instead of being read out of bounds.
std::vector<uint8_t> bytes_at(const std::vector<uint8_t>& file, size_t at, size_t count) {
    if (at + count > file.size()) return {};
    return {file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at + count)};
}

// The colour of every table entry, as the CMAP gives it, through a mapping.
template <typename Map>
std::vector<uint8_t> cmap_through(const std::vector<uint8_t>& cmap, size_t colours, Map map) {
    // The CMAP must hold at least this many colours, three bytes apiece, as nothing here checks
    // it. Larger tables take the colours there are and go through padded().
    std::vector<uint8_t> table;
    for (size_t i = 0; i < 3 * colours; ++i) table.push_back(map(cmap[i]));
    return table;
}

// Works on its own copy: 4 colours padded to 16 entries grow from 12 to 48 bytes, the new ones
// zero, which is black.
std::vector<uint8_t> padded(std::vector<uint8_t> table, size_t entries) {
    table.resize(3 * entries, 0);
    return table;
}

TEST(GifFile, FivePlanesShownInVga) {
    const auto p = picture(320, 200, 5, 32);
    GifRun run(gif_test::ilbm_file(p), "");
    // A default StepResult stands for a step that ended without a run error. The ASSERT matters
    // because run.gif is empty when nothing was written.
    ASSERT_EQ(run.written, test_support::StepResult{});
    // GIF87a, then 320 and 200 with the low byte first (40 01, C8 00). D4 is 1 101 0 100 in bits:
    // a global table, 5 + 1 = 6 bits per colour component, and 2^(4 + 1) = 32 entries.
    EXPECT_EQ(bytes_at(run.gif, 0, 13),
              (std::vector<uint8_t>{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x40, 0x01, 0xC8, 0x00, 0xD4, 0x00, 0x00}));
    // 32 entries, as D4 announces: the colour map after its trip through the DAC.
    EXPECT_EQ(bytes_at(run.gif, 13, 96), cmap_through(*p.cmap, 32, gif_test::dac_round_trip));
    // The image descriptor follows the table at 13 + 3 x 32 = 109. Its packed byte 04 repeats the
    // size bits of the flags without announcing a local table, and the last byte is the minimum
    // code size 5.
    EXPECT_EQ(bytes_at(run.gif, 109, 11),
              (std::vector<uint8_t>{0x2C, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0xC8, 0x00, 0x04, 0x05}));
    // Counted during write_gif alone, so sounds made while reading or showing the picture do not
    // matter.
    EXPECT_EQ(run.beeps, 1);
    gif_test::expect_gif_of_the_screen(run.gif, run);
}

TEST(GifFile, FivePlanesShownInEga) {
    const auto p = picture(320, 200, 5, 32);
    GifRun run(gif_test::ilbm_file(p), "E");
    ASSERT_EQ(run.written, test_support::StepResult{});
    // 0x93 gives 1 + 1 = 2 bits per component and 2^(3 + 1) = 16 entries, although the file has
    // five planes and 32 colours.
    EXPECT_EQ(run.gif[10], 0x93);
    // The first 16 colours take 48 bytes, which puts the image descriptor at 13 + 48 = 61 and
    // lowers the code size to 4.
    EXPECT_EQ(bytes_at(run.gif, 13, 48), cmap_through(*p.cmap, 16, gif_test::ega_level));
    EXPECT_EQ(bytes_at(run.gif, 61, 11),
              (std::vector<uint8_t>{0x2C, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0xC8, 0x00, 0x03, 0x04}));
    gif_test::expect_gif_of_the_screen(run.gif, run);
}

TEST(GifFile, EightPlanesFillTheTableTheyAnnounce) {
    const auto p = picture(320, 200, 8, 256);
    GifRun run(gif_test::ilbm_file(p), "V");
    ASSERT_EQ(run.written, test_support::StepResult{});
    EXPECT_EQ(run.gif[10], 0xD7);
    EXPECT_EQ(bytes_at(run.gif, 13, 768), cmap_through(*p.cmap, 256, gif_test::dac_round_trip));
    // The table ends at 13 + 768 = 781. The descriptor's packed byte is 9 bytes further on, at
    // 790, and the code size comes right after it.
    EXPECT_EQ(run.gif[781], 0x2C);
    EXPECT_EQ(run.gif[790], 0x07);
    EXPECT_EQ(run.gif[791], 0x08);
    gif_test::expect_gif_of_the_screen(run.gif, run);
}

struct HeaderCase {
    const char* name;
    IlbmPicture picture;
    const char* word;
    uint8_t flags;
    uint8_t image_packed;
    uint8_t min_code_size;
};

TEST(GifFile, FlagsTableSizeAndCodeSize) {
    // The last argument is the masking field. The expected flags 0xD3 still announce 16 entries,
    // so masking does not add a plane to the table size.
    auto masked = picture(320, 200, 4, 16, 1);
    // Takes the picture by value, so the flag is set on a copy.
    auto camg = [](IlbmPicture p) {
        p.camg = true;
        return p;
    };
    // In the flags, 0xD stands for 6 bits per component, 0x9 for 2 and 0x8 for 1, and a low digit
    // n announces 2^(n + 1) colours. The packed byte repeats n and the code size is n + 1, but at
    // least 2, the least GIF allows: two colours give n = 0 and code size 2. The CAMG pictures
    // shown with V break this pattern, with packed byte 7 and code size 8 whatever the table size.
    const HeaderCase cases[] = {
        {"one plane in EGA", picture(640, 200, 1, 2), "E", 0x90, 0x00, 0x02},
        {"one plane in CGA", picture(640, 200, 1, 2), "C", 0x80, 0x00, 0x02},
        {"two planes in VGA", picture(320, 200, 2, 4), "V", 0xD1, 0x01, 0x02},
        {"two planes in CGA", picture(320, 200, 2, 4), "C", 0x81, 0x01, 0x02},
        {"four planes 640x350 in V2", picture(640, 350, 4, 16), "V2", 0x93, 0x03, 0x04},
        {"four planes 640x350 in VG", picture(640, 350, 4, 16), "VG", 0x93, 0x03, 0x04},
        {"four planes 640x480 in EG", picture(640, 480, 4, 16), "EG", 0x93, 0x03, 0x04},
        {"four planes masked in VGA", masked, "V", 0xD3, 0x03, 0x04},
        {"eight planes 640x480 in V2", picture(640, 480, 8, 256), "V2", 0xD7, 0x07, 0x08},
        {"three planes 640x480 in E", picture(640, 480, 3, 8), "E", 0x92, 0x02, 0x03},
        {"Hercules", picture(720, 348, 1, 2), "H", 0x80, 0x00, 0x02},
        {"CAMG, four planes in VGA", camg(picture(320, 200, 4, 16)), "V", 0xD4, 0x07, 0x08},
        {"CAMG, two planes in VGA", camg(picture(320, 200, 2, 4)), "V", 0xD2, 0x07, 0x08},
        {"CAMG, four planes 640x350 in VGA", camg(picture(640, 350, 4, 16)), "V", 0x93, 0x07, 0x08},
        {"CAMG, four planes in EGA", camg(picture(320, 200, 4, 16)), "E", 0x93, 0x03, 0x04},
        {"no planes", picture(640, 480, 0, 2), "", 0xD0, 0x00, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifRun run(gif_test::ilbm_file(c.picture), c.word);
        ASSERT_EQ(run.written, test_support::StepResult{});
        const auto layout = gif_test::read_gif_layout(run.gif);
        EXPECT_EQ(layout.flags, c.flags);
        EXPECT_EQ(layout.image_packed, c.image_packed);
        EXPECT_EQ(layout.min_code_size, c.min_code_size);
        // The three header values could be right over wrong pixels, so each case is also compared
        // with the screen.
        gif_test::expect_gif_of_the_screen(run.gif, run);
    }
}

// Each picture shown with its display word writes exactly this colour table,
// and the GIF is the screen.
struct TableCase {
    const char* name;
    IlbmPicture picture;
    const char* word;
    // Compared whole, so padding entries belong in it and a table of the wrong length fails as
    // well.
    std::vector<uint8_t> table;
};

void expect_colour_tables(const std::vector<TableCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifRun run(gif_test::ilbm_file(c.picture), c.word);
        ASSERT_EQ(run.written, test_support::StepResult{});
        EXPECT_EQ(gif_test::read_gif_layout(run.gif).colour_table, c.table);
        gif_test::expect_gif_of_the_screen(run.gif, run);
    }
}

TEST(GifFile, ColourTables) {
    const auto two = picture(320, 200, 2, 4);
    const auto tall = picture(640, 350, 4, 16);
    // More colours than four planes can number (32 against 16), and in short_map fewer (4), so
    // that there most pixel values point into the padding.
    const auto long_map = picture(320, 200, 4, 32);
    const auto short_map = picture(320, 200, 4, 4);
    const auto camg_two = [&] {
        auto p = two;
        p.camg = true;
        return p;
    }();
    // Byte 3 is the red of colour 1, after the three bytes of colour 0. A 6-bit DAC has 64 levels
    // for 256 byte values, so not every value can come back unchanged.
    auto red_240 = picture(640, 200, 1, 2);
    (*red_240.cmap)[3] = 240;
    // CGA shows colours of its own, so there the CMAP bytes go into the table unmapped, while VGA
    // and EGA tables hold what the hardware made of them. The table length follows the picture and
    // display, not the CMAP: 32 colours are cut to 16, and 4 are filled up to 16.
    const std::vector<TableCase> cases = {
        {"CGA writes the colour map as it is", two, "C", *two.cmap},
        {"VGA, four entries", two, "V", cmap_through(*two.cmap, 4, gif_test::dac_round_trip)},
        {"240 comes back as 239", red_240, "V", cmap_through(*red_240.cmap, 2, gif_test::dac_round_trip)},
        {"long colour map cut to 16 in EGA", long_map, "E", cmap_through(*long_map.cmap, 16, gif_test::ega_level)},
        {"short colour map padded with black", short_map, "E",
         padded(cmap_through(*short_map.cmap, 4, gif_test::ega_level), 16)},
        {"CAMG: eight entries, four of the map", camg_two, "V",
         padded(cmap_through(*two.cmap, 4, gif_test::dac_round_trip), 8)},
        {"640x350 in V2: the first 16 DAC colours", tall, "V2", cmap_through(*tall.cmap, 16, gif_test::dac_round_trip)},
    };
    expect_colour_tables(cases);
}

TEST(GifFile, PictureWithoutColourMapGetsTheColoursItWasShownIn) {
    // Components take the levels 0, 85, 170 and 255. Entry 6 is the brown 170, 85, 0, with its
    // green at half the level that the pattern of its neighbours would give.
    const std::vector<uint8_t> standard_ega{
        0,  0,  0,  0,  0,  170, 0,  170, 0,  0,  170, 170, 170, 0,  0,  170, 0,  170, 170, 85,  0,  170, 170, 170,
        85, 85, 85, 85, 85, 255, 85, 255, 85, 85, 255, 255, 255, 85, 85, 255, 85, 255, 255, 255, 85, 255, 255, 255};
    const std::vector<uint8_t> cga{0, 0, 0, 85, 255, 255, 255, 85, 255, 255, 255, 255};
    const std::vector<uint8_t> black_and_white{0, 0, 0, 255, 255, 255};
    // The pictures are made with 0 CMAP colours. Four planes on CGA still give a 16-entry table,
    // of which the adapter's four colours fill the start and black the other 12 entries.
    const std::vector<TableCase> cases = {
        {"EGA", picture(320, 200, 4, 0), "E", standard_ega},
        {"EGA 640x200", picture(640, 200, 4, 0), "", standard_ega},
        {"CGA four colours", picture(320, 200, 2, 0), "", cga},
        {"CGA four colours from four planes", picture(320, 200, 4, 0), "C", padded(cga, 16)},
        {"CGA two colours", picture(640, 200, 1, 0), "C", black_and_white},
        {"Hercules", picture(720, 348, 1, 0), "H", black_and_white},
    };
    expect_colour_tables(cases);
}

TEST(GifFile, GreyShadesInTheTable) {
    const auto p = picture(640, 350, 4, 16);
    GifRun grey(gif_test::ilbm_file(p), "VG");
    ASSERT_EQ(grey.written, test_support::StepResult{});
    const auto table = gif_test::read_gif_layout(grey.gif).colour_table;
    // 16 entries of three bytes. The loop below indexes up to byte 47, so a shorter table has to
    // stop the test here.
    ASSERT_EQ(table.size(), 48u);
    for (size_t i = 0; i < 48; i += 3) {
        EXPECT_EQ(table[i], table[i + 1]);
        EXPECT_EQ(table[i], table[i + 2]);
    }
    gif_test::expect_gif_of_the_screen(grey.gif, grey);
}

// Read and display are called one by one here, since the old file has to be in place before
// write_gif. The 200,000 bytes exceed what 64,000 pixels can need even at 12 bits each (96,000
// bytes), so a tail left uncut would show in the comparison.
TEST(GifFile, OlderLongerFileIsWrittenOverWhole) {
    const auto p = picture(320, 200, 4, 16);
    const auto ilbm = gif_test::ilbm_file(p);
    GifRun fresh(ilbm, "");
    test_support::PictureRun again(ilbm, "");
    ASSERT_EQ(again.read(), test_support::StepResult{});
    ASSERT_EQ(again.display(), test_support::StepResult{});
    // Lower case on the host, while the program asks for PIC.GIF: DOS names ignore case, so both
    // mean the same file.
    const auto path = again.scripted.drive('C') / "pic.gif";
    test_support::write_file(path, std::vector<uint8_t>(200000, 0xAA));
    again.state.gif_path = "PIC.GIF";
    ASSERT_EQ(test_support::run_step([&] { rastova::write_gif(again.state, again.machine()); }),
              test_support::StepResult{});
    EXPECT_FALSE(std::filesystem::exists(again.scripted.drive('C') / "PIC.GIF")) << "the existing name is used";
    EXPECT_TRUE(test_support::read_file(path) == fresh.gif);
}

TEST(GifFile, EncoderWithoutMemoryIsError63AndLeavesAnOlderGifAsItWas) {
    const auto p = picture(320, 200, 4, 16);
    const std::vector<uint8_t> older{'G', 'I', 'F', '8', '7', 'a', 'o', 'l', 'd'};
    for (bool older_gif : {false, true}) {
        SCOPED_TRACE(older_gif ? "an older GIF" : "no GIF yet");
        test_support::PictureRun run(gif_test::ilbm_file(p), "");
        ASSERT_EQ(run.read(), test_support::StepResult{});
        ASSERT_EQ(run.display(), test_support::StepResult{});
        const auto folder = run.scripted.drive('C');
        if (older_gif) test_support::write_file(folder / "PIC.GIF", older);
        // Set after reading and showing, so that the limit meets write_gif alone.
        run.machine().memory.largest_block = 20000;
        run.state.gif_path = "PIC.GIF";
        // The counter runs on from the earlier steps, so only the difference belongs to write_gif.
        const int before = run.machine().console.tones_sounded;
        EXPECT_EQ(test_support::run_step([&] { rastova::write_gif(run.state, run.machine()); }),
                  (test_support::StepResult{test_support::StepEnd::run_error, 63}));
        EXPECT_EQ(run.machine().console.tones_sounded - before, 1);
        // Listing the whole folder also catches a partial or temporary file under another name.
        // The iterator's order is unspecified, hence the sort before comparing; PIC.LBM is the
        // picture that was read.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            older_gif ? std::vector<std::string>{"PIC.GIF", "PIC.LBM"} : std::vector<std::string>{"PIC.LBM"};
        EXPECT_EQ(names, expected);
        if (older_gif) {
            // The older content is just nine bytes and no complete GIF, which is enough, as it is
            // compared byte for byte and not decoded.
            EXPECT_EQ(test_support::read_file(folder / "PIC.GIF"), older);
        }
    }
}

}  // namespace
