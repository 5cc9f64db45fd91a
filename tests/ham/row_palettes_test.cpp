// Palettes that change from row to row: what a known picture decodes to,
// and the chunks that cannot be applied, each refused with its reason.
#include <gtest/gtest.h>

#include "ham/row_palettes.h"
#include "ham_fixtures.h"
#include "row_palette_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using ham_test::Bytes;

// Four rows of four pixels of the values 0, 1, 2, 3, entry i of the map grey i.
Bytes four_by_four(const Bytes& row_palette_chunk) {
    const std::vector<uint8_t> values = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    return ham_test::iff(
        {ham_test::bmhd(4, 4, 2, 0),
         ham_test::cmap({{0x00, 0x00, 0x00}, {0x11, 0x11, 0x11}, {0x22, 0x22, 0x22}, {0x33, 0x33, 0x33}}),
         row_palette_chunk, ham_test::chunk("BODY", ham_test::plain_rows(values, 4, 4, 2))});
}

std::vector<uint16_t> rows_of(std::initializer_list<std::array<uint16_t, 4>> rows) {
    std::vector<uint16_t> colours;
    for (const auto& row : rows) colours.insert(colours.end(), row.begin(), row.end());
    return colours;
}

TEST(RowPalettes, ChangesHoldUntilTheNextAndThoseAboveThePictureHoldFromItsFirstRow) {
    // Line -2 changes entry 1; line 0 entry 2; line 2 entry 1 again; line 9
    // is below the picture.
    const Bytes file = four_by_four(
        ham_test::pchg_chunk({{0, 1, 0xF00}, {2, 2, 0x0F0}, {4, 1, 0x00F}, {11, 3, 0xFFF}}, {false, false, -2, 12}));
    const auto picture = ham_test::read_picture(file);
    ASSERT_TRUE(picture) << ham_test::read_or_refuse(file).why;
    EXPECT_EQ(ham_test::colours_of(*picture), rows_of({{0x000, 0xF00, 0x0F0, 0x333},
                                                       {0x000, 0xF00, 0x0F0, 0x333},
                                                       {0x000, 0x00F, 0x0F0, 0x333},
                                                       {0x000, 0x00F, 0x0F0, 0x333}}));
}

TEST(RowPalettes, BigChangesKeepEightBitsAndSkipEntriesPastThePalette) {
    const Bytes file = four_by_four(
        ham_test::pchg_chunk({{1, 2, 0x123456}, {1, 300, 0xFFFFFF}, {3, 3, 0xABCDEF}}, {true, true, 0, 4}));
    const auto picture = ham_test::read_picture(file);
    ASSERT_TRUE(picture) << ham_test::read_or_refuse(file).why;
    ASSERT_TRUE(picture->full_colour_body);
    const std::vector<dad::FullColour> expected = {0x000000, 0x111111, 0x222222, 0x333333, 0x000000, 0x111111,
                                                   0x123456, 0x333333, 0x000000, 0x111111, 0x123456, 0x333333,
                                                   0x000000, 0x111111, 0x123456, 0xABCDEF};
    EXPECT_EQ(ham_test::full_colours_of(*picture), expected);
}

TEST(RowPalettes, ShamRowsPastItsTablesKeepTheLastTable) {
    const Bytes file = four_by_four(ham_test::sham_chunk({{0x100, 0x200}, {0x300, 0x400}}));
    const auto picture = ham_test::read_picture(file);
    ASSERT_TRUE(picture) << ham_test::read_or_refuse(file).why;
    EXPECT_EQ(ham_test::colours_of(*picture), rows_of({{0x100, 0x200, 0x000, 0x000},
                                                       {0x300, 0x400, 0x000, 0x000},
                                                       {0x300, 0x400, 0x000, 0x000},
                                                       {0x300, 0x400, 0x000, 0x000}}));
}

Bytes with_word(Bytes chunk, size_t at, unsigned word) {
    chunk.at(8 + at) = static_cast<uint8_t>(word >> 8);
    chunk.at(8 + at + 1) = static_cast<uint8_t>(word);
    return chunk;
}
Bytes cut(Bytes chunk, size_t data_bytes) {
    chunk.resize(8 + data_bytes + data_bytes % 2);
    chunk[4] = 0;
    chunk[5] = 0;
    chunk[6] = static_cast<uint8_t>(data_bytes >> 8);
    chunk[7] = static_cast<uint8_t>(data_bytes);
    return chunk;
}

TEST(RowPalettes, ChunksThatCannotBeAppliedAreRefusedByName) {
    const std::vector<ham_test::LineChange> changes = {{0, 1, 0xF00}, {1, 2, 0x0F0}, {3, 3, 0x00F}};
    const Bytes plain = ham_test::pchg_chunk(changes, {false, false, 0, 4});
    const Bytes packed = ham_test::pchg_chunk(changes, {false, true, 0, 4});
    const size_t tree_offset = 20 + 8;
    const size_t tree_bytes = size_t{packed.at(8 + 20 + 2)} << 8 | packed.at(8 + 20 + 3);
    struct Case {
        const char* what;
        Bytes chunk;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"an unknown compression", with_word(plain, 0, 2), "PCHG chunk: compression 2 is not one dad reads"},
        {"changes of no known size", with_word(plain, 2, 4),
         "PCHG chunk: changes neither of 12-bit nor of 32-bit colours"},
        {"a header cut short", cut(plain, 12), "PCHG chunk: shorter than its header"},
        {"line changes cut short", cut(plain, plain.size() - 8 - 3), "PCHG chunk: its line changes run past its data"},
        {"a line mask past the data", with_word(plain, 6, 4000), "PCHG chunk: its line changes run past its data"},
        {"a Huffman tree past the chunk", with_word(packed, 20, 0x7FFF),
         "PCHG chunk: its Huffman tree runs past the chunk"},
        {"a tree word pointing before the tree", with_word(packed, tree_offset + 2 * 8 - 2, 0x8000),
         "PCHG chunk: its Huffman codes point past their tree or their data"},
        {"codes that end before their data", cut(packed, tree_offset + tree_bytes + 1),
         "PCHG chunk: its Huffman codes point past their tree or their data"},
        {"more data than its codes can hold", with_word(packed, 24, 0x7FFF),
         "PCHG chunk: its Huffman codes point past their tree or their data"},
        {"a SHAM without its version", cut(ham_test::sham_chunk({}), 1), "SHAM chunk: shorter than its header"},
        {"a SHAM of no table", ham_test::sham_chunk({}), "SHAM chunk: no colour table"},
        {"an empty SHAM", ham_test::chunk("SHAM", {}), "SHAM chunk: shorter than its header"},
    };
    for (const Case& c : cases) {
        const auto read = ham_test::read_or_refuse(four_by_four(c.chunk));
        EXPECT_FALSE(read.value) << c.what;
        EXPECT_EQ(read.why, c.why) << c.what;
    }
}

// Each value's code, and the tree they are walked in, as the chunk holds them.
TEST(RowPalettes, HuffmanCodedChangesDecodeAsThePlainOnes) {
    std::vector<ham_test::LineChange> changes;
    for (int line = 0; line < 4; ++line)
        for (unsigned entry = 0; entry < 4; ++entry) changes.push_back({line, entry, (line * 0x321u + entry) & 0xFFF});
    for (bool big : {false, true}) {
        const auto plain = ham_test::read_picture(four_by_four(ham_test::pchg_chunk(changes, {big, false, 0, 4})));
        const auto packed = ham_test::read_picture(four_by_four(ham_test::pchg_chunk(changes, {big, true, 0, 4})));
        ASSERT_TRUE(plain && packed);
        EXPECT_EQ(ham_test::twelve_bit_colours_of(*plain), ham_test::twelve_bit_colours_of(*packed)) << big;
    }
}

// A picture refused for its line changes leaves the GIF there as it was.
TEST(RowPalettes, ARefusedPictureLeavesAnOlderGifAsItWas) {
    test_support::TempDir folder;
    const Bytes chunk = ham_test::pchg_chunk({{0, 1, 0xF00}}, {false, false, 0, 4});
    Bytes unknown = chunk;
    unknown.at(9) = 7;  // compression 7
    test_support::write_file(folder / "PIC.IFF", four_by_four(unknown));
    const Bytes older = {'o', 'l', 'd'};
    test_support::write_file(folder / "PIC.GIF", older);
    const auto run = test_support::run_program(DAD_BIN, {"PIC.IFF"}, folder.path);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "dad: PIC.IFF: PCHG chunk: compression 7 is not one dad reads\n");
    EXPECT_EQ(test_support::read_file(folder / "PIC.GIF"), older);
}

}  // namespace
