// Pictures of every kind the converter reads, made by netpbm's ppmtoilbm
// where it writes the kind and by hand where it does not, decoded as
// ilbmtoppm decodes them and converted by the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "ham/colour_reduction.h"
#include "ham/colour_rules.h"
#include "ham_fixtures.h"
#include "row_palette_fixtures.h"
#include "support/gif_reader.h"
#include "support/netpbm.h"
#include "support/rgb.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using ham_test::Bytes;
using test_support::Ppm;
using Rgb = std::array<uint8_t, 3>;

struct Source {
    std::string what;
    Bytes file;
    // What ilbmtoppm reads as the same picture: the file itself, but for 32
    // planes (which it does not read) the file without the fourth byte's planes.
    Bytes reference;
    bool hold_and_modify = false;
    // Read at 8 bits a component though it has 6 planes or fewer.
    bool eight_bit_changes = false;
};

Ppm make_picture(int width, int height, const std::function<Rgb(int, int)>& rgb) {
    Ppm picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = rgb(x, y);
            picture.rgb.insert(picture.rgb.end(), c.begin(), c.end());
        }
    }
    return picture;
}

Rgb few(int x, int y) {
    static const std::array<Rgb, 6> stripes = {
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {136, 68, 204}}};
    return stripes[static_cast<size_t>((x / 40 + y / 50) % 6)];
}

Rgb gradient(int x, int y) {
    return {static_cast<uint8_t>(x * 255 / 319 % 256), static_cast<uint8_t>(y * 255 / 399 % 256),
            static_cast<uint8_t>((x + y) * 7 % 256)};
}

Rgb noise(int x, int y) {
    const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

// So many colours that ppmtoilbm needs 8 or 7 planes.
Rgb of_count(int x, int y, int count) {
    const int i = (x / 3 + y * 7) % count;
    return {static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i * 11 % 256), static_cast<uint8_t>(i)};
}
Rgb two_hundred(int x, int y) { return of_count(x, y, 200); }
Rgb one_hundred(int x, int y) { return of_count(x, y, 100); }

Rgb smooth(int x, int y) {
    return {static_cast<uint8_t>(x * 255 / 299), static_cast<uint8_t>(y * 255 / 199),
            static_cast<uint8_t>((x * y) % 256)};
}

Source made_by_ppmtoilbm(std::string what, const Ppm& picture, const std::vector<std::string>& options) {
    Bytes file = test_support::make_ilbm(picture, options);
    const bool ham = std::find(options.begin(), options.end(), "-ham6") != options.end() ||
                     std::find(options.begin(), options.end(), "-ham8") != options.end();
    return {std::move(what), file, file, ham};
}

std::vector<uint32_t> random_values(size_t count, uint64_t limit, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> values(count);
    for (auto& v : values) v = static_cast<uint32_t>(random() % limit);
    return values;
}

std::vector<dad::PaletteEntry> random_map(size_t entries, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<dad::PaletteEntry> map(entries);
    for (auto& e : map)
        e = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    return map;
}

Source extra_half_brite() {
    const int width = 90;
    const int height = 20;
    const auto values = random_values(width * height, 64, 1);
    return {"extra half-brite, 32 colours in the map: 6 planes",
            ham_test::iff({ham_test::bmhd(width, height, 6, 0), ham_test::cmap(random_map(32, 2)), ham_test::camg(0x80),
                           ham_test::chunk("BODY", ham_test::planar_rows(values, width, height, 6))}),
            {}};
}

Source chunky(int compression) {
    const int width = 100;
    const int height = 16;
    const auto wide = random_values(width * height, 256, 3);
    const std::vector<uint8_t> values(wide.begin(), wide.end());
    Bytes rows = ham_test::chunky_rows(values, width, height);
    if (compression) rows = ham_test::byterun1(rows, width);
    return {compression ? "chunky PBM, ByteRun1: 8 planes" : "chunky PBM, plain rows: 8 planes",
            ham_test::iff({ham_test::bmhd(width, height, 8, compression), ham_test::cmap(random_map(256, 4)),
                           ham_test::chunk("BODY", rows)},
                          "PBM "),
            {}};
}

Source with_mask_plane() {
    const int width = 75;
    const int height = 12;
    const auto values = random_values(width * height, 32, 5);
    std::vector<bool> mask(values.size());
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = i % 3 != 0;
    const Bytes rows = ham_test::planar_rows(values, width, height, 5, mask);
    return {"a mask plane, ByteRun1: 5 planes",
            ham_test::iff({ham_test::bmhd(width, height, 5, 1, 1), ham_test::cmap(random_map(32, 6)),
                           ham_test::chunk("BODY", ham_test::byterun1(rows, 2 * ((width + 15) / 16)))}),
            {}};
}

Source deep_32_planes() {
    const int width = 50;
    const int height = 10;
    const auto values = random_values(width * height, uint64_t{1} << 32, 7);
    std::vector<uint32_t> without_fourth(values);
    for (auto& v : without_fourth) v &= 0xFFFFFF;
    return {"deep, the fourth byte ignored: 32 planes",
            ham_test::iff({ham_test::bmhd(width, height, 32, 0),
                           ham_test::chunk("BODY", ham_test::planar_rows(values, width, height, 32))}),
            ham_test::iff({ham_test::bmhd(width, height, 24, 0),
                           ham_test::chunk("BODY", ham_test::planar_rows(without_fourth, width, height, 24))})};
}

std::vector<ham_test::ColourTable> random_tables(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<ham_test::ColourTable> tables(count);
    for (auto& table : tables)
        for (auto& colour : table) colour = static_cast<uint16_t>(random() & 0xFFF);
    return tables;
}

// Changes of lines start_line + 0 .. line_count - 1, some lines none.
std::vector<ham_test::LineChange> random_changes(int line_count, bool big, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<ham_test::LineChange> changes;
    for (int line = 0; line < line_count; ++line) {
        if (random() % 3 == 0) continue;
        const auto count = static_cast<unsigned>(1 + random() % 6);
        for (unsigned c = 0; c < count; ++c)
            changes.push_back({line, static_cast<unsigned>(random() % (big ? 256 : 32)),
                               static_cast<uint32_t>(random() & (big ? 0xFFFFFF : 0xFFF))});
    }
    return changes;
}

// HAM6 with a table of 16 colours for each row (each pair of a laced picture's rows).
Source sham(bool laced) {
    const int width = 96;
    const int height = laced ? 40 : 20;
    const auto values = random_values(width * height, 64, 7);
    return {laced ? "HAM6, SHAM of a laced picture: 6 planes" : "HAM6, SHAM: 6 planes",
            ham_test::iff({ham_test::bmhd(width, height, 6, 0), ham_test::camg(laced ? 0x804 : 0x800),
                           ham_test::cmap(random_map(16, 8)), ham_test::sham_chunk(random_tables(20, 9)),
                           ham_test::chunk("BODY", ham_test::planar_rows(values, width, height, 6))}),
            {},
            true};
}

Source ctbl() {
    const int width = 40;
    const int height = 24;
    const auto values = random_values(width * height, 32, 10);
    return {"CTBL, 32 colours: 5 planes",
            ham_test::iff({ham_test::bmhd(width, height, 5, 1), ham_test::cmap(random_map(32, 11)),
                           ham_test::ctbl_chunk(random_tables(height, 12)),
                           ham_test::chunk("BODY", ham_test::byterun1(ham_test::planar_rows(values, width, height, 5),
                                                                      2 * ((width + 15) / 16)))}),
            {}};
}

// PCHG changes from the colour map on; lines past the picture's last show
// nowhere. The start lines are not negative: ilbmtoppm files the lines after
// those above the picture from the start line again (row_palettes_test has
// lines above the picture).
Source pchg(const ham_test::PchgLayout& layout, int planes, uint32_t mode) {
    const int width = 64;
    const int height = 30;
    const bool ham = (mode & 0x800) != 0;
    const auto values = random_values(width * height, 1u << planes, 13);
    std::string what = std::string("PCHG, ") + (layout.big ? "big" : "small") + " changes" +
                       (layout.huffman ? ", Huffman" : "") + (ham ? ", HAM6" : "") + ": " + std::to_string(planes) +
                       " planes";
    Source s{what,
             ham_test::iff({ham_test::bmhd(width, height, planes, 0), ham_test::camg(mode),
                            ham_test::cmap(random_map(32, 14)),
                            ham_test::pchg_chunk(random_changes(layout.line_count, layout.big, 15), layout),
                            ham_test::chunk("BODY", ham_test::planar_rows(values, width, height, planes))}),
             {},
             ham};
    s.eight_bit_changes = layout.big;
    return s;
}

// Inks of 4 bytes an entry in place of a colour map; with both, the colour
// map is the one shown, wherever it is.
Source cmyk(bool with_colour_map) {
    const int width = 50;
    const int height = 10;
    const auto values = random_values(width * height, 32, 16);
    Bytes inks;
    for (const auto& e : random_map(32 * 4 / 3 + 1, 17)) inks.insert(inks.end(), {e.red, e.green, e.blue});
    inks.resize(32 * 4);
    std::vector<Bytes> chunks = {ham_test::bmhd(width, height, 5, 0), ham_test::chunk("CMYK", inks)};
    if (with_colour_map) chunks.push_back(ham_test::cmap(random_map(32, 18)));
    chunks.push_back(ham_test::chunk("BODY", ham_test::planar_rows(values, width, height, 5)));
    return {with_colour_map ? "CMYK before a colour map: 5 planes" : "CMYK in place of a colour map: 5 planes",
            ham_test::iff(chunks),
            {}};
}

// Components of 16 bits whose low bytes differ from their high ones, so
// that only the upper 8 planes of each give the upper byte.
Bytes sixteen_bit_ilbm(int width, int height, const std::function<Rgb(int, int)>& rgb,
                       std::vector<std::string> options) {
    const Ppm picture = make_picture(width, height, rgb);
    std::vector<uint8_t> low;
    for (size_t i = 0; i < picture.rgb.size(); ++i) low.push_back(static_cast<uint8_t>(picture.rgb[i] * 7 + i));
    options.insert(options.begin(), {"-deepforce", "-deepplanes", "48"});
    return test_support::make_ilbm(picture, low, options);
}

Source sixteen_bit(std::string what, int width, int height, const std::function<Rgb(int, int)>& rgb,
                   const std::vector<std::string>& options) {
    Bytes file = sixteen_bit_ilbm(width, height, rgb, options);
    return {std::move(what), file, file};
}

size_t find_chunk(const Bytes& file, std::string_view id) {
    const auto at = std::search(file.begin(), file.end(), id.begin(), id.end());
    EXPECT_NE(at, file.end()) << id;
    return static_cast<size_t>(at - file.begin());
}

void put_long(Bytes& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A fourth component of 16 planes of noise after each row's 48, which
// ilbmtoppm does not read: it is compared with the 48-plane file.
Source sixty_four_planes() {
    const int width = 37;
    const int height = 9;
    Bytes plain = sixteen_bit_ilbm(width, height, noise, {"-nocompress"});
    const size_t body = find_chunk(plain, "BODY");
    const size_t row_bytes = 2 * ((width + 15) / 16);
    Bytes file(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(body + 8));
    std::mt19937 random(64);
    for (int y = 0; y < height; ++y) {
        const auto row = plain.begin() + static_cast<ptrdiff_t>(body + 8 + y * 48 * row_bytes);
        file.insert(file.end(), row, row + static_cast<ptrdiff_t>(48 * row_bytes));
        for (size_t i = 0; i < 16 * row_bytes; ++i) file.push_back(static_cast<uint8_t>(random()));
    }
    put_long(file, body + 4, static_cast<uint32_t>(file.size() - body - 8));
    put_long(file, 4, static_cast<uint32_t>(file.size() - 8));
    file[find_chunk(file, "BMHD") + 8 + 8] = 64;
    return {"deep, 16-bit components, the fourth ignored: 64 planes", file, plain};
}

const std::vector<Source>& sources() {
    static const std::vector<Source> all = [] {
        // clang-format off
        std::vector<Source> made = {
            made_by_ppmtoilbm("HAM6 320x200, few colours, ByteRun1: 6 planes", make_picture(320, 200, few), {"-ham6"}),
            made_by_ppmtoilbm("HAM6 320x400, plain rows: 6 planes", make_picture(320, 400, few), {"-ham6", "-nocompress"}),
            made_by_ppmtoilbm("HAM6 320x400, a gradient: 6 planes", make_picture(320, 400, gradient), {"-ham6"}),
            made_by_ppmtoilbm("HAM6 320x200, noise: 6 planes", make_picture(320, 200, noise), {"-ham6"}),
            made_by_ppmtoilbm("HAM8 320x200, noise: 8 planes", make_picture(320, 200, noise), {"-ham8"}),
            made_by_ppmtoilbm("HAM8 700x90, a gradient, plain rows: 8 planes", make_picture(700, 90, gradient),
                              {"-ham8", "-nocompress"}),
            made_by_ppmtoilbm("deep 720x100, noise: 24 planes", make_picture(720, 100, noise), {"-24force"}),
            made_by_ppmtoilbm("deep 33x7, plain rows: 24 planes", make_picture(33, 7, gradient), {"-24force", "-nocompress"}),
            made_by_ppmtoilbm("palette 800x60, 200 colours: 8 planes", make_picture(800, 60, two_hundred), {"-maxplanes", "8"}),
            made_by_ppmtoilbm("palette 99x30, 200 colours, plain rows: 8 planes", make_picture(99, 30, two_hundred),
                              {"-maxplanes", "8", "-nocompress"}),
            made_by_ppmtoilbm("palette 333x20, 100 colours: 7 planes", make_picture(333, 20, one_hundred), {"-maxplanes", "8"}),
            made_by_ppmtoilbm("palette 1000x40, 6 colours: 3 planes", make_picture(1000, 40, few), {"-maxplanes", "8"}),
            made_by_ppmtoilbm("palette 300x200, pnmquant's 256 colours: 8 planes",
                              test_support::quantize_ppm(make_picture(300, 200, smooth), 256), {"-fixplanes", "8"}),
            made_by_ppmtoilbm("HAM8 320x200, few colours: 8 planes", make_picture(320, 200, few), {"-ham8"}),
            made_by_ppmtoilbm("deep 320x200, few colours: 24 planes", make_picture(320, 200, few), {"-24force"}),
            extra_half_brite(),
            chunky(0),
            chunky(1),
            with_mask_plane(),
            deep_32_planes(),
            sham(false),
            sham(true),
            ctbl(),
            pchg({false, false, 3, 40}, 5, 0),
            pchg({false, true, 2, 20}, 6, 0x800),
            pchg({true, false, 0, 30}, 4, 0),
            pchg({true, true, 1, 33}, 5, 0),
            pchg({true, true, 0, 30}, 6, 0x800),
            cmyk(false),
            cmyk(true),
            sixteen_bit("deep 16-bit 320x50, a gradient: 48 planes", 320, 50, gradient, {}),
            sixteen_bit("deep 16-bit 41x13, noise, plain rows: 48 planes", 41, 13, noise, {"-nocompress"}),
            sixty_four_planes(),
            made_by_ppmtoilbm("FORM RGB8 320x200, noise: 25 planes", make_picture(320, 200, noise), {"-rgb8"}),
            made_by_ppmtoilbm("FORM RGB8 320x200, few colours: 25 planes", make_picture(320, 200, few), {"-rgb8"}),
            made_by_ppmtoilbm("FORM RGBN 321x41, a gradient: 13 planes", make_picture(321, 41, gradient), {"-rgbn"}),
            made_by_ppmtoilbm("FORM RGBN 320x200, few colours: 13 planes", make_picture(320, 200, few), {"-rgbn"}),
        };
        // clang-format on
        for (Source& s : made)
            if (s.reference.empty()) s.reference = s.file;
        return made;
    }();
    return all;
}

// ilbmtoppm's decoding, 8 bits a component.
std::vector<dad::FullColour> reference_full_colours(const Source& s, bool grey) {
    const Ppm decoded = test_support::ilbm_to_ppm(s.reference);
    std::vector<dad::FullColour> colours;
    for (size_t i = 0; i + 2 < decoded.rgb.size(); i += 3) {
        const dad::FullColour colour =
            uint32_t{decoded.rgb[i]} << 16 | uint32_t{decoded.rgb[i + 1]} << 8 | decoded.rgb[i + 2];
        colours.push_back(grey ? dad::full_grey_level(colour) : colour);
    }
    return colours;
}

// The same reduced to the upper 4 bits of each component.
std::vector<uint16_t> reference_colours(const Source& s, bool grey) {
    std::vector<uint16_t> colours;
    for (dad::FullColour c : reference_full_colours(s, false)) {
        const uint16_t colour = ham_test::upper_nibbles(c);
        colours.push_back(grey ? dad::grey_level(colour) : colour);
    }
    return colours;
}

uint16_t gif_colour(const test_support::DecodedGif& gif, size_t index) {
    const uint8_t* rgb = &gif.palette[index * 3];
    return static_cast<uint16_t>((rgb[0] / 17) << 8 | (rgb[1] / 17) << 4 | rgb[2] / 17);
}

// Planes of the bitmap header, which every file here has as its first chunk.
int planes_of(const Bytes& file) {
    constexpr size_t planes_offset = 12 + 8 + 8;
    return file.at(planes_offset);
}

bool read_at_8_bits(const Source& s) {
    const auto picture = ham_test::read_picture(s.file);
    return picture && picture->full_colour_body;
}

TEST(Netpbm, EveryKindDecodesAsIlbmtoppmDecodesIt) {
    for (const Source& s : sources()) {
        EXPECT_EQ(std::to_string(planes_of(s.file)) + " planes", s.what.substr(s.what.rfind(": ") + 2)) << s.what;
        const auto picture = ham_test::read_picture(s.file);
        ASSERT_TRUE(picture) << s.what << ": " << ham_test::read_or_refuse(s.file).why;
        EXPECT_EQ(picture->ham, s.hold_and_modify) << s.what;
        // The kinds of 6 planes or fewer keep 12 bits, but for changes of
        // 8-bit components; the others 24.
        EXPECT_EQ(static_cast<bool>(picture->full_colour_body), planes_of(s.file) > 6 || s.eight_bit_changes) << s.what;
        if (picture->full_colour_body)
            EXPECT_EQ(ham_test::full_colours_of(*picture), reference_full_colours(s, false)) << s.what;
        else
            EXPECT_EQ(ham_test::colours_of(*picture), reference_colours(s, false)) << s.what;
    }
}

// The GIF keeps the most frequent colours exactly and maps every other one
// to its nearest kept colour, the lowest index among equally near ones.
void expect_gif_of(const test_support::DecodedGif& gif, const std::vector<uint16_t>& colours) {
    std::map<uint16_t, int> counts;
    for (uint16_t c : colours) ++counts[c];
    const int table = gif.colour_count;
    const size_t kept = std::min<size_t>(counts.size(), 256);
    std::map<uint16_t, int> palette_index;
    for (int i = static_cast<int>(kept) - 1; i >= 0; --i) palette_index[gif_colour(gif, static_cast<size_t>(i))] = i;
    ASSERT_EQ(palette_index.size(), kept) << "the table holds each kept colour once";

    int least_kept = 1 << 30;
    int most_dropped = 0;
    for (auto [colour, count] : counts) {
        if (palette_index.count(colour))
            least_kept = std::min(least_kept, count);
        else
            most_dropped = std::max(most_dropped, count);
    }
    EXPECT_GE(least_kept, most_dropped) << "the most frequent colours are kept";
    if (counts.size() <= 256)
        EXPECT_EQ(most_dropped, 0);
    else
        EXPECT_EQ(table, 256);

    ASSERT_EQ(gif.pixels.size(), colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint16_t colour = colours[i];
        const int index = gif.pixels[i];
        ASSERT_LT(index, table);
        auto found = palette_index.find(colour);
        if (found != palette_index.end()) {
            ASSERT_EQ(index, found->second) << "pixel " << i << " keeps its colour";
            continue;
        }
        int best = 0;
        for (int k = 1; k < static_cast<int>(kept); ++k) {
            if (dad::colour_distance(colour, gif_colour(gif, static_cast<size_t>(k))) <
                dad::colour_distance(colour, gif_colour(gif, static_cast<size_t>(best)))) {
                best = k;
            }
        }
        ASSERT_EQ(index, best) << "pixel " << i << " of colour " << std::hex << colour;
    }
}

// At most 256 colours: the GIF decodes to them pixel for pixel. More: every
// pixel's entry is its nearest (the lowest among equally near), and the
// picture stays above the PSNR floor and that of the 12-bit reduction.
void expect_full_colour_gif_of(const test_support::DecodedGif& gif, const std::vector<dad::FullColour>& colours,
                               double psnr_floor) {
    std::set<dad::FullColour> distinct(colours.begin(), colours.end());
    std::vector<dad::FullColour> decoded;
    for (uint8_t index : gif.pixels) decoded.push_back(test_support::table_rgb(gif, index));
    EXPECT_EQ(decoded.size(), colours.size());
    if (distinct.size() <= 256) {
        EXPECT_EQ(decoded, colours) << "every colour kept";
        return;
    }
    EXPECT_EQ(gif.colour_count, 256);
    for (size_t i = 0; i < colours.size(); ++i) {
        const auto at = [&](int k) {
            return test_support::squared_rgb_distance(colours[i], test_support::table_rgb(gif, static_cast<size_t>(k)));
        };
        int best = 0;
        for (int k = 1; k < gif.colour_count; ++k)
            if (at(k) < at(best)) best = k;
        if (gif.pixels[i] != best) {
            ADD_FAILURE() << "pixel " << i << " of colour " << std::hex << colours[i] << " not at its nearest entry";
            break;
        }
    }
    const double quality = test_support::psnr(colours, decoded);
    EXPECT_GE(quality, psnr_floor);
    EXPECT_GE(quality,
              test_support::psnr(colours, ham_test::reduced_in_twelve_bits(gif.image_width, gif.image_height, colours)))
        << "no worse than the 12-bit reduction";
}

// The colour resolution of the screen descriptor, in bits.
int colour_resolution_of(const std::filesystem::path& gif) {
    const Bytes bytes = test_support::read_file(gif);
    constexpr size_t packed_offset = 10;
    return (bytes.at(packed_offset) >> 4 & 7) + 1;
}

void expect_converted(const Source& s, bool grey, double floor = 0) {
    SCOPED_TRACE(s.what + (grey ? ", grey" : ""));
    test_support::TempDir folder;
    test_support::write_file(folder / "PICTURE.IFF", s.file);
    std::vector<std::string> arguments = {"PICTURE.IFF"};
    if (grey) arguments.insert(arguments.begin(), "/b");
    const auto run = test_support::run_program(DAD_BIN, arguments, folder.path);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    std::string error;
    const auto gif = test_support::decode_gif_file(folder / "PICTURE.GIF", &error);
    ASSERT_TRUE(gif) << error;
    const Ppm size = test_support::ilbm_to_ppm(s.reference);
    ASSERT_EQ(gif->image_width, size.width);
    ASSERT_EQ(gif->image_height, size.height);
    if (read_at_8_bits(s)) {
        EXPECT_EQ(colour_resolution_of(folder / "PICTURE.GIF"), 8);
        expect_full_colour_gif_of(*gif, reference_full_colours(s, grey), floor);
    } else {
        EXPECT_EQ(colour_resolution_of(folder / "PICTURE.GIF"), 4);
        expect_gif_of(*gif, reference_colours(s, grey));
    }
}

TEST(Netpbm, GifsKeepTheFrequentColoursAndMapTheRestToTheNearest) {
    for (const Source& s : sources()) expect_converted(s, false);
}

// 256 colours in the 12-bit space, noise in the bits below them: a
// reduction in the 12-bit space would lose all the noise.
TEST(Netpbm, A2048By1536PictureOf24PlanesConverts) {
    std::mt19937 random(1536);
    const Ppm photo = make_picture(2048, 1536, [&](int x, int y) {
        const auto noise = static_cast<unsigned>(random());
        return Rgb{static_cast<uint8_t>((x / 128) << 4 | (noise & 15)),
                   static_cast<uint8_t>((y / 96) << 4 | (noise >> 4 & 15)),
                   static_cast<uint8_t>(0x70 | (noise >> 8 & 15))};
    });
    expect_converted(made_by_ppmtoilbm("deep 2048x1536: 24 planes", photo, {"-24force"}), false, 34);
}

// Photographs made 24-plane and HAM8 pictures: PSNR floors well above what
// a reduction in the 12-bit space reaches (31 to 34 dB).
TEST(Netpbm, PhotographsKeepTheirQuality) {
    for (const char* name : {"astronaut", "chelsea", "coffee"}) {
        const Ppm photo =
            test_support::read_png(std::filesystem::path(test_support::photographs_dir) / (std::string(name) + ".png"));
        expect_converted(made_by_ppmtoilbm(std::string(name) + ": 24 planes", photo, {"-24force"}), false, 37);
        expect_converted(made_by_ppmtoilbm(std::string(name) + " HAM8: 8 planes", photo, {"-ham8"}), false, 35);
    }
}

// Hold-and-modify goes on from the grey colour, which ilbmtoppm cannot show;
// every other kind is greyed pixel by pixel.
TEST(Netpbm, GreyGifsOfEveryKindWithoutHoldAndModify) {
    for (const Source& s : sources())
        if (!s.hold_and_modify) expect_converted(s, true);
}

}  // namespace
