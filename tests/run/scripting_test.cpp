// rastova as a script meets it, run as the real program: an exit status for
// every way a run ends, the GIF put into another folder with -o, and the
// lines on standard error that say what to do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/case_names.h"
#include "support/child_run.h"
#include "support/gif_reader.h"
#include "support/netpbm.h"
#include "support/pictures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::folder_names;
using test_support::run_program;
using Names = std::set<std::string>;

std::vector<uint8_t> blue_lbm(int width, int height) {
    test_support::Ppm ppm{width, height, {}};
    for (int i = 0; i < width * height; ++i) ppm.rgb.insert(ppm.rgb.end(), {0, 0, 170});
    return test_support::make_ilbm(ppm, {"-fixplanes", "4"});
}

const std::vector<uint8_t>& small_lbm() {
    static const std::vector<uint8_t> lbm = blue_lbm(320, 200);
    return lbm;
}

struct ExitCase {
    std::string name;
    std::vector<std::string> arguments;
    std::function<void(const fs::path&)> set_up;
    std::string typed;  // the keys typed
    int status;
    std::string err_holds;  // a part of standard error
};

void put_picture(const fs::path& dir) { test_support::write_file(dir / "pic.lbm", small_lbm()); }

std::string case_name(const ExitCase& c) { return c.name; }
void PrintTo(const ExitCase& c, std::ostream* os) { *os << case_name(c); }

class ExitStatus : public testing::TestWithParam<ExitCase> {};

// A converter that runs and writes nothing, as one that fails does.
fs::path converter_that_fails(const fs::path& bin) {
    const fs::path rastova = test_support::program_copy(RASTOVA_BIN, bin);
    test_support::write_text(bin / "DAD.OVL", "#!/bin/sh\nexit 0\n");
    fs::permissions(bin / "DAD.OVL", fs::perms::owner_all);
    return rastova;
}

TEST_P(ExitStatus, TellsAScriptHowTheRunEnded) {
    const ExitCase& c = GetParam();
    test_support::TempDir dir;
    if (c.set_up) c.set_up(dir.path);
    const auto result = run_program(RASTOVA_BIN, c.arguments, dir.path, c.typed);
    EXPECT_EQ(result.exit_code, c.status) << result.err;
    EXPECT_NE(result.err.find(c.err_holds), std::string::npos) << result.err;
    const bool converts = c.status == 0 && !c.arguments.empty() && c.arguments[0][0] != '-';
    EXPECT_EQ(fs::is_regular_file(dir / "pic.gif") || fs::is_regular_file(dir / "ham.gif"), converts);
}

const auto folder_gif = [](const fs::path& dir) {
    put_picture(dir);
    fs::create_directory(dir / "pic.gif");
};

// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryEnd, ExitStatus, testing::Values(
    ExitCase{"GifWritten", {"pic", "/NK"}, put_picture, "", 0, ""},
    ExitCase{"Help", {"--help"}, {}, "", 0, ""},
    ExitCase{"Version", {"--version"}, {}, "", 0, ""},
    ExitCase{"NoPictureNamed", {}, {}, "", 2, "no picture named"},
    ExitCase{"OnlyAnOutputFolder", {"-o", "."}, {}, "", 2, "no picture named"},
    ExitCase{"UnknownOption", {"-x", "pic"}, put_picture, "", 2,
             "rastova: -x: no such option; the options are -o DIR, --output-dir DIR, -h, --help, --version"},
    ExitCase{"OutputFolderMissing", {"pic", "-o"}, put_picture, "", 2, "rastova: -o: names no folder"},
    ExitCase{"PictureMissing", {"nosuch", "/NK"}, {}, "", 1, "nosuch.LBM: No such file or directory"},
    ExitCase{"NotAPicture", {"pic.lbm", "/NK"},
             [](const fs::path& dir) { test_support::write_text(dir / "pic.lbm", "not a picture at all"); }, "", 1,
             ""},
    ExitCase{"TandyRefused", {"pic", "T", "/NK"}, put_picture, "", 1, "no Tandy 1000"},
    ExitCase{"EscapeDuringTheDisplay", {"pic", "/NK"}, put_picture, "\x1b", 1, "Esc was pressed"},
    ExitCase{"ErrorTrap", {"pic", "/NK"}, folder_gif, "", 1, "(error 75)"},
    ExitCase{"HandOffWritten", {"ham.iff", "ND", "/NK"},
             [](const fs::path& dir) { test_support::write_file(dir / "ham.iff", test_support::ham_picture()); },
             "", 0, ""}),
    test_support::ByCaseName{});
// clang-format on

TEST(ExitStatusOfTheHandOff, IsOneWhenTheConverterLeavesNoGif) {
    test_support::TempDir install, work;
    const fs::path rastova = converter_that_fails(install / "bin");
    test_support::write_file(work / "ham.iff", test_support::ham_picture());
    for (const char* display : {"ND", "D", "VG"}) {
        const auto result = run_program(rastova, {"ham.iff", display, "/NK"}, work.path);
        EXPECT_EQ(result.exit_code, 1) << display;
        EXPECT_NE(result.err.find("ham.gif: the converter wrote no GIF"), std::string::npos) << result.err;
        EXPECT_EQ(folder_names(work.path), Names{"ham.iff"});
    }
}

// A picture on a mounted CD or in an unpacked archive that may not be
// written: the GIF goes to a folder named with -o.
class OutputFolder : public testing::Test {
protected:
    test_support::PictureAndOutputFolders folders;
    const test_support::TempDir& root = folders.root;
    const fs::path& pictures = folders.pictures;
    const fs::path& out = folders.out;
};

TEST_F(OutputFolder, TakesTheGifOfAPictureInAFolderThatMayNotBeWritten) {
    test_support::write_file(pictures / "pic.lbm", small_lbm());
    ::chmod(pictures.c_str(), 0555);
    const auto beside = test_support::run_program_unprivileged(RASTOVA_BIN, {"cd/pic", "/NK"}, root.path);
    EXPECT_EQ(beside.exit_code, 1);
    EXPECT_NE(beside.err.find("rastova: cd/pic.GIF: Permission denied (error 75); the host refused access"),
              std::string::npos)
        << beside.err;
    EXPECT_NE(beside.err.find("give -o DIR"), std::string::npos) << beside.err;

    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-o", "out", "cd/pic", "/NK"},
                                                      {"cd/pic", "/NK", "--output-dir", "out"},
                                                      {"--output-dir=out", "cd/pic", "/NK"}}) {
        fs::remove(out / "pic.gif");
        const auto result = test_support::run_program_unprivileged(RASTOVA_BIN, arguments, root.path);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(folder_names(out), Names{"pic.gif"});
        EXPECT_TRUE(test_support::decode_gif_file(out / "pic.gif"));
    }
    EXPECT_EQ(folder_names(pictures), Names{"pic.lbm"});
    ::chmod(pictures.c_str(), 0755);
}

TEST_F(OutputFolder, MustExistAndBeAFolder) {
    test_support::write_file(pictures / "pic.lbm", small_lbm());
    test_support::write_text(root / "file", "");
    const auto missing = run_program(RASTOVA_BIN, {"-o", "nowhere", "cd/pic", "/NK"}, root.path);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "rastova: nowhere: no such folder; -o names a folder that exists, where the GIF goes\n");
    const auto file = run_program(RASTOVA_BIN, {"-o", "file", "cd/pic", "/NK"}, root.path);
    EXPECT_EQ(file.exit_code, 1);
    EXPECT_EQ(file.err, "rastova: file: is not a folder; -o names the folder the GIF goes to\n");
    EXPECT_EQ(folder_names(pictures), Names{"pic.lbm"});
}

TEST_F(OutputFolder, AsksBeforeOverwritingThere) {
    test_support::write_file(pictures / "pic.lbm", small_lbm());
    test_support::write_text(out / "pic.gif", "old");
    test_support::write_text(pictures / "new.gif", "beside");
    const auto result = run_program(RASTOVA_BIN, {"-o", "out", "cd/pic", "/NK"}, root.path, "n\nnew\n");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("Already Exists - Overwrite It ? n\nNew Filename (wo/ext) new\n"), std::string::npos)
        << result.out;
    // The new name stays in the folder given.
    EXPECT_EQ(test_support::read_file(out / "pic.gif"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(test_support::decode_gif_file(out / "new.gif"));
    EXPECT_EQ(test_support::read_file(pictures / "new.gif"), (std::vector<uint8_t>{'b', 'e', 's', 'i', 'd', 'e'}));
}

TEST_F(OutputFolder, ReachesTheConverterAndItsGreyStep) {
    test_support::write_file(pictures / "ham.iff", test_support::ham_picture());
    const auto beside = run_program(RASTOVA_BIN, {"cd/ham.iff", "ND", "/NK"}, root.path);
    ASSERT_EQ(beside.exit_code, 0) << beside.err;
    const auto colours = test_support::decode_gif_file(pictures / "ham.gif");
    ASSERT_TRUE(colours);
    fs::remove(pictures / "ham.gif");

    const auto coloured = run_program(RASTOVA_BIN, {"-o", "out", "cd/ham.iff", "ND", "/NK"}, root.path);
    EXPECT_EQ(coloured.exit_code, 0) << coloured.err;
    EXPECT_EQ(folder_names(pictures), Names{"ham.iff"});
    const auto in_out = test_support::decode_gif_file(out / "ham.gif");
    ASSERT_TRUE(in_out);
    EXPECT_EQ(in_out->palette, colours->palette);

    const auto greyed = run_program(RASTOVA_BIN, {"-o", "out", "cd/ham.iff", "VG", "/NK"}, root.path);
    EXPECT_EQ(greyed.exit_code, 0) << greyed.err;
    EXPECT_EQ(folder_names(pictures), Names{"ham.iff"});
    const auto grey = test_support::decode_gif_file(out / "ham.gif");
    ASSERT_TRUE(grey);
    for (size_t i = 0; i + 2 < grey->palette.size(); i += 3) {
        EXPECT_EQ(grey->palette[i], grey->palette[i + 1]) << i;
        EXPECT_EQ(grey->palette[i], grey->palette[i + 2]) << i;
    }
}

TEST(RastovaOptions, APictureNamedLikeAnOptionIsReachedWithItsFolder) {
    test_support::TempDir dir;
    test_support::write_file(dir / "-o.lbm", small_lbm());
    const auto refused = run_program(RASTOVA_BIN, {"-o.lbm", "/NK"}, dir.path);
    EXPECT_EQ(refused.exit_code, 2);
    const auto reached = run_program(RASTOVA_BIN, {"./-o.lbm", "/NK"}, dir.path);
    EXPECT_EQ(reached.exit_code, 0) << reached.err;
    EXPECT_TRUE(test_support::decode_gif_file(dir / "-o.gif"));
}

// The common PAL size is taller than any 320-wide PC mode: the reason
// names the converter, which takes it.
TEST(RastovaReasons, APictureLargerThanItsModeNamesTheConverter) {
    test_support::TempDir dir;
    test_support::write_file(dir / "pal.lbm", blue_lbm(320, 256));
    const auto result = run_program(RASTOVA_BIN, {"pal.lbm", "/NK"}, dir.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err,
              "rastova: a plane row lies outside its buffer: pal.lbm is 320x256, taller than the 320x200 screen of "
              "its mode; dad pal.lbm converts it to a 256-colour GIF (error 5)\n");
    const auto converted = run_program(DAD_BIN, {"pal.lbm"}, dir.path);
    EXPECT_EQ(converted.exit_code, 0) << converted.err;
    const auto gif = test_support::decode_gif_file(dir / "pal.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->image_height, 256);
}

}  // namespace
