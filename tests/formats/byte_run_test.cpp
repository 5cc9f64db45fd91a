// The one ByteRun1 unpacker under each set of rules the readers choose:
// every control byte, runs past the row's end, the BODY's length counted or
// not, and the input ending at each kind of byte. Each case is also read
// through inputs that hold one byte or three in place at a time and with
// input enough after it for the unchecked runs, and through a copy that
// writes rubbish past each run: the row must come out the same.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/byte_run.h"
#include "support/case_names.h"

namespace {

using Bytes = std::vector<uint8_t>;
using byte_run::RowEnd;

constexpr byte_run::Rules whole_uncounted_kept{byte_run::RunPastRowEnd::taken_whole, byte_run::BodyLength::ignored,
                                               byte_run::CutLiteral::kept};
constexpr byte_run::Rules clipped_counted_ending{byte_run::RunPastRowEnd::clipped, byte_run::BodyLength::counted,
                                                 byte_run::CutLiteral::ends_row};

enum class RuleSet { whole_uncounted_kept, clipped_counted_ending };

// Holds at most `piece` bytes in place at a time, as a reader near the end
// of its buffer does.
struct PieceInput {
    const Bytes& bytes;
    size_t piece;
    size_t next = 0;

    size_t readable(size_t /*wanted*/) const { return std::min(piece, bytes.size() - next); }
    const uint8_t* data() const { return bytes.data() + next; }
    void take(size_t count) { next += count; }
};

// Lanes that write rubbish past each run.
struct SmearingCopy {
    static constexpr size_t overrun = 16;
    static void copy(uint8_t* to, const uint8_t* from, size_t count) {
        std::memcpy(to, from, count);
        std::memset(to + count, 0xEE, overrun);
    }
    static void fill(uint8_t* to, uint8_t value, size_t count) {
        std::memset(to, value, count);
        std::memset(to + count, 0xEE, overrun);
    }
};

struct Result {
    Bytes row;  // the row's length of it, or what was unpacked when longer
    RowEnd end;
    size_t taken;
    int32_t body_left;
    bool operator==(const Result&) const = default;
};

template <byte_run::Rules rules, class Copy>
Result unpack(const Bytes& packed, size_t row_bytes, int32_t body_left, size_t piece) {
    Bytes row(row_bytes + byte_run::room_past_row<Copy>(rules), 0x55);
    PieceInput input{packed, piece};
    const byte_run::Unpacked unpacked = byte_run::unpack_row<rules, Copy>(input, row, row_bytes, body_left);
    row.resize(std::max(row_bytes, unpacked.length));
    return {row, unpacked.end, input.next, body_left};
}

template <class Copy>
Result unpack_by(RuleSet rules, const Bytes& packed, size_t row_bytes, int32_t body_left, size_t piece) {
    return rules == RuleSet::whole_uncounted_kept
               ? unpack<whole_uncounted_kept, Copy>(packed, row_bytes, body_left, piece)
               : unpack<clipped_counted_ending, Copy>(packed, row_bytes, body_left, piece);
}

struct Case {
    std::string name;
    RuleSet rules;
    Bytes packed;
    size_t row_bytes;
    int32_t body_left;  // before the row
    Result expected;
    bool ended_by_input = false;  // more input after it would change the row
};
std::string case_name(const Case& c) { return c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << case_name(c); }

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
Bytes counting(size_t count, uint8_t first) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}
// Bytes a row holds that nothing unpacked into it: what the buffer held.
Bytes untouched(size_t count) { return Bytes(count, 0x55); }

constexpr RuleSet whole = RuleSet::whole_uncounted_kept;
constexpr RuleSet clipped = RuleSet::clipped_counted_ending;
constexpr int32_t plenty = 1000;

// clang-format off
const Case cases[] = {
    {"NoOperationTakesNoByteEitherWay", whole, {0x80, 0xFF, 0x00, 0x80, 0x01, 5, 6}, 4, 0,
     {{0, 0, 5, 6}, RowEnd::whole, 7, 0}},
    {"NoOperationIsCountedAsAByte", clipped, {0x80, 0xFF, 0x00, 0x80, 0x01, 5, 6}, 4, plenty,
     {{0, 0, 5, 6}, RowEnd::whole, 7, plenty - 7}},
    {"LongestRepeatAndLongestLiteral", whole, joined({{0x81, 0xAB, 0x7F}, counting(128, 0)}), 256, 0,
     {joined({Bytes(128, 0xAB), counting(128, 0)}), RowEnd::whole, 131, 0}},
    {"RepeatPastTheRowIsTakenWhole", whole, {0x01, 7, 8, 0xFB, 9, 0x00, 1}, 4, 0,
     {{7, 8, 9, 9, 9, 9, 9, 9}, RowEnd::whole, 5, 0}},
    {"LiteralPastTheRowIsTakenWhole", whole, {0x00, 7, 0x04, 1, 2, 3, 4, 5, 0x00, 1}, 4, 0,
     {{7, 1, 2, 3, 4, 5}, RowEnd::whole, 8, 0}},
    {"RepeatPastTheRowIsClipped", clipped, {0x01, 7, 8, 0xFB, 9, 0x00, 1}, 4, plenty,
     {{7, 8, 9, 9}, RowEnd::whole, 5, plenty - 5}},
    {"LiteralPastTheRowIsClippedAndItsExcessTaken", clipped, {0x00, 7, 0x04, 1, 2, 3, 4, 5, 0x00, 1}, 4, plenty,
     {{7, 1, 2, 3}, RowEnd::whole, 8, plenty - 8}},
    {"ControlByteUsingUpTheBodyEndsTheRow", clipped, {0xFF, 3, 0xFF, 4}, 4, 3,
     {joined({{3, 3}, untouched(2)}), RowEnd::body_used_up, 3, 0}},
    {"BodyLengthIsNotLookedAtWhenIgnored", whole, {0xFF, 3, 0xFF, 4}, 4, -5,
     {{3, 3, 4, 4}, RowEnd::whole, 4, -5}},
    {"InputEndsBeforeAControlByte", whole, {0xFF, 3}, 4, 0,
     {joined({{3, 3}, untouched(2)}), RowEnd::input_ended, 2, 0}},
    {"InputEndsBeforeARepeatedByte", clipped, {0xFF, 3, 0xFF}, 4, plenty,
     {joined({{3, 3}, untouched(2)}), RowEnd::input_ended, 3, plenty - 3}},
    {"CutLiteralKeptGoesOnToTheNextControlByte", whole, {0x00, 1, 0x03, 2, 3}, 4, 0,
     {{1, 2, 3, 0x55}, RowEnd::input_ended, 5, 0}},
    {"CutLiteralKeptThatFillsTheRowEndsItWhole", whole, {0x00, 1, 0x05, 2, 3, 4}, 4, 0,
     {{1, 2, 3, 4}, RowEnd::whole, 6, 0}, true},
    {"CutLiteralEndsTheRowEvenWhenItFillsIt", clipped, {0x00, 1, 0x05, 2, 3, 4}, 4, plenty,
     {{1, 2, 3, 4}, RowEnd::input_ended, 6, plenty - 3}},
    {"EmptyRowTakesNothing", clipped, {0x00, 1}, 0, plenty, {{}, RowEnd::whole, 0, plenty}},
};
// clang-format on

class ByteRunRow : public testing::TestWithParam<Case> {};

TEST_P(ByteRunRow, UnpacksAlikeThroughEachInputAndCopy) {
    const Case& c = GetParam();
    for (size_t piece : {size_t{1}, size_t{3}, c.packed.size()}) {
        EXPECT_EQ(unpack_by<byte_run::ExactCopy>(c.rules, c.packed, c.row_bytes, c.body_left, piece), c.expected)
            << "in pieces of " << piece;
    }
    // Input enough after the row for the runs read with no test for its end.
    if (c.expected.end == RowEnd::input_ended || c.ended_by_input) return;
    const Bytes followed = joined({c.packed, Bytes(300, 0x00)});
    EXPECT_EQ(unpack_by<byte_run::ExactCopy>(c.rules, followed, c.row_bytes, c.body_left, followed.size()), c.expected);
    // Lanes write past a run into what a later run fills, or past the row.
    if (c.expected.end != RowEnd::whole) return;
    Result smeared = unpack_by<SmearingCopy>(c.rules, followed, c.row_bytes, c.body_left, followed.size());
    EXPECT_EQ(smeared, c.expected) << "with a copy that writes past its runs";
}

INSTANTIATE_TEST_SUITE_P(Rules, ByteRunRow, testing::ValuesIn(cases), test_support::ByCaseName{});

}  // namespace
