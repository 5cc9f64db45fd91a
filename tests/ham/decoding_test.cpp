/*
 * Checks how stored pixel values turn into 12-bit colours. Small pictures go through
 * dad::decode_ham and every resulting colour is compared, because in a hold-and-modify row a pixel
 * can depend on the one before it. Bits 4 and 5 of a value are the control, 0 for palette, 1 for
 * blue, 2 for red and 3 for green, and the low four bits are the data.
 */
#include <gtest/gtest.h>

#include "ham/ham_reader.h"
#include "ham_fixtures.h"

namespace {

struct DecodeCase {
    const char* what;
    bool ham;
    bool grey;
    std::vector<uint16_t> values;
    std::vector<uint16_t> colours;
};

// Palette entries 0..2 for the cases below.
dad::HamPicture decoded(const DecodeCase& c) {
    // Entries 1 and 2 differ only in the low four bits of their components, so both give 0xF81.
    // Entry 40 is within reach of plain palette pictures alone, as control 0 addresses entries 0
    // to 15.
    dad::HamPicture picture = ham_test::picture_of(static_cast<int>(c.values.size()), 1, c.values);
    picture.ham = c.ham;
    picture.palette[0] = {0x00, 0x00, 0x00};
    picture.palette[1] = {0xF0, 0x80, 0x10};
    picture.palette[2] = {0xFF, 0x8C, 0x1A};
    picture.palette[40] = {0x12, 0x34, 0x56};
    dad::decode_ham(picture, c.grey);
    return picture;
}

// Grey weighs red by 11, green by 59 and blue by 30 and drops the remainder: 0xF00 gives 165 / 100
// = 1, hence 0x111. Setting blue to 15 then makes 0x11F, and 520 / 100 = 5 gives 0x555.
TEST(DecodeHam, HoldAndModifyPaletteAndGreyExamples) {
    // clang-format off
    const std::vector<DecodeCase> cases = {
        {"red, green, blue 15 after a black start", true, false, {0x2F, 0x3F, 0x1F}, {0xF00, 0xFF0, 0xFFF}},
        {"control 0 takes the palette, rounded down to 4 bits", true, false, {0x01, 0x02, 0x00}, {0xF81, 0xF81, 0x000}},
        {"modify starts from the palette colour", true, false, {0x01, 0x15, 0x23, 0x39}, {0xF81, 0xF85, 0x385, 0x395}},
        {"values of 64 and more hold the colour", true, false, {0x2A, 0x40, 0x7F, 0x3F}, {0xA00, 0xA00, 0xA00, 0xAF0}},
        {"palette pictures look every value up", false, false, {1, 2, 40, 41, 0x3F}, {0xF81, 0xF81, 0x135, 0x000, 0x000}},
        {"grey levels 11/59/30", true, true, {0x2F, 0x00, 0x3F, 0x00, 0x1F}, {0x111, 0x000, 0x888, 0x000, 0x444}},
        {"grey replaces the colour the next modify starts from", true, true, {0x2F, 0x1F}, {0x111, 0x555}},
        {"the same two pixels in colour", true, false, {0x2F, 0x1F}, {0xF00, 0xF0F}},
        {"grey of a palette colour", false, true, {1}, {0x666}},
    };
    // clang-format on
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(ham_test::colours_of(decoded(c)), c.colours) << c.what;
    }
}

TEST(DecodeHam, EveryRowStartsFromBlack) {
    // Row 0 ends on white; row 1 starts with control 1, data 15.
    dad::HamPicture picture = ham_test::picture_of(3, 2, {0x2F, 0x3F, 0x1F, 0x1F, 0x00, 0x2F});
    picture.ham = true;
    dad::decode_ham(picture, false);
    // If white were carried over from row 0, the fourth colour would be 0xFFF instead of 0x00F.
    EXPECT_EQ(ham_test::colours_of(picture), (std::vector<uint16_t>{0xF00, 0xFF0, 0xFFF, 0x00F, 0x000, 0xF00}));
}

TEST(DecodeHam, PaletteColourAndGreyLevelOfSingleColours) {
    EXPECT_EQ(dad::palette_colour({0xF0, 0x80, 0x10}), 0xF81);
    EXPECT_EQ(dad::palette_colour({0xFF, 0x8C, 0x1A}), 0xF81);
    const std::vector<std::pair<uint16_t, uint16_t>> greys = {{0xF00, 0x111}, {0x0F0, 0x888}, {0x00F, 0x444},
                                                              {0xFFF, 0xFFF}, {0x000, 0x000}, {0x11F, 0x555}};
    for (auto [colour, grey] : greys) EXPECT_EQ(dad::grey_level(colour), grey) << std::hex << colour;
}

}  // namespace
