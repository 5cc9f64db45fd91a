// Operations J and l on a small frame: every byte they name inside the
// frame is written, and nothing outside it, whatever the offsets say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ham/anim_deltas.h"
#include "ham/graham_delta.h"
#include "support/case_names.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 32 pixels wide: 4 bytes a plane row, in the middle of a 40-byte screen
// row for operation J (18 bytes to its left).
constexpr int frame_width = 32;
constexpr int frame_height = 3;
constexpr int frame_planes = 2;
constexpr int j_margin = 18;

struct Written {
    int plane, row, byte;
    uint8_t value;
};

struct DeltaCase {
    std::string what;
    char operation;
    Bytes delta;
    std::vector<Written> written;
};
std::string case_name(const DeltaCase& c) { return c.what; }
void PrintTo(const DeltaCase& c, std::ostream* os) { *os << c.what; }

uint8_t hi(int v) { return static_cast<uint8_t>(v >> 8); }
uint8_t lo(int v) { return static_cast<uint8_t>(v); }

// A DLTA of operation l with plane 0's words and list.
Bytes l_delta(const Bytes& values, const Bytes& list) {
    Bytes data(64, 0);
    data[3] = 32;  // words start at word 32, byte 64
    data[32 + 3] = static_cast<uint8_t>(32 + values.size() / 2);
    data.resize(64 + values.size() + list.size());
    std::copy(values.begin(), values.end(), data.begin() + 64);
    std::copy(list.begin(), list.end(), data.begin() + 64 + static_cast<long>(values.size()));
    return data;
}

class NamedBytes : public testing::TestWithParam<DeltaCase> {};

TEST_P(NamedBytes, WrittenInsideTheFrameAndNothingElse) {
    const DeltaCase& c = GetParam();
    dad::PlanarFrame frame;
    frame.width = frame_width;
    frame.height = frame_height;
    frame.planes = frame_planes;
    frame.row_bytes = 4;
    frame.bytes.assign(frame.row_bytes * frame_height * frame_planes, 0xEE);
    Bytes expected = frame.bytes;
    for (const Written& w : c.written)
        expected[(static_cast<size_t>(w.plane) * frame_height + static_cast<size_t>(w.row)) * frame.row_bytes +
                 static_cast<size_t>(w.byte)] = w.value;
    if (c.operation == 'J')
        dad::apply_graham_delta(c.delta, frame);
    else
        dad::apply_long_vertical_delta(c.delta, frame);
    EXPECT_EQ(frame.bytes, expected);
}

const int column_offset = 40 + j_margin + 3;  // row 1, byte 3
const int left_offset = j_margin - 1;         // row 0, one byte left of the frame

INSTANTIATE_TEST_SUITE_P(
    Clipping, NamedBytes,
    testing::Values(
        // A column of three rows from row 1: its last row lies below the frame.
        DeltaCase{"j_column_into_the_bottom",
                  'J',
                  {0, 1, 0, 0, 0, 3, 0, 1, hi(column_offset), lo(column_offset), 1, 2, 3, 4, 5, 6, 0, 0},
                  {{0, 1, 3, 1}, {1, 1, 3, 2}, {0, 2, 3, 3}, {1, 2, 3, 4}}},
        // Exclusive-or: 0xEE ^ 0x0F.
        DeltaCase{"j_column_exclusive_or",
                  'J',
                  {0, 1, 0, 1, 0, 1, 0, 1, hi(column_offset), lo(column_offset), 0x0F, 0xF0, 0, 0},
                  {{0, 1, 3, 0xE1}, {1, 1, 3, 0x1E}}},
        // A rectangle of one row, three bytes from one left of the frame.
        DeltaCase{"j_rectangle_from_left_of_the_frame",
                  'J',
                  {0, 2, 0, 0, 0, 1, 0, 3, 0, 1, hi(left_offset), lo(left_offset), 1, 2, 3, 4, 5, 6, 0, 0},
                  {{0, 0, 0, 2}, {0, 0, 1, 3}, {1, 0, 0, 5}, {1, 0, 1, 6}}},
        // A block cut short writes what it holds and ends the delta.
        DeltaCase{"j_data_ending_midway",
                  'J',
                  {0, 1, 0, 0, 0, 2, 0, 2, hi(column_offset), lo(column_offset), 1, 2, 3},
                  {{0, 1, 3, 1}, {1, 1, 3, 2}, {0, 2, 3, 3}}},
        // Three words from row 2 (word 5): two lie below and are passed
        // over; the run after them still finds its word.
        DeltaCase{
            "l_words_into_the_bottom_then_a_run",
            'l',
            l_delta({0xA1, 0xA2, 0xB1, 0xB2, 0xC1, 0xC2, 0xD1, 0xD2}, {0, 5, 0, 3, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF}),
            {{0, 2, 2, 0xA1}, {0, 2, 3, 0xA2}, {0, 0, 0, 0xD1}, {0, 0, 1, 0xD2}, {0, 1, 0, 0xD1}, {0, 1, 1, 0xD2}}},
        // An offset wholly below the frame changes nothing.
        DeltaCase{"l_an_offset_below_the_frame", 'l', l_delta({0xA1, 0xA2}, {0x40, 0, 0xFF, 0xFF, 0xFF, 0xFF}), {}}),
    test_support::ByCaseName{});

}  // namespace
