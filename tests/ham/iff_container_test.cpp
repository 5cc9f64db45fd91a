// Files that hold their pictures in a CAT or LIST: the first converted, with
// the PROP defaults of its LIST, the rest counted; containers that are not
// sound refused with their reason.
#include <gtest/gtest.h>

#include "ham_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using ham_test::Bytes;
using ham_test::group;

const std::vector<dad::PaletteEntry> map = {{0xF0, 0, 0}, {0, 0xF0, 0}, {0, 0, 0xF0}, {0xF0, 0xF0, 0xF0}};
const std::vector<uint8_t> first_values = {0, 1, 2, 3, 3, 2, 1, 0};
const std::vector<uint8_t> second_values = {3, 3, 3, 3, 3, 3, 3, 3};

Bytes body_of(const std::vector<uint8_t>& values) {
    return ham_test::chunk("BODY", ham_test::plain_rows(values, 4, 2, 2));
}
Bytes picture_of(const std::vector<uint8_t>& values) {
    return ham_test::iff({ham_test::bmhd(4, 2, 2, 0), ham_test::cmap(map), body_of(values)});
}
Bytes sound() { return group("FORM", "8SVX", {ham_test::chunk("VHDR", Bytes(20, 0))}); }

const std::vector<uint16_t> first_colours = {0xF00, 0x0F0, 0x00F, 0xFFF, 0xFFF, 0x00F, 0x0F0, 0xF00};

TEST(IffContainers, TheFirstPictureIsConvertedAndTheOthersCounted) {
    const Bytes defaults = group("PROP", "ILBM", {ham_test::bmhd(4, 2, 2, 0), ham_test::cmap(map)});
    struct Case {
        const char* what;
        Bytes file;
        int passed_over;
    };
    const std::vector<Case> cases = {
        {"a CAT of two pictures", group("CAT ", "ILBM", {picture_of(first_values), picture_of(second_values)}), 1},
        {"a CAT of one picture after a sound", group("CAT ", "    ", {sound(), picture_of(first_values)}), 0},
        {"a LIST whose PROP gives the size and colours",
         group("LIST", "ILBM",
               {defaults, ham_test::iff({body_of(first_values)}), ham_test::iff({body_of(second_values)})}),
         1},
        {"a FORM's own colours over its PROP's",
         group("LIST", "ILBM",
               {group("PROP", "ILBM", {ham_test::bmhd(4, 2, 2, 0), ham_test::cmap({{1, 1, 1}})}),
                ham_test::iff({ham_test::cmap(map), body_of(first_values)})}),
         0},
        {"pictures in a LIST inside a CAT",
         group("CAT ", "ILBM",
               {group("LIST", "ILBM", {defaults, ham_test::iff({body_of(first_values)})}), picture_of(second_values),
                group("LIST", "ILBM", {picture_of(second_values), sound()})}),
         2},
        {"a PROP that holds for its own LIST alone",
         group(
             "CAT ", "ILBM",
             {group("LIST", "ILBM", {group("PROP", "ILBM", {ham_test::cmap({{1, 1, 1}})})}), picture_of(first_values)}),
         0},
    };
    for (const Case& c : cases) {
        const auto read = ham_test::read_or_refuse(c.file);
        ASSERT_TRUE(read.value) << c.what << ": " << read.why;
        EXPECT_EQ(ham_test::colours_of(*read.value), first_colours) << c.what;
        EXPECT_EQ(read.value->pictures_passed_over, c.passed_over) << c.what;
    }
}

TEST(IffContainers, ContainersThatAreNotSoundAreRefused) {
    Bytes overrun = group("CAT ", "ILBM", {picture_of(first_values)});
    overrun[7] -= 4;  // the CAT ends before its FORM does
    Bytes nested = picture_of(first_values);
    for (int i = 0; i < 40; ++i) nested = group("LIST", "ILBM", {nested});
    const Bytes refused_first =
        group("CAT ", "ILBM", {ham_test::iff({body_of(first_values)}), picture_of(first_values)});
    // A FORM whose last bytes begin a BODY header that the bytes after it end:
    // a chunk lies inside its form, or is not there.
    const Bytes body = body_of(first_values);
    const Bytes header_across =
        group("CAT ", "ILBM",
              {group("FORM", "ILBM",
                     {ham_test::bmhd(4, 2, 2, 0), ham_test::cmap(map), Bytes(body.begin(), body.begin() + 4)}),
               Bytes(body.begin() + 4, body.end())});
    struct Case {
        const char* what;
        Bytes file;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a FORM past its CAT", overrun, "a FORM that runs past the container holding it"},
        {"LISTs 40 deep", nested, "containers nested more than 32 deep: not a picture archive"},
        {"a PROP on its own", group("PROP", "ILBM", {ham_test::bmhd(4, 2, 2, 0)}), "an IFF PROP that holds no picture"},
        {"a CAT of sounds", group("CAT ", "8SVX", {sound(), sound()}), "an IFF CAT that holds no picture"},
        {"a first picture without its size", refused_first, "picture data before its bitmap header: no picture size"},
        {"a chunk header across its FORM's end", header_across, "no picture data (no BODY chunk)"},
    };
    for (const Case& c : cases) {
        const auto read = ham_test::read_or_refuse(c.file);
        EXPECT_FALSE(read.value) << c.what;
        EXPECT_EQ(read.why, c.why) << c.what;
    }
}

// Past the first picture, a part that runs over only ends the count.
TEST(IffContainers, ABrokenPartAfterTheFirstPictureEndsTheCount) {
    Bytes broken = picture_of(second_values);
    broken[7] += 100;
    const auto read = ham_test::read_or_refuse(group("CAT ", "ILBM", {picture_of(first_values), broken}));
    ASSERT_TRUE(read.value) << read.why;
    EXPECT_EQ(ham_test::colours_of(*read.value), first_colours);
    EXPECT_EQ(read.value->pictures_passed_over, 0);
}

TEST(IffContainers, TheConverterSaysHowManyPicturesItPassedOver) {
    test_support::TempDir folder;
    test_support::write_file(
        folder / "TWO.IFF",
        group("CAT ", "ILBM", {picture_of(first_values), picture_of(second_values), picture_of(second_values)}));
    const auto run = test_support::run_program(DAD_BIN, {"TWO.IFF"}, folder.path);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "dad: TWO.IFF: the first of its pictures converted; 2 further pictures passed over\n");
    EXPECT_EQ(ham_test::gif_colour(folder / "TWO.GIF"), 0xF00);
}

}  // namespace
