// BODY unpacking into the plane buffers, over hand-made files: ByteRun1 runs,
// row overshoot, the mask plane, the 640x480 halves and damaged bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "ilbm/body_unpack.h"
#include "support/ilbm_builder.h"
#include "support/picture_run.h"

namespace {

using namespace test_support;
using Bytes = std::vector<uint8_t>;

Bytes repeated(size_t count, uint8_t value) { return Bytes(count, value); }
Bytes counting(size_t count, uint8_t first) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}
Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes picture(const BitmapHeader& header, const Bytes& body, std::vector<Bytes> before = {}) {
    before.insert(before.begin(), iff_chunk("BMHD", bmhd_data(header)));
    before.push_back(iff_chunk("BODY", body));
    return iff_form(before);
}

TEST(BodyUnpack, BytesPerRowAreWholeWords) {
    EXPECT_EQ(rastova::body_bytes_per_row(320), 40);
    EXPECT_EQ(rastova::body_bytes_per_row(322), 42);
    EXPECT_EQ(rastova::body_bytes_per_row(640), 80);
    EXPECT_EQ(rastova::body_bytes_per_row(720), 90);
    EXPECT_EQ(rastova::body_bytes_per_row(1), 2);
}

// Three rows of a 4-plane 320-wide picture, whose runs cover every kind of
// control byte and overshoot the row's end.
TEST(BodyUnpack, ByteRun1RunsAndOvershoot) {
    const Bytes literal1 = counting(38, 0x40), literal3 = counting(128, 0x80), literal9 = counting(37, 0x01);
    // clang-format off
    Bytes body = joined({
        // row 1
        {0x80, 0xFF, 0x00, 0x80, 0x25}, literal1,  // nothing, two zeros, nothing, 38 literals
        {0x81, 0xAB},                              // 128 copies: 88 bytes past the row
        {0x7F}, literal3,                          // 128 literals
        {0xD9, 0x11},                              // 40 copies
        // row 2
        {0xD9, 0x21}, {0xD9, 0x22}, {0xD9, 0x23}, {0xD9, 0x24},
        // row 3: plane 1 ends with a run 3 bytes past the row, the last row
        {0x24}, literal9, {0xFB, 0x77},
        {0xD9, 0x32}, {0xD9, 0x33}, {0xD9, 0x34},
    });
    // clang-format on
    PictureRun run(picture({.width = 320, .height = 3, .planes = 4, .compression = 1}, body));
    ASSERT_EQ(run.read(), StepResult{});
    const auto& planes = run.state.plane_buffers.planes;
    ASSERT_EQ(planes.size(), 8u);

    EXPECT_EQ(slice(planes[0], 0, 40), joined({{0, 0}, literal1}));
    EXPECT_EQ(slice(planes[0], 40, 40), repeated(40, 0x21));
    EXPECT_EQ(slice(planes[0], 80, 40), joined({literal9, repeated(3, 0x77)}));
    EXPECT_EQ(slice(planes[0], 120, 4), joined({repeated(3, 0x77), {0}}));  // the overshoot of the last row

    EXPECT_EQ(slice(planes[1], 0, 40), repeated(40, 0xAB));
    EXPECT_EQ(slice(planes[1], 40, 80), joined({repeated(40, 0x22), repeated(40, 0x32)}));
    EXPECT_EQ(slice(planes[1], 120, 9), joined({repeated(8, 0xAB), {0}}));  // row 1's run, never overwritten

    EXPECT_EQ(slice(planes[2], 0, 40), slice(literal3, 0, 40));
    EXPECT_EQ(slice(planes[2], 120, 8), slice(literal3, 120, 8));
    EXPECT_EQ(slice(planes[3], 0, 40), repeated(40, 0x11));
    EXPECT_EQ(slice(planes[3], 80, 40), repeated(40, 0x34));
    EXPECT_TRUE(planes[4].empty()) << "a plane the picture lacks";
}

// A large body of random runs (of every length, with no-operations, and
// crossing the rows' ends and the reader's 64 KB pieces) against the
// unpacking taken literally: runs appended to a row until it is long
// enough, the row stored whole from its start, cut at the buffer's end.
TEST(BodyUnpack, RandomRunsAsTheLiteralUnpacking) {
    constexpr int width = 320, height = 200, planes = 8, bytes_per_row = 40, buffer_size = 8000;
    std::mt19937 random(7);
    Bytes body;
    std::vector<Bytes> expected(planes, Bytes(buffer_size));
    for (int r = 0; r < height; ++r)
        for (int p = 0; p < planes; ++p) {
            Bytes row;
            while (std::ssize(row) < bytes_per_row) {
                const auto control = static_cast<uint8_t>(random() % 3 == 0 ? 0x80 + random() % 128 : random() % 128);
                body.push_back(control);
                if (control < 0x80) {
                    for (int i = 0; i <= control; ++i) {
                        body.push_back(static_cast<uint8_t>(random()));
                        row.push_back(body.back());
                    }
                } else if (control > 0x80) {
                    body.push_back(static_cast<uint8_t>(random()));
                    row.insert(row.end(), 257 - control, body.back());
                }
            }
            const size_t start = static_cast<size_t>(r) * bytes_per_row;
            std::copy_n(row.begin(), std::min(row.size(), buffer_size - start), expected[p].begin() + start);
        }
    ASSERT_GT(body.size(), 0x10000u);
    PictureRun run(picture({.width = width, .height = height, .planes = planes, .compression = 1}, body));
    ASSERT_EQ(run.read(), StepResult{});
    for (int p = 0; p < planes; ++p) EXPECT_EQ(run.state.plane_buffers.planes[p], expected[p]) << "plane " << p + 1;
}

// A 5-plane picture with a mask plane reads six plane rows per row and keeps five.
TEST(BodyUnpack, MaskPlaneIsDropped) {
    std::vector<std::vector<Bytes>> rows;
    for (int r = 0; r < 2; ++r) {
        rows.emplace_back();
        for (int p = 0; p < 5; ++p) rows.back().push_back(repeated(40, static_cast<uint8_t>(0x10 * (p + 1) + r)));
        rows.back().push_back(repeated(40, 0xFF));  // the mask
    }
    PictureRun run(picture({.width = 320, .height = 2, .planes = 5, .masking = 1}, plain_body(rows)));
    ASSERT_EQ(run.read(), StepResult{});
    const auto& planes = run.state.plane_buffers.planes;
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(slice(planes[p], 0, 40), repeated(40, static_cast<uint8_t>(0x10 * (p + 1)))) << p;
        EXPECT_EQ(slice(planes[p], 40, 40), repeated(40, static_cast<uint8_t>(0x10 * (p + 1) + 1))) << p;
    }
    EXPECT_TRUE(planes[5].empty()) << "the mask is kept in no plane";
    EXPECT_NE(run.transcript().find("File has a MASKing plane\n"), std::string::npos);
}

// Masking 2 is a brush: no plane is added to the rows.
TEST(BodyUnpack, BrushHasNoMaskPlane) {
    std::vector<std::vector<Bytes>> rows(2);
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < 4; ++p) rows[r].push_back(repeated(40, static_cast<uint8_t>(4 * r + p + 1)));
    PictureRun run(picture({.width = 320, .height = 2, .planes = 4, .masking = 2}, plain_body(rows)));
    ASSERT_EQ(run.read(), StepResult{});
    EXPECT_EQ(slice(run.state.plane_buffers.planes[3], 40, 40), repeated(40, 8));
    EXPECT_NE(run.transcript().find("GRABed brush type file\n"), std::string::npos);
}

TEST(BodyUnpack, SixHundredFortyByFourEightyInHalves) {
    std::vector<std::vector<Bytes>> rows;
    for (int r = 1; r <= 480; ++r) rows.push_back({repeated(80, static_cast<uint8_t>(r))});
    PictureRun run(picture({.width = 640, .height = 480, .planes = 1}, plain_body(rows)));
    ASSERT_EQ(run.read(), StepResult{});
    const auto& buffers = run.state.plane_buffers;
    ASSERT_EQ(buffers.planes.size(), 4u);
    ASSERT_EQ(buffers.lower_halves.size(), 4u);
    EXPECT_EQ(buffers.planes[0].size(), 19200u);
    EXPECT_EQ(slice(buffers.planes[0], 0, 80), repeated(80, 1));
    EXPECT_EQ(slice(buffers.planes[0], 19120, 80), repeated(80, 240));
    EXPECT_EQ(slice(buffers.lower_halves[0], 0, 80), repeated(80, 241));
    EXPECT_EQ(slice(buffers.lower_halves[0], 19120, 80), repeated(80, static_cast<uint8_t>(480)));
    for (int p = 1; p < 4; ++p) {
        EXPECT_TRUE(buffers.planes[p].empty()) << p;
        EXPECT_TRUE(buffers.lower_halves[p].empty()) << p;
    }
}

// Planes that the picture lacks stay empty; planes above 4 are not stored.
TEST(BodyUnpack, SixHundredFortyByThreeFiftyKeepsFourPlanes) {
    for (uint8_t planes : {uint8_t{1}, uint8_t{6}}) {
        std::vector<std::vector<Bytes>> rows(350);
        for (auto& row : rows)
            for (int p = 0; p < planes; ++p) row.push_back(repeated(80, static_cast<uint8_t>(0xA0 + p)));
        PictureRun run(picture({.width = 640, .height = 350, .planes = planes}, plain_body(rows)));
        ASSERT_EQ(run.read(), StepResult{});
        const auto& buffers = run.state.plane_buffers.planes;
        ASSERT_EQ(buffers.size(), 4u);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(buffers[p], p < planes ? repeated(28000, static_cast<uint8_t>(0xA0 + p)) : Bytes{})
                << int(planes) << p;
    }
}

TEST(BodyUnpack, RowBeyondTheBufferIsRunError5) {
    std::vector<std::vector<Bytes>> rows;
    for (int r = 1; r <= 256; ++r) rows.push_back(std::vector<Bytes>(4, repeated(40, static_cast<uint8_t>(r))));
    PictureRun run(picture({.width = 320, .height = 256, .planes = 4}, plain_body(rows)));
    EXPECT_EQ(run.read(), (StepResult{StepEnd::run_error, 5}));
    EXPECT_EQ(slice(run.state.plane_buffers.planes[3], 7960, 40), repeated(40, 200));
}

TEST(BodyUnpack, MoreThanEightPlanesIsRunError9) {
    PictureRun run(picture({.width = 320, .height = 1, .planes = 9}, repeated(9 * 40, 1)));
    EXPECT_EQ(run.read(), (StepResult{StepEnd::run_error, 9}));
}

TEST(BodyUnpack, PackedBodyCutShortIsRunError5) {
    // A repeat run without its byte, then a row without its next control byte.
    for (const Bytes& body : {Bytes{0xD9}, Bytes{0xD9, 0x01, 0xD9}, Bytes{0x27, 1, 2, 3}}) {
        PictureRun run(picture({.width = 320, .height = 1, .planes = 4, .compression = 1}, body));
        EXPECT_EQ(run.read(), (StepResult{StepEnd::run_error, 5})) << body.size();
    }
}

// A plain body cut short is stored as far as it goes.
TEST(BodyUnpack, PlainBodyCutShortLeavesTheRestZero) {
    PictureRun run(picture({.width = 320, .height = 200, .planes = 4}, repeated(40 * 4 + 10, 0x5A)));
    ASSERT_EQ(run.read(), StepResult{});
    const auto& planes = run.state.plane_buffers.planes;
    EXPECT_EQ(slice(planes[0], 0, 51), joined({repeated(50, 0x5A), {0}}));
    EXPECT_EQ(slice(planes[3], 0, 40), repeated(40, 0x5A));
    EXPECT_EQ(planes[1][40], 0);
}

TEST(BodyUnpack, AmigaPictureOfFewPlanesIsUnpacked) {
    std::vector<std::vector<Bytes>> rows(1);
    for (int p = 0; p < 5; ++p) rows[0].push_back(repeated(40, static_cast<uint8_t>(p + 1)));
    PictureRun run(
        picture({.width = 320, .height = 1, .planes = 5}, plain_body(rows), {iff_chunk("CAMG", {0, 0, 0, 0})}));
    ASSERT_EQ(run.read(), StepResult{});
    EXPECT_EQ(slice(run.state.plane_buffers.planes[4], 0, 40), repeated(40, 5));
    EXPECT_NE(run.transcript().find("Display  -  Default VGA\nNon-Standard Amiga File\n"), std::string::npos);
}

// A DAD picture goes to the converter and is never unpacked here.
TEST(BodyUnpack, DadPictureIsNotUnpacked) {
    PictureRun run(picture({.width = 320, .height = 1, .planes = 6}, repeated(6 * 40, 0xEE),
                           {iff_chunk("CAMG", {0, 0, 0x08, 0})}));
    EXPECT_NE(run.read(), StepResult{});
    EXPECT_EQ(run.transcript().find("Non-Standard Amiga File"), std::string::npos);
    for (size_t p = 0; p < run.state.plane_buffers.planes.size(); ++p)
        EXPECT_EQ(run.state.plane_buffers.planes[p], p < 6 ? repeated(8000, 0) : Bytes{}) << p;
}

// With ND an odd-sized picture is read through and stored nowhere.
TEST(BodyUnpack, OddSizeWithNoDisplayIsReadAndDropped) {
    PictureRun run(picture({.width = 352, .height = 2, .planes = 4, .compression = 1}, joined({{0xD3, 0x01},
                                                                                               {0xD3, 0x02},
                                                                                               {0xD3, 0x03},
                                                                                               {0xD3, 0x04},
                                                                                               {0xD3, 0x01},
                                                                                               {0xD3, 0x02},
                                                                                               {0xD3, 0x03},
                                                                                               {0xD3, 0x04}})),
                   "ND");
    EXPECT_EQ(run.read(), StepResult{});
    EXPECT_EQ(run.state.screen_mode, 0);
    EXPECT_EQ(run.display().end, StepEnd::closing_sequence);
}

TEST(BodyUnpack, BuffersThatCannotBeHadAreRunError7) {
    PictureRun run(picture({.width = 640, .height = 480, .planes = 4}, {}));
    run.machine().memory.largest_block = 19199;
    EXPECT_EQ(run.read(), (StepResult{StepEnd::run_error, 7}));
    EXPECT_EQ(run.transcript(), "");  // nothing printed before the buffers
}

}  // namespace
