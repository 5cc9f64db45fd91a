/*
 * Checks how pictures of 12-bit values are packed: two pixels share three bytes, and a row of odd
 * width is padded to a whole pair so that the next row starts on a byte. The tests build a picture
 * from a flat list of values, compare the raw bytes or the values read back, and finally probe how
 * much memory creating a picture needs.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "ham/ham_picture.h"
#include "ham_fixtures.h"

namespace {

TEST(PixelStore, PacksTwoPixelsInThreeBytes) {
    dad::HamPicture picture = ham_test::picture_of(4, 1, {0xABC, 0xDEF, 0x123, 0x456});
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.begin(), picture.pixels.end()),
              (std::vector<uint8_t>{0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56}));
}

TEST(PixelStore, RowsComeBackAsStoredForEvenAndOddWidths) {
    for (int width : {1, 2, 319, 320, 639, 640}) {
        const int height = 3;
        std::vector<uint16_t> values(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>((i * 2654435761u) & 0xFFF);
        dad::HamPicture picture = ham_test::picture_of(width, height, values);
        // A width of 319 takes 160 pairs, so 480 bytes a row and 1,440 for the three rows.
        EXPECT_EQ(picture.pixels.size(), static_cast<size_t>((width + 1) / 2 * 3 * height)) << width;
        EXPECT_EQ(ham_test::colours_of(picture), values) << "width " << width;
    }
}

TEST(PixelStore, KeepsTheLow12BitsOfEachValue) {
    dad::HamPicture picture = ham_test::picture_of(2, 1, {0xFABC, 0x1FFF});
    EXPECT_EQ(ham_test::colours_of(picture), (std::vector<uint16_t>{0xABC, 0xFFF}));
}

TEST(PixelStore, StoringOneRowLeavesItsNeighboursAlone) {
    dad::HamPicture picture = ham_test::picture_of(3, 3, std::vector<uint16_t>(9, 0x777));
    std::vector<uint16_t> row = {0x001, 0x002, 0x003};
    dad::store_rows(picture, row, 1, 1);
    EXPECT_EQ(ham_test::colours_of(picture),
              (std::vector<uint16_t>{0x777, 0x777, 0x777, 0x001, 0x002, 0x003, 0x777, 0x777, 0x777}));
}

TEST(PixelStore, RefusedWhenTheBlockCannotBeHad) {
    platform::Memory small;
    // 160 pairs of three bytes over 200 rows come to 96,000 bytes, so a block one byte smaller has
    // to be refused.
    small.largest_block = 95999;
    EXPECT_FALSE(dad::create_picture(320, 200, small).has_value());
    small.largest_block = 96000;
    EXPECT_TRUE(dad::create_picture(320, 200, small).has_value());
}

}  // namespace
