// What the BODY stage prints, byte for byte: the refusals of a display
// request, the information lines and the odd-size refusal.
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/ilbm_builder.h"
#include "support/picture_run.h"

namespace {

using namespace test_support;
using Bytes = std::vector<uint8_t>;

struct LinesCase {
    const char* name;
    BitmapHeader header;
    int cmap_bytes;  // -1: no CMAP chunk
    const char* words;
    StepEnd end;
    std::string transcript;
};

// A refused picture must not have its BODY read: the BODY here is packed
// and empty, so reading it would be run-time error 5.
Bytes picture_of(const LinesCase& c) {
    BitmapHeader header = c.header;
    header.compression = c.end == StepEnd::closing_sequence ? 1 : 0;
    std::vector<Bytes> chunks{iff_chunk("BMHD", bmhd_data(header))};
    if (c.cmap_bytes >= 0) chunks.push_back(iff_chunk("CMAP", Bytes(static_cast<size_t>(c.cmap_bytes), 0x33)));
    chunks.push_back(iff_chunk("BODY", {}));
    return iff_form(chunks);
}

std::string lines(const std::string& resolution, int planes, const std::string& colours, const std::string& display) {
    return "Decoding -  PIC.LBM\nRes.     - " + resolution + "\nPlanes   -  " + std::to_string(planes) + " \n" +
           colours + "\nDisplay  -  " + display + "\n";
}

const std::string odd_size =
    "Sorry,this version doesn't handle odd size LBM files\nBut for DAD/IFF files, try the ND no display option\n";

std::string case_name(const LinesCase& c) { return c.name; }
void PrintTo(const LinesCase& c, std::ostream* os) { *os << case_name(c); }

class InformationLines : public testing::TestWithParam<LinesCase> {};

TEST_P(InformationLines, PrintedExactly) {
    const auto& c = GetParam();
    PictureRun run(picture_of(c), c.words);
    StepResult result = run.read();
    EXPECT_STREQ(step_end_name(result.end), step_end_name(c.end)) << result.error;
    EXPECT_EQ(run.transcript(), c.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    BodyStage, InformationLines,
    // clang-format off
    testing::Values(
        LinesCase{"hercules_refuses_ega", {720, 348, 1}, 6, "E", StepEnd::closing_sequence,
                  "EGA is not available for this mode\n"},
        LinesCase{"hercules_refuses_mono", {720, 348, 1}, 6, "M", StepEnd::closing_sequence,
                  "MONO 640x350 is not available for this mode\n"},
        LinesCase{"hercules_refuses_an_unknown_word", {720, 348, 1}, 6, "X", StepEnd::closing_sequence,
                  "X is not available for this mode\n"},
        LinesCase{"ega_refuses_hercules", {320, 200, 4}, 48, "H", StepEnd::closing_sequence,
                  "Hercules 720x348 is not available for this mode\n"},
        LinesCase{"default_hercules", {720, 348, 1}, 6, "", StepEnd::returned,
                  lines(" 720 x 348 ", 1, "Colors   -  2 ", "Default Hercules")},
        LinesCase{"hercules_asked_for", {720, 348, 1}, 6, "H", StepEnd::returned,
                  lines(" 720 x 348 ", 1, "Colors   -  2 ", "Hercules 720x348")},
        LinesCase{"odd_size", {352, 240, 4}, 48, "", StepEnd::closing_sequence,
                  lines(" 352 x 240 ", 4, "Colors   -  16 ", "Default") + odd_size},
        LinesCase{"odd_size_with_nd", {352, 240, 4}, 48, "ND", StepEnd::returned,
                  lines(" 352 x 240 ", 4, "Colors   -  16 ", "ND")},
        LinesCase{"odd_size_with_nd_third", {352, 240, 4}, 48, "V ND", StepEnd::closing_sequence,
                  lines(" 352 x 240 ", 4, "Colors   -  16 ", "VGA No Display") + odd_size},
        LinesCase{"five_planes_default_vga", {320, 200, 5}, 96, "", StepEnd::returned,
                  lines(" 320 x 200 ", 5, "Colors   -  32 ", "Default VGA")},
        LinesCase{"four_planes_default_ega", {320, 200, 4}, 48, "", StepEnd::returned,
                  lines(" 320 x 200 ", 4, "Colors   -  16 ", "Default EGA")},
        LinesCase{"two_planes_default_cga", {320, 200, 2}, 12, "", StepEnd::returned,
                  lines(" 320 x 200 ", 2, "Colors   -  4 ", "Default CGA")},
        LinesCase{"no_colour_map", {640, 480, 4}, -1, "", StepEnd::returned,
                  lines(" 640 x 480 ", 4, "No Color Map - Using Standard Palette", "Default VGA")},
        LinesCase{"colours_as_a_real_number", {640, 350, 4}, 49, "V2", StepEnd::returned,
                  lines(" 640 x 350 ", 4, "Colors   -  16.33333 ", "VGA/EGA 16/256")},
        LinesCase{"grey_shades", {640, 200, 4}, 48, "EG", StepEnd::returned,
                  lines(" 640 x 200 ", 4, "Colors   -  16 ", "VGA/EGA 64 Shades Of Grey")},
        LinesCase{"two_planes_of_640_are_odd", {640, 200, 2}, 12, "", StepEnd::closing_sequence,
                  lines(" 640 x 200 ", 2, "Colors   -  4 ", "Default") + odd_size},
        // A header without rows, or with a negative count of them, would make a GIF without pixels.
        LinesCase{"no_rows_are_odd", {320, 0, 4}, 48, "", StepEnd::closing_sequence,
                  lines(" 320 x 0 ", 4, "Colors   -  16 ", "Default") + odd_size},
        LinesCase{"negative_rows_are_odd", {720, 0xFFFF, 1}, 6, "H", StepEnd::closing_sequence,
                  lines(" 720 x-1 ", 1, "Colors   -  2 ", "Hercules 720x348") + odd_size}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
   // clang-format on
