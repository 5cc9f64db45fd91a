// FORM ACBM: the planes of an ABIT chunk whole, one after another, read as
// the ILBM of the same pixel values reads.
#include <gtest/gtest.h>

#include <random>

#include "ham_fixtures.h"

namespace {

using ham_test::Bytes;

// Plane p of every row, then plane p + 1, from rows as a plain BODY holds them.
Bytes whole_planes(const Bytes& body, int width, int height, int planes) {
    const size_t row_bytes = 2 * ((static_cast<size_t>(width) + 15) / 16);
    Bytes planes_bytes;
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y) {
            const auto row = body.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(y) * planes + p) * row_bytes);
            planes_bytes.insert(planes_bytes.end(), row, row + static_cast<ptrdiff_t>(row_bytes));
        }
    return planes_bytes;
}

struct Picture {
    const char* what;
    int width, height, planes;
    uint32_t mode;
};

TEST(Acbm, WholePlanesDecodeAsTheIlbmOfTheSameValues) {
    const std::vector<Picture> pictures = {
        {"5 planes, an odd width", 37, 5, 5, 0}, {"HAM6", 64, 9, 6, 0x800}, {"24 planes", 17, 4, 24, 0}};
    for (const Picture& p : pictures) {
        std::mt19937 random(static_cast<unsigned>(p.planes));
        std::vector<uint32_t> values(static_cast<size_t>(p.width * p.height));
        for (auto& v : values) v = static_cast<uint32_t>(random() & ((1ull << p.planes) - 1));
        std::vector<dad::PaletteEntry> map(32);
        for (auto& e : map) e = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), 0x40};
        const Bytes body = ham_test::planar_rows(values, p.width, p.height, p.planes);
        const std::vector<Bytes> head = {ham_test::bmhd(p.width, p.height, p.planes, 0), ham_test::camg(p.mode),
                                         ham_test::cmap(map)};
        std::vector<Bytes> ilbm = head;
        ilbm.push_back(ham_test::chunk("BODY", body));
        std::vector<Bytes> acbm = head;
        acbm.push_back(ham_test::chunk("ABIT", whole_planes(body, p.width, p.height, p.planes)));
        const auto expected = ham_test::read_picture(ham_test::iff(ilbm));
        const auto read = ham_test::read_or_refuse(ham_test::iff(acbm, "ACBM"));
        ASSERT_TRUE(expected && read.value) << p.what << ": " << read.why;
        EXPECT_EQ(ham_test::twelve_bit_colours_of(*read.value), ham_test::twelve_bit_colours_of(*expected)) << p.what;
        if (expected->full_colour_body) {
            EXPECT_EQ(ham_test::full_colours_of(*read.value), ham_test::full_colours_of(*expected)) << p.what;
        }
    }
}

TEST(Acbm, PlanesCutShortAndNoAbitAreRefused) {
    const std::vector<uint8_t> values(16 * 3, 1);
    const Bytes planes = whole_planes(ham_test::plain_rows(values, 16, 3, 2), 16, 3, 2);
    const Bytes cut(planes.begin(), planes.end() - 2);
    struct Case {
        Bytes file;
        const char* why;
    };
    const std::vector<Case> cases = {
        {ham_test::iff({ham_test::bmhd(16, 3, 2, 0), ham_test::chunk("ABIT", cut)}, "ACBM"),
         "16x3 pixels, but its picture data holds 2 of its 3 rows"},
        {ham_test::iff({ham_test::bmhd(16, 3, 2, 0), ham_test::chunk("BODY", planes)}, "ACBM"),
         "no picture data (no ABIT chunk)"},
    };
    for (const Case& c : cases) {
        const auto read = ham_test::read_or_refuse(c.file);
        EXPECT_FALSE(read.value);
        EXPECT_EQ(read.why, c.why);
    }
}

}  // namespace
