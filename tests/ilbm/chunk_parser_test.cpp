// The chunk walk over hand-made files: what it records, what it refuses, and
// how damaged files end.
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/ilbm_builder.h"
#include "support/picture_run.h"

namespace {

using namespace test_support;

std::vector<uint8_t> bmhd(const BitmapHeader& header) { return iff_chunk("BMHD", bmhd_data(header)); }

std::vector<uint8_t> colour_map(int colours) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 3 * colours; ++i) data.push_back(static_cast<uint8_t>(i * 7 + 1));
    return data;
}

// A 320x200 picture of 4 planes, plain, all zero.
std::vector<uint8_t> zero_body(const BitmapHeader& header = {}) {
    return iff_chunk("BODY", std::vector<uint8_t>(size_t{40} * header.planes * header.height, 0));
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> file;
    StepResult result;
    std::string transcript;
};

std::string case_name(const RefusalCase& c) { return c.name; }
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << case_name(c); }

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, EndAsTheFileDeserves) {
    PictureRun run(GetParam().file);
    StepResult result = run.read();
    EXPECT_EQ(step_end_name(result.end), std::string(step_end_name(GetParam().result.end)));
    EXPECT_EQ(result.error, GetParam().result.error);
    EXPECT_EQ(run.transcript(), GetParam().transcript);
}

std::vector<uint8_t> cut(std::vector<uint8_t> file, size_t length) {
    file.resize(length);
    return file;
}

const std::vector<uint8_t> good_header = bmhd({});
// FORM header (12) + BMHD header (8): a BMHD byte is missing after 20 + 19.
constexpr size_t bmhd_data_start = 20;

INSTANTIATE_TEST_SUITE_P(
    ChunkParser, Refusals,
    testing::Values(
        // clang-format off
        RefusalCase{"chunky_pbm", iff_form({good_header, zero_body()}, "PBM "), {StepEnd::end_run},
                    "PIC.LBM Is not a valid LBM or IFF file\n"},
        RefusalCase{"not_form", joined({{'R', 'I', 'F', 'F', 0, 0, 0, 4}, {'I', 'L', 'B', 'M'}}), {StepEnd::end_run},
                    "PIC.LBM Is not a valid LBM or IFF file\n"},
        RefusalCase{"empty_file", {}, {StepEnd::end_run}, "PIC.LBM Is not a valid LBM or IFF file\n"},
        RefusalCase{"body_before_bmhd", iff_form({zero_body(), good_header}), {StepEnd::end_run},
                    "PIC.LBM Is a corrupted file\n"},
        RefusalCase{"compression_2", iff_form({bmhd({.compression = 2}), zero_body()}), {StepEnd::end_run},
                    "PIC.LBM Is not a valid LBM, IFF, or DAD file\n"},
        RefusalCase{"masked_compression_2", iff_form({bmhd({.masking = 1, .compression = 2}), zero_body()}),
                    {StepEnd::end_run},
                    "File has a MASKing plane\nPIC.LBM Is not a valid LBM, IFF, or DAD file\n"},
        RefusalCase{"no_body", iff_form({good_header, iff_chunk("CMAP", colour_map(16))}),
                    {StepEnd::closing_sequence}, ""},
        RefusalCase{"form_only", iff_form({}), {StepEnd::closing_sequence}, ""},
        RefusalCase{"cut_in_identifier", cut(iff_form({good_header, zero_body()}), 14), {StepEnd::run_error, 5}, ""},
        RefusalCase{"cut_in_length", cut(iff_form({good_header, zero_body()}), 18), {StepEnd::run_error, 5}, ""},
        RefusalCase{"cut_in_bmhd", cut(iff_form({good_header, zero_body()}), bmhd_data_start + 19),
                    {StepEnd::run_error, 5}, ""},
        RefusalCase{"cut_in_body_identifier", cut(iff_form({good_header, zero_body()}), 42),
                    {StepEnd::run_error, 5}, ""},
        RefusalCase{"cut_in_body_length", cut(iff_form({good_header, zero_body()}), 46),
                    {StepEnd::run_error, 5}, ""},
        RefusalCase{"negative_length", iff_form({chunk_header("ANNO", 0xFFFFFFF0u), good_header, zero_body()}),
                    {StepEnd::run_error, 5}, ""},
        RefusalCase{"negative_cmap_length", iff_form({good_header, chunk_header("CMAP", 0x80000000u)}),
                    {StepEnd::run_error, 5}, ""}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

// Runs a file without BODY to its end and returns what the walk recorded.
struct Walked {
    rastova::RunState state;
    std::string transcript;
};
Walked walk(const std::vector<std::vector<uint8_t>>& chunks) {
    PictureRun run(iff_form(chunks));
    StepResult result = run.read();
    EXPECT_EQ(result.end, StepEnd::closing_sequence);
    return {run.state, run.transcript()};
}

TEST(ChunkParser, RecordsTheBitmapHeader) {
    auto walked = walk({bmhd({.width = 352, .height = 482, .planes = 5, .masking = 3, .compression = 1})});
    EXPECT_TRUE(walked.state.bmhd_seen);
    EXPECT_EQ(walked.state.picture_width, 352);
    EXPECT_EQ(walked.state.picture_height, 480);  // limited
    EXPECT_EQ(walked.state.plane_count, 5);
    EXPECT_EQ(walked.state.masking, iff::Masking::lasso);
    EXPECT_TRUE(walked.state.compression);
    EXPECT_FALSE(walked.state.mask_flag);  // lasso masking is accepted silently
    EXPECT_FALSE(walked.state.cmap_seen);
    EXPECT_EQ(walked.state.cmap_length, 0);
    EXPECT_TRUE(walked.state.cmap_data.empty());
    EXPECT_EQ(walked.transcript, "");
}

TEST(ChunkParser, MaskingMessages) {
    auto masked = walk({bmhd({.masking = 1})});
    EXPECT_EQ(masked.transcript, "File has a MASKing plane\n");
    EXPECT_TRUE(masked.state.mask_flag);
    auto brush = walk({bmhd({.masking = 2})});
    EXPECT_EQ(brush.transcript, "GRABed brush type file\n");
    EXPECT_TRUE(brush.state.mask_flag);
}

TEST(ChunkParser, LaterChunksReplaceEarlierOnes) {
    auto walked = walk({bmhd({.width = 640}), iff_chunk("CMAP", colour_map(4)), bmhd({.width = 320, .planes = 2}),
                        iff_chunk("CMAP", colour_map(32))});
    EXPECT_EQ(walked.state.picture_width, 320);
    EXPECT_EQ(walked.state.plane_count, 2);
    EXPECT_TRUE(walked.state.cmap_seen);
    EXPECT_EQ(walked.state.cmap_length, 96);
    EXPECT_EQ(walked.state.cmap_data, colour_map(32));
}

TEST(ChunkParser, CamgIsAnnouncedWhateverItHolds) {
    auto walked = walk({iff_chunk("CAMG", {0, 0, 0, 0}), bmhd({})});
    EXPECT_TRUE(walked.state.camg_seen);
    EXPECT_EQ(walked.transcript, "Amiga DAD File\n");
}

TEST(ChunkParser, OddChunksArePaddedAndIdentifiersAreCaseSensitive) {
    auto walked = walk({iff_chunk("ANNO", {'a', 'b', 'c'}), iff_chunk("cmap", colour_map(2)),
                        iff_chunk("CMAP", {1, 2, 3, 4, 5}), bmhd({.width = 640})});
    EXPECT_EQ(walked.state.picture_width, 640);
    EXPECT_EQ(walked.state.cmap_length, 5);
    EXPECT_EQ(walked.state.cmap_data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

// Long chunks are skipped by their whole 32-bit length, so that what follows
// them is read where it is.
TEST(ChunkParser, LongChunksAreSkippedWhole) {
    for (size_t length : {size_t{32768}, size_t{40001}, size_t{65536 + 4}}) {
        auto walked = walk({iff_chunk("ANNO", std::vector<uint8_t>(length, 'B')), bmhd({.width = 720, .planes = 1})});
        EXPECT_EQ(walked.state.picture_width, 720) << length;
        EXPECT_EQ(walked.state.plane_count, 1) << length;
    }
}

// cmap_length is 16-bit: a colour map longer than it can say keeps what it
// can say, and the walk goes on after the whole chunk.
TEST(ChunkParser, OverlongColourMapIsCutAndSkipped) {
    auto walked = walk({iff_chunk("CMAP", std::vector<uint8_t>(40000, 9)), bmhd({.width = 640})});
    EXPECT_EQ(walked.state.cmap_length, 32766);
    EXPECT_EQ(walked.state.cmap_data, std::vector<uint8_t>(32766, 9));
    EXPECT_EQ(walked.state.picture_width, 640);
}

TEST(ChunkParser, ChunkPastTheEndEndsTheWalk) {
    auto walked = walk({bmhd({}), chunk_header("ANNO", 1000), {'B', 'O', 'D', 'Y'}});
    EXPECT_TRUE(walked.state.bmhd_seen);
}

TEST(ChunkParser, BodyRunsTheBodyStageAndLaterChunksAreNeverRead) {
    PictureRun run(iff_form({iff_chunk("CMAP", colour_map(16)), bmhd({}), zero_body(), iff_chunk("CAMG", {0, 0, 0, 4}),
                             iff_chunk("CMAP", colour_map(2))}));
    EXPECT_EQ(run.read(), StepResult{});
    EXPECT_FALSE(run.state.camg_seen);
    EXPECT_EQ(run.state.cmap_length, 48);
    EXPECT_EQ(run.state.screen_mode, 0x0D);
    EXPECT_NE(run.transcript().find("Display  -  Default EGA\n"), std::string::npos);
}

// The walk hands the BODY back untouched: the mode, the lines and the
// unpacking are the run flow's to call.
TEST(ChunkParser, TheWalkEndsAtTheBodyWithTheFileAtItsFirstByte) {
    const auto body = zero_body();
    const auto file = iff_form({bmhd({}), iff_chunk("CMAP", colour_map(16)), body});
    PictureRun run(file);
    run.state.picture_file = run.machine().files.open_read(run.state.picture_path);
    EXPECT_TRUE(rastova::read_ilbm_chunks(run.state, run.machine()));
    EXPECT_EQ(run.machine().files.tell(run.state.picture_file), static_cast<int64_t>(file.size() - body.size() + 8));
    EXPECT_EQ(run.state.cmap_length, 48);
    EXPECT_EQ(run.state.screen_mode, 0);
    EXPECT_EQ(run.transcript(), "");
}

// The BODY's own length plays no part, not even a negative one.
TEST(ChunkParser, BodyLengthIsNotConsulted) {
    auto body = zero_body();
    for (uint32_t length : {0u, 0xFFFFFFFFu}) {
        auto header = chunk_header("BODY", length);
        std::copy(header.begin(), header.end(), body.begin());
        PictureRun run(iff_form({bmhd({}), body}));
        EXPECT_EQ(run.read(), StepResult{}) << length;
    }
}

}  // namespace
