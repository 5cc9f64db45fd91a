#include <gtest/gtest.h>

#include <random>

#include "ham/body_rows.h"
#include "ham/ham_reader.h"
#include "ham_fixtures.h"

namespace {

using ham_test::bmhd;
using ham_test::Bytes;
using ham_test::camg;
using ham_test::chunk;
using ham_test::cmap;
using ham_test::iff;

// 64 distinct palette colours: entry i is (i*4, 255-i*4, i), upper nibbles i/4, 15-i/4, i/16.
std::vector<dad::PaletteEntry> palette_of_64() {
    std::vector<dad::PaletteEntry> entries;
    for (int i = 0; i < 64; ++i) {
        entries.push_back({static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i * 4), static_cast<uint8_t>(i)});
    }
    return entries;
}

uint16_t colour_of_entry(int i) { return static_cast<uint16_t>((i / 4) << 8 | (15 - i / 4) << 4 | i / 16); }

std::vector<uint8_t> random_values(size_t count, int limit, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> values(count);
    for (auto& v : values) v = static_cast<uint8_t>(random() % limit);
    return values;
}

TEST(ReadIff, SixPlanePalettePicturesOfEveryRowLength) {
    // 13 and 639 are odd widths; 328 has word-aligned plane rows of 42 bytes.
    for (int width : {13, 320, 328, 639, 640}) {
        const int height = 5;
        const auto values = random_values(static_cast<size_t>(width) * height, 64, static_cast<unsigned>(width));
        const Bytes file = iff({bmhd(width, height, 6, 0), cmap(palette_of_64()),
                                chunk("BODY", ham_test::plain_rows(values, width, height, 6))});
        const auto picture = ham_test::read_picture(file);
        ASSERT_TRUE(picture) << width;
        EXPECT_FALSE(picture->ham);
        ASSERT_EQ(picture->width, width);
        ASSERT_EQ(picture->height, height);
        std::vector<uint16_t> expected;
        for (uint8_t v : values) expected.push_back(colour_of_entry(v));
        EXPECT_EQ(ham_test::colours_of(*picture), expected) << "width " << width;
    }
}

TEST(ReadIff, ByteRun1RunsAreClippedToTheirPlaneRow) {
    // 16 pixels, one plane: every plane row is 2 bytes.
    const Bytes body = {
        0x80,                          // -128: nothing
        0xFD, 0xAA,                    // a run of 4 into a row of 2: AA AA, the rest dropped
        0x03, 0x0F, 0xF0, 0x11, 0x22,  // a literal of 4: 0F F0, the rest dropped
        0xFF, 0x81,                    // a run of 2: 81 81
    };
    const Bytes file = iff({bmhd(16, 3, 1, 1), cmap({{0, 0, 0}, {0xFF, 0xFF, 0xFF}}), chunk("BODY", body)});
    const auto picture = ham_test::read_picture(file);
    ASSERT_TRUE(picture);
    const auto colours = ham_test::colours_of(*picture);
    auto row_bits = [&](int row) {
        int bits = 0;
        for (int x = 0; x < 16; ++x) bits = bits << 1 | (colours[static_cast<size_t>(row) * 16 + x] == 0xFFF);
        return bits;
    };
    EXPECT_EQ(row_bits(0), 0xAAAA);
    EXPECT_EQ(row_bits(1), 0x0FF0);
    EXPECT_EQ(row_bits(2), 0x8181);
}

TEST(ReadIff, ChunksOfOddLengthAreSkippedWithTheirPad) {
    const std::vector<uint8_t> values = {0x2F, 0x3F, 0x1F, 0x00};
    const Bytes file = iff({chunk("ANNO", Bytes(13, 'x')), bmhd(4, 1, 6, 0), chunk("JUNK", Bytes(1, 0)), camg(0x800),
                            chunk("BODY", ham_test::plain_rows(values, 4, 1, 6))});
    const auto picture = ham_test::read_picture(file);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->ham);
    EXPECT_EQ(ham_test::colours_of(*picture), (std::vector<uint16_t>{0xF00, 0xFF0, 0xFFF, 0x000}));
}

TEST(ReadIff, HamOnlyWithTheCamgBitBeforeTheBody) {
    const std::vector<uint8_t> values = {0x2F, 0x01};
    const Bytes body = chunk("BODY", ham_test::plain_rows(values, 2, 1, 6));
    const auto map = cmap({{0, 0, 0}, {0x10, 0x20, 0x30}});
    struct Case {
        const char* what;
        Bytes file;
        bool ham;
    };
    const std::vector<Case> cases = {
        {"CAMG with 0x800", iff({bmhd(2, 1, 6, 0), map, camg(0x804), body}), true},
        {"CAMG without 0x800", iff({bmhd(2, 1, 6, 0), map, camg(0x80), body}), false},
        {"no CAMG", iff({bmhd(2, 1, 6, 0), map, body}), false},
        {"CAMG after the BODY", iff({bmhd(2, 1, 6, 0), map, body, camg(0x800)}), false},
    };
    for (const Case& c : cases) {
        const auto picture = ham_test::read_picture(c.file);
        ASSERT_TRUE(picture) << c.what;
        EXPECT_EQ(picture->ham, c.ham) << c.what;
        // 0x2F is red 15 as a modify code, palette entry 47 (black) otherwise.
        const std::vector<uint16_t> expected = {static_cast<uint16_t>(c.ham ? 0xF00 : 0x000), 0x123};
        EXPECT_EQ(ham_test::colours_of(*picture), expected) << c.what;
    }
}

TEST(ReadIff, AColourMapOver256EntriesIsClipped) {
    std::vector<dad::PaletteEntry> entries(300, {0x50, 0x50, 0x50});
    entries[255] = {0xF0, 0xF0, 0xF0};
    const std::vector<uint8_t> values = {0x3F, 0};
    const Bytes file =
        iff({bmhd(2, 1, 6, 0), cmap(entries), camg(0x800), chunk("BODY", ham_test::plain_rows(values, 2, 1, 6))});
    const auto picture = ham_test::read_picture(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->palette[255].red, 0xF0);
    // The walk goes on after the whole map: the CAMG behind it is read.
    EXPECT_TRUE(picture->ham);
    EXPECT_EQ(ham_test::colours_of(*picture), (std::vector<uint16_t>{0x0F0, 0x555}));
}

TEST(ReadIff, RefusedPicturesSayWhy) {
    const auto body = chunk("BODY", Bytes(200, 0));
    platform::Memory small;
    small.largest_block = 1000;
    struct Case {
        Bytes file;
        std::string why;
        platform::Memory memory;
    };
    const std::vector<Case> cases = {
        {iff({bmhd(0xFFFF, 1, 1, 0), body}), "65535x1 pixels: more than the 32767 pixels a side that dad converts", {}},
        {iff({bmhd(8, 0x8000, 1, 0), body}), "8x32768 pixels: more than the 32767 pixels a side that dad converts", {}},
        {iff({bmhd(0, 1, 1, 0), body}), "0x1 pixels: no picture to convert", {}},
        {iff({bmhd(8, 1, 0, 0), body}), "0 planes: not a picture kind dad reads", {}},
        {iff({bmhd(8, 1, 9, 0), body}), "9 planes: not a picture kind dad reads", {}},
        {iff({bmhd(8, 1, 25, 0), body}), "25 planes: not a picture kind dad reads", {}},
        {iff({bmhd(8, 1, 7, 0), camg(0x800), body}), "7 planes with hold-and-modify: not a picture kind dad reads", {}},
        {iff({bmhd(8, 1, 9, 0), body}, "PBM "), "9 planes: not a picture kind dad reads", {}},
        {iff({bmhd(8, 1, 8, 0, 1), body}, "PBM "),
         "a chunky picture with a mask plane: not a picture kind dad reads",
         {}},
        // The store of a picture of 12-bit colours, and the body a picture
        // of 8-bit components holds instead.
        {iff({bmhd(100, 100, 6, 0), chunk("BODY", Bytes(14 * 6 * 100, 0))}),
         "100x100 pixels: too large for the memory there is", small},
        {iff({bmhd(100, 100, 8, 0), chunk("BODY", Bytes(14 * 8 * 100, 0))}),
         "100x100 pixels: too large for the memory there is", small},
        {iff({body, bmhd(8, 1, 1, 0)}), "picture data before its bitmap header: no picture size", {}},
        {iff({bmhd(8, 1, 1, 0)}), "no picture data (no BODY chunk)", {}},
        {ham_test::raw_planes(std::vector<uint8_t>(320 * 200)),
         "a raw 320x200 picture: too large for the memory there is", small},
    };
    for (const Case& c : cases) {
        const auto read = ham_test::read_or_refuse(c.file, false, c.memory);
        EXPECT_FALSE(read.value) << c.why;
        EXPECT_EQ(read.why, c.why);
    }
}

// Up to 6 planes the colours keep the upper four bits of each CMAP byte;
// 7 and 8 planes keep them as stored.
TEST(ReadIff, PicturesOfAnyWidthAndOneToEightPlanes) {
    for (auto [width, planes] : {std::pair{641, 1}, {2000, 7}, {1, 8}, {4097, 2}, {333, 6}, {70, 8}}) {
        const auto values = random_values(static_cast<size_t>(width) * 2, 1 << planes, static_cast<unsigned>(width));
        std::vector<dad::PaletteEntry> map(256);
        for (int i = 0; i < 256; ++i) map[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 16), 0x35};
        const auto read = ham_test::read_or_refuse(
            iff({bmhd(width, 2, planes, 1), cmap(map),
                 chunk("BODY",
                       ham_test::byterun1(ham_test::plain_rows(values, width, 2, planes), 2 * ((width + 15) / 16)))}));
        ASSERT_TRUE(read.value) << read.why;
        std::vector<uint32_t> expected;
        std::vector<uint32_t> colours;
        if (planes <= 6) {
            for (uint8_t v : values) expected.push_back((v >> 4) << 8 | (v & 15) << 4 | 3);
            for (uint16_t c : ham_test::colours_of(*read.value)) colours.push_back(c);
        } else {
            for (uint8_t v : values) expected.push_back(uint32_t{v} << 16 | (v * 16 & 0xFF) << 8 | 0x35);
            colours = ham_test::full_colours_of(*read.value);
        }
        EXPECT_EQ(colours, expected) << width << "x2, " << planes << " planes";
    }
}

TEST(ReadIff, ExtraHalfBriteHalvesTheFirst32ColoursUnlessTheMapHoldsItsOwn) {
    std::vector<dad::PaletteEntry> map(64, {0x00, 0x00, 0x00});
    map[1] = {0xF0, 0x80, 0x11};
    map[17] = {0x22, 0x44, 0x66};
    map[33] = {0x12, 0x34, 0x56};
    const std::vector<uint8_t> values = {1, 33, 49, 63};
    auto colours = [&](size_t map_entries, uint32_t mode) {
        const std::vector<dad::PaletteEntry> kept(map.begin(), map.begin() + static_cast<ptrdiff_t>(map_entries));
        const auto picture = ham_test::read_picture(
            iff({bmhd(4, 1, 6, 0), camg(mode), cmap(kept), chunk("BODY", ham_test::plain_rows(values, 4, 1, 6))}));
        return picture ? ham_test::colours_of(*picture) : std::vector<uint16_t>{};
    };
    // Entry 33 is entry 1 halved, (0x78, 0x40, 0x08); 49 is 17 halved, or black without it.
    EXPECT_EQ(colours(32, 0x80), (std::vector<uint16_t>{0xF81, 0x740, 0x123, 0x000}));
    EXPECT_EQ(colours(16, 0x80), (std::vector<uint16_t>{0xF81, 0x740, 0x000, 0x000}));
    EXPECT_EQ(colours(64, 0x80), (std::vector<uint16_t>{0xF81, 0x135, 0x000, 0x000}));
    EXPECT_EQ(colours(32, 0x00), (std::vector<uint16_t>{0xF81, 0x000, 0x000, 0x000}));
}

TEST(ReadIff, Ham8ModifiesTheUpperSixBitsOfAComponentAndKeepsTheLowerTwo) {
    std::vector<dad::PaletteEntry> map(64, {0x00, 0x00, 0x00});
    map[63] = {0x10, 0x2F, 0xE0};
    // Palette 63; red from data 63 (0xFC and the 0 below it); green from
    // data 4 (0x10 and the 3 of 0x2F); blue from data 0x0B (0x2C and the 0 of
    // 0xE0); a palette colour beyond entry 15.
    const std::vector<uint8_t> values = {0x3F, 0x80 | 0x3F, 0xC0 | 0x04, 0x40 | 0x0B, 0x3F};
    const Bytes file =
        iff({bmhd(5, 1, 8, 0), cmap(map), camg(0x800), chunk("BODY", ham_test::plain_rows(values, 5, 1, 8))});
    const auto picture = ham_test::read_picture(file);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->ham);
    EXPECT_EQ(ham_test::full_colours_of(*picture),
              (std::vector<dad::FullColour>{0x102FE0, 0xFC2FE0, 0xFC13E0, 0xFC132C, 0x102FE0}));
    // With grey output each modify starts from the grey colour: 0x102FE0 is
    // grey 96 (0x60); red 0xFC makes (0xFC, 0x60, 0x60), grey 113 (0x71);
    // green 0x10 with the 1 of 0x71 makes (0x71, 0x11, 0x71), grey 56 (0x38);
    // blue 0x2C makes (0x38, 0x38, 0x2C), grey 52 (0x34).
    const auto grey = ham_test::read_picture(file, true);
    ASSERT_TRUE(grey);
    EXPECT_EQ(ham_test::full_colours_of(*grey),
              (std::vector<dad::FullColour>{0x606060, 0x717171, 0x383838, 0x343434, 0x606060}));
}

TEST(ReadIff, ChunkyRowsOfAnOddWidthSkipTheirPadByte) {
    const std::vector<uint8_t> values = {1, 2, 3, 3, 2, 1};
    const std::vector<dad::PaletteEntry> map = {{0, 0, 0}, {0x10, 0x10, 0x10}, {0x20, 0x20, 0x20}, {0x30, 0x30, 0x30}};
    for (int compression : {0, 1}) {
        Bytes rows = ham_test::chunky_rows(values, 3, 2);
        ASSERT_EQ(rows.size(), 8u);
        if (compression) rows = ham_test::byterun1(rows, 4);
        const auto picture =
            ham_test::read_picture(iff({bmhd(3, 2, 8, compression), cmap(map), chunk("BODY", rows)}, "PBM "));
        ASSERT_TRUE(picture) << compression;
        EXPECT_FALSE(picture->ham);
        EXPECT_EQ(ham_test::full_colours_of(*picture),
                  (std::vector<dad::FullColour>{0x101010, 0x202020, 0x303030, 0x303030, 0x202020, 0x101010}));
    }
}

TEST(ReadIff, AMaskPlaneIsPassedOver) {
    // Mask bits set everywhere: read as the next row's first plane they would make every pixel odd.
    const std::vector<uint32_t> values = {0xABCDEF, 0x123456, 0x000000, 0xFFFFFF};
    const std::vector<bool> mask(4, true);
    const auto picture = ham_test::read_picture(
        iff({bmhd(2, 2, 24, 0, 1), chunk("BODY", ham_test::planar_rows(values, 2, 2, 24, mask))}));
    ASSERT_TRUE(picture);
    // Planes 0..7 are red, the low byte of each value here.
    EXPECT_EQ(ham_test::full_colours_of(*picture),
              (std::vector<dad::FullColour>{0xEFCDAB, 0x563412, 0x000000, 0xFFFFFF}));
}

TEST(ReadIff, FilesWithoutBitmapHeaderAndBodyAreDropped) {
    const Bytes body = chunk("BODY", Bytes(12, 0xFF));
    Bytes cut = iff({bmhd(16, 1, 6, 0), body});
    cut.resize(cut.size() - body.size() + 5);  // ends inside the BODY chunk header
    struct Case {
        const char* what;
        Bytes file;
    };
    const std::vector<Case> cases = {
        {"no BODY", iff({bmhd(16, 1, 6, 0), cmap({{1, 2, 3}})})},
        {"BODY before the BMHD", iff({body, bmhd(16, 1, 6, 0)})},
        {"cut inside a chunk header", cut},
        {"only the FORM header", iff({})},
        {"a chunk longer than the file", iff({bmhd(16, 1, 6, 0), Bytes{'A', 'N', 'N', 'O', 0x7F, 0, 0, 0}, body})},
    };
    for (const Case& c : cases) EXPECT_FALSE(ham_test::read_picture(c.file)) << c.what;
}

TEST(ReadIff, APackedBodyThatEndsEarlyKeepsTheRowsReadSoFar) {
    // Random rows pack no tighter than they are: the bytes left could hold
    // every row at the densest packing, so nothing tells them missing
    // before they are read.
    const int width = 320;
    const int height = 4;
    const auto values = random_values(static_cast<size_t>(width) * height, 2, 7);
    const Bytes rows = ham_test::plain_rows(values, width, height, 1);
    Bytes file = iff({bmhd(width, height, 1, 1), cmap({{0, 0, 0}, {0xF0, 0xF0, 0xF0}}),
                      chunk("BODY", ham_test::byterun1(rows, width / 8))});
    file.resize(file.size() - (width / 8 + 1) * 5 / 2);  // one and a half rows of four are there
    const auto picture = ham_test::read_picture(file);
    ASSERT_TRUE(picture);
    const auto colours = ham_test::colours_of(*picture);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint16_t expected = i < static_cast<size_t>(width) && values[i] ? 0xFFF : 0x000;
        ASSERT_EQ(colours[i], expected) << "pixel " << i;
    }
}

TEST(ReadIff, APlainBodyShortOfItsRowsIsRefused) {
    const int width = 16;
    const int height = 4;
    const Bytes rows =
        ham_test::plain_rows(std::vector<uint8_t>(static_cast<size_t>(width) * height, 1), width, height, 1);
    const auto map = cmap({{0, 0, 0}, {0xF0, 0xF0, 0xF0}});
    // The chunk claims two rows; the file holds all four.
    Bytes claimed = chunk("BODY", rows);
    claimed[7] = 4;
    // The chunk claims four rows; the file ends after one and a half.
    Bytes cut = iff({bmhd(width, height, 1, 0), map, chunk("BODY", rows)});
    cut.resize(cut.size() - 5);
    // The chunk claims 2 GB, which the bytes left are counted in as less than none.
    Bytes huge = chunk("BODY", rows);
    huge[4] = 0x80;
    Bytes deep = ham_test::planar_rows(std::vector<uint32_t>(4 * 3, 0x00FF00), 4, 3, 24);
    deep.resize(deep.size() - 10);
    struct Case {
        Bytes file;
        std::string why;
    };
    const std::vector<Case> cases = {
        {iff({bmhd(width, height, 1, 0), map, claimed}), "16x4 pixels, but its picture data holds 2 of its 4 rows"},
        {cut, "16x4 pixels, but its picture data holds 1 of its 4 rows"},
        {iff({bmhd(width, height, 1, 0), map, huge}), "16x4 pixels, but its picture data holds 0 of its 4 rows"},
        {iff({bmhd(4, 3, 24, 0), chunk("BODY", deep)}), "4x3 pixels, but its picture data holds 2 of its 3 rows"},
    };
    for (const Case& c : cases) {
        const auto read = ham_test::read_or_refuse(c.file);
        EXPECT_FALSE(read.value) << c.why;
        EXPECT_EQ(read.why, c.why);
    }
}

// A picture kind and its stored rows: every byte of them 0xFF, so that
// ByteRun1 packs them as densely as it packs anything.
struct DenseKind {
    const char* what;
    int width;
    int planes;
    int masking;
    uint32_t camg;
    const char* form;
    uint16_t colour;  // of every pixel
};

size_t stored_row_bytes(const DenseKind& kind) {
    if (std::string_view(kind.form) == "PBM ") return static_cast<size_t>(kind.width) + (kind.width & 1);
    return dad::plane_row_bytes(kind.width);
}

int stored_rows_per_row(const DenseKind& kind) {
    return std::string_view(kind.form) == "PBM " ? 1 : kind.planes + (kind.masking == 1 ? 1 : 0);
}

// Each stored row in runs of 128 repeats and a shorter last one; a single
// byte is a literal, which takes as many.
Bytes densest_byterun1(size_t row_bytes, size_t rows) {
    Bytes packed;
    for (size_t row = 0; row < rows; ++row) {
        for (size_t left = row_bytes; left > 0;) {
            const size_t run = std::min<size_t>(left, 128);
            packed.push_back(run == 1 ? 0 : static_cast<uint8_t>(257 - run));
            packed.push_back(0xFF);
            left -= run;
        }
    }
    return packed;
}

TEST(ReadIff, TheLeastPictureDataThatCanHoldTheRowsIsReadAndAByteLessIsRefused) {
    std::vector<dad::PaletteEntry> white(256, {0xF0, 0xF0, 0xF0});
    white[0] = {0, 0, 0};
    const DenseKind kinds[] = {
        {"1 plane", 16, 1, 0, 0, "ILBM", 0xFFF},
        {"4 planes over two runs a row", 1040, 4, 0, 0, "ILBM", 0xFFF},
        {"1 plane as wide as can be", 32752, 1, 0, 0, "ILBM", 0xFFF},
        {"hold-and-modify", 640, 6, 0, 0x800, "ILBM", 0x0F0},
        {"8 planes and a mask", 48, 8, 1, 0, "ILBM", 0xFFF},
        {"24 planes", 32, 24, 0, 0, "ILBM", 0xFFF},
        {"chunky", 254, 8, 0, 0, "PBM ", 0xFFF},
        {"chunky of an odd width", 129, 8, 0, 0, "PBM ", 0xFFF},
    };
    const int height = 3;
    for (const DenseKind& kind : kinds) {
        const size_t row_bytes = stored_row_bytes(kind);
        const size_t stored_rows = static_cast<size_t>(height) * stored_rows_per_row(kind);
        for (int compression : {0, 1}) {
            const Bytes body =
                compression ? densest_byterun1(row_bytes, stored_rows) : Bytes(row_bytes * stored_rows, 0xFF);
            // Every stored row but the last takes all its bytes; the last one
            // is read once the chunk has a byte of it left.
            const size_t row_cost = compression ? body.size() / stored_rows : row_bytes;
            const size_t least = row_cost * (stored_rows - 1) + 1;
            for (size_t length : {body.size(), least, least - 1}) {
                SCOPED_TRACE(std::string(kind.what) + (compression ? ", packed" : ", plain") + ", a BODY of " +
                             std::to_string(length) + " of " + std::to_string(body.size()) + " bytes");
                Bytes body_chunk = chunk("BODY", body);
                for (int i = 0; i < 4; ++i) body_chunk[4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
                std::vector<Bytes> chunks = {bmhd(kind.width, height, kind.planes, compression, kind.masking),
                                             cmap(white)};
                if (kind.camg) chunks.push_back(camg(kind.camg));
                chunks.push_back(body_chunk);
                const auto read = ham_test::read_or_refuse(iff(chunks, kind.form));
                if (length < least) {
                    EXPECT_FALSE(read.value);
                    EXPECT_EQ(read.why, std::to_string(kind.width) + "x3 pixels, but its picture data holds " +
                                            (compression ? "at most " : "") + "2 of its 3 rows");
                    continue;
                }
                ASSERT_TRUE(read.value) << read.why;
                // A row that the chunk's end cuts short keeps what it held before
                // (a plane row) or 0 (a chunky row).
                auto colours = ham_test::twelve_bit_colours_of(*read.value);
                if (length < body.size()) colours.resize(static_cast<size_t>(kind.width) * (height - 1));
                EXPECT_EQ(colours, std::vector<uint16_t>(colours.size(), kind.colour));
            }
        }
    }
}

TEST(ReadIff, ASecondBitmapHeaderReplacesTheFirst) {
    const std::vector<uint8_t> values = {0x2F, 0x3F, 0x1F};
    const auto picture = ham_test::read_picture(iff(
        {bmhd(200, 100, 6, 0), bmhd(3, 1, 6, 0), camg(0x800), chunk("BODY", ham_test::plain_rows(values, 3, 1, 6))}));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 1);
    EXPECT_EQ(ham_test::colours_of(*picture), (std::vector<uint16_t>{0xF00, 0xFF0, 0xFFF}));
}

TEST(ReadIff, NoPictureWhenTheStoreCannotBeHad) {
    platform::Memory small;
    small.largest_block = 1000;
    const Bytes file = iff({bmhd(320, 200, 6, 0), chunk("BODY", Bytes(40 * 6 * 200, 0))});
    EXPECT_FALSE(ham_test::read_picture(file, false, small));
    EXPECT_TRUE(ham_test::read_picture(file, false, {}));
}

TEST(ReadRawHam, SixPlanesOf320By200) {
    std::vector<uint8_t> values(320 * 200);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(0x20 | (i % 320 + i / 320) % 16);
    const auto picture = ham_test::read_picture(ham_test::raw_planes(values));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->ham);
    ASSERT_EQ(picture->width, 320);
    ASSERT_EQ(picture->height, 200);
    const auto colours = ham_test::colours_of(*picture);
    for (size_t i = 0; i < colours.size(); ++i) {
        ASSERT_EQ(colours[i], ((i % 320 + i / 320) % 16) << 8) << "pixel " << i;
    }
}

// Every plane gives its own bit: random codes of all six planes decode as
// hold-and-modify does over a black palette.
TEST(ReadRawHam, EachPlaneGivesItsBitOfTheCode) {
    const auto values = random_values(320 * 200, 64, 7);
    const auto picture = ham_test::read_picture(ham_test::raw_planes(values));
    ASSERT_TRUE(picture);
    std::vector<uint16_t> expected(values.size());
    for (size_t y = 0; y < 200; ++y) {
        uint16_t colour = 0;
        for (size_t x = 0; x < 320; ++x) {
            const uint8_t code = values[y * 320 + x];
            const uint16_t data = code & 0xF;
            switch (code >> 4) {
                case 0: colour = 0; break;
                case 1: colour = static_cast<uint16_t>((colour & 0xFF0) | data); break;
                case 2: colour = static_cast<uint16_t>((colour & 0x0FF) | data << 8); break;
                default: colour = static_cast<uint16_t>((colour & 0xF0F) | data << 4); break;
            }
            expected[y * 320 + x] = colour;
        }
    }
    EXPECT_EQ(ham_test::colours_of(*picture), expected);
}

TEST(ReadRawHam, ZeroPlanesAndShortFilesGiveBlack) {
    for (size_t size : {size_t{48000}, size_t{100}, size_t{0}}) {
        const auto picture = ham_test::read_picture(Bytes(size, 0));
        ASSERT_TRUE(picture) << size;
        EXPECT_EQ(ham_test::colours_of(*picture), std::vector<uint16_t>(320 * 200, 0)) << size;
    }
}

}  // namespace

namespace {

TEST(ReadIff, DamagedFilesGiveAPictureWithinBoundsOrNone) {
    std::vector<dad::PaletteEntry> map(16, {0x80, 0x40, 0x20});
    const auto values = random_values(40 * 12, 64, 99);
    const Bytes plain = ham_test::ham_iff(values, 40, 12, map);
    Bytes packed = iff({bmhd(40, 12, 6, 1), cmap(map), camg(0x800), chunk("BODY", Bytes(300, 0x81))});
    std::mt19937 random(2024);
    for (int variant = 0; variant < 300; ++variant) {
        Bytes file = variant % 2 ? plain : packed;
        const int damage = 1 + static_cast<int>(random() % 6);
        for (int d = 0; d < damage; ++d) file[random() % file.size()] = static_cast<uint8_t>(random());
        if (variant % 5 == 0) file.resize(random() % file.size());
        const auto picture = ham_test::read_picture(file);
        if (!picture) continue;
        EXPECT_GE(picture->width, 1);
        EXPECT_GE(picture->height, 1);
        for (uint16_t c : ham_test::colours_of(*picture)) ASSERT_LE(c, 0xFFF);
    }
}

}  // namespace
