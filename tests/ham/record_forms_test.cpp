// FORM RGB8 and RGBN made by hand: counts in a record, in the byte and the
// word after it, runs that go on into the next row, and forms refused.
#include <gtest/gtest.h>

#include "colour_cases.h"
#include "ham_fixtures.h"

namespace {

using ham_test::Bytes;

Bytes record_form(std::string_view type, int planes, int compression, const Bytes& records, int width = 3,
                  int height = 2) {
    return ham_test::iff({ham_test::bmhd(width, height, planes, compression), ham_test::chunk("BODY", records)}, type);
}

TEST(RecordForms, CountsInTheRecordTheByteAndTheWordAfterIt) {
    ham_test::expect_full_colours({
        {"RGB8, a run going on into the next row",
         record_form("RGB8", 25, 4, {0x10, 0x20, 0x30, 4, 0xAA, 0xBB, 0xCC, 0x82}),
         {0x102030, 0x102030, 0x102030, 0x102030, 0xAABBCC, 0xAABBCC}},
        {"RGB8, the count in the next byte, then in the word",
         record_form("RGB8", 25, 4, {1, 2, 3, 0, 2, 4, 5, 6, 0, 0, 0, 4}),
         {0x010203, 0x010203, 0x040506, 0x040506, 0x040506, 0x040506}},
        {"RGB8, a record of no pixels passed over",
         record_form("RGB8", 25, 4, {9, 9, 9, 0, 0, 0, 0, 7, 7, 7, 6}),
         {0x070707, 0x070707, 0x070707, 0x070707, 0x070707, 0x070707}},
        {"RGBN, 4 bits a component and the genlock bit",
         record_form("RGBN", 13, 4, {0xF8, 0x1B, 0x12, 0x30, 3}),
         {0xFF8811, 0xFF8811, 0xFF8811, 0x112233, 0x112233, 0x112233}},
        {"RGBN, a BODY that ends within a row: that row and the rest black",
         record_form("RGBN", 13, 4, {0xFF, 0xF0, 4}),
         {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0}},
    });
}

TEST(RecordForms, OnlyTheirOwnPlanesAndCompressionAreRead) {
    struct Case {
        Bytes file;
        const char* why;
    };
    const std::vector<Case> cases = {
        {record_form("RGB8", 24, 4, {1, 2, 3, 6}), "a FORM RGB8 of 24 planes, not 25: not a picture kind dad reads"},
        {record_form("RGBN", 13, 1, {1, 6}),
         "a FORM RGBN of compression 1, not its run-length records: not a picture kind dad reads"},
        // 65535 pixels a record at most: a 40000x40000 picture cannot be in 8 bytes.
        {record_form("RGB8", 25, 4, {1, 2, 3, 0, 0, 0xFF, 0xFF, 0}, 30000, 30000),
         "30000x30000 pixels, but its picture data holds at most 4 of its 30000 rows"},
    };
    for (const Case& c : cases) {
        const auto read = ham_test::read_or_refuse(c.file);
        EXPECT_FALSE(read.value);
        EXPECT_EQ(read.why, c.why);
    }
}

}  // namespace
