// The converter as a script meets it: an exit status that tells whether
// every file was converted, the GIFs put into another folder with -o, no
// name that converts nothing in silence, and batches of any size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "ham_fixtures.h"
#include "support/case_names.h"
#include "support/pictures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ham_test::gif_colour;
using ham_test::solid_picture;
using test_support::folder_names;
using test_support::run_program;
using Names = std::set<std::string>;

struct ExitCase {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::string err;  // standard error, whole
};

std::string case_name(const ExitCase& c) { return c.name; }
void PrintTo(const ExitCase& c, std::ostream* os) { *os << case_name(c); }

class DadExitStatus : public testing::TestWithParam<ExitCase> {};

TEST_P(DadExitStatus, TellsAScriptWhetherEveryFileWasConverted) {
    const ExitCase& c = GetParam();
    test_support::TempDir dir;
    test_support::write_file(dir / "good.iff", solid_picture(0x0F0));
    test_support::write_file(dir / "also.dad", solid_picture(0x00F));
    test_support::write_file(dir / "empty.iff", ham_test::iff({ham_test::bmhd(8, 2, 6, 0)}));
    test_support::write_file(dir / "serenity.lbm", solid_picture(0xF00));
    const auto result = run_program(DAD_BIN, c.arguments, dir.path);
    EXPECT_EQ(result.exit_code, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
}

const std::string no_match = ": no .DAD or .IFF file matches; an .LBM file is converted when named in full\n";
const std::string usage = "Usage: dad [/b] [-o DIR] [--verbose] [--cycle] PICTURE ...\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryEnd, DadExitStatus, testing::Values(
    ExitCase{"AllConverted", {"good.iff", "also.dad"}, 0, ""},
    ExitCase{"AWildcardSkipsOtherKindsQuietly", {"*.*"}, 1,
             "dad: empty.iff: no picture data (no BODY chunk)\n"},
    ExitCase{"ALbmNamedInFull", {"serenity.lbm"}, 0, ""},
    ExitCase{"OneFileFails", {"good.iff", "empty.iff"}, 1, "dad: empty.iff: no picture data (no BODY chunk)\n"},
    ExitCase{"NoNameGiven", {}, 2, usage + "dad: no picture named; dad --help tells more\n"},
    ExitCase{"OnlyOptions", {"/b", "--verbose"}, 2, usage + "dad: no picture named; dad --help tells more\n"},
    ExitCase{"WrongOption", {"-x", "good.iff"}, 2,
             "dad: -x: no such option; the options are -o DIR, --output-dir DIR, --verbose, --cycle, -h, --help, --version "
             "(a picture whose name begins with \"-\" is given as ./-x)\n"},
    ExitCase{"OutputFolderNotNamed", {"good.iff", "-o"}, 2,
             "dad: -o: names no folder; give the folder the GIF goes to after it\n"},
    ExitCase{"OutputFolderMissing", {"-o", "out", "good.iff"}, 1,
             "dad: out: no such folder; -o names a folder that exists, where the GIF goes\n"},
    ExitCase{"AWildcardOfLbmFiles", {"*.lbm"}, 1, "dad: *.lbm" + no_match},
    ExitCase{"ANameWhoseOnlyMatchIsALbmFile", {"serenity"}, 1, "dad: serenity" + no_match},
    ExitCase{"ANameThatMatchesNothing", {"good.iff", "nosuch.iff"}, 1, "dad: nosuch.iff: matches no file\n"}),
    test_support::ByCaseName{});
// clang-format on

// A picture on a mounted CD or in an unpacked archive that may not be
// written: its GIF goes to a folder named with -o.
class DadOutputFolder : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(cd / "sub"); }
    test_support::PictureAndOutputFolders folders;
    const test_support::TempDir& root = folders.root;
    const fs::path& cd = folders.pictures;
    const fs::path& out = folders.out;
};

TEST_F(DadOutputFolder, TakesTheGifsOfPicturesInAFolderThatMayNotBeWritten) {
    test_support::write_file(cd / "ham8.iff", solid_picture(0x0F0));
    test_support::write_file(cd / "Other.IFF", solid_picture(0x00F));
    ::chmod(cd.c_str(), 0555);
    const auto beside = test_support::run_program_unprivileged(DAD_BIN, {"cd/ham8.iff"}, root.path);
    EXPECT_EQ(beside.exit_code, 1);
    EXPECT_EQ(beside.out, "Can't open file\n");
    // The host's path as the user gave it, and what to do.
    EXPECT_EQ(beside.err,
              "dad: cd/ham8.gif: Permission denied; the host refused access: check the permissions of the file and "
              "its folder, or give -o DIR to write the GIF into a folder you may write\n");

    const auto result =
        test_support::run_program_unprivileged(DAD_BIN, {"--verbose", "-o", "out", "cd/*.iff"}, root.path);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "dad: out/Other.GIF: written from cd/Other.IFF\ndad: out/ham8.gif: written from cd/ham8.iff\n");
    EXPECT_EQ(gif_colour(out / "ham8.gif"), 0x0F0);
    EXPECT_EQ(gif_colour(out / "Other.GIF"), 0x00F);
    EXPECT_EQ(folder_names(cd), (Names{"Other.IFF", "ham8.iff", "sub"}));
    ::chmod(cd.c_str(), 0755);
}

TEST_F(DadOutputFolder, ReplacesAnOlderGifThereAndKeepsTwinsApart) {
    test_support::write_file(cd / "pic.iff", solid_picture(0x0F0));
    test_support::write_file(cd / "sub" / "pic.iff", solid_picture(0x00F));
    test_support::write_text(out / "pic.gif", "old");
    test_support::write_text(root / "file", "");
    const auto result = run_program(DAD_BIN, {"cd/pic.iff", "--output-dir", "out", "cd/sub/pic.iff"}, root.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "dad: cd/sub/pic.iff: its GIF out/pic.gif was written from cd/pic.iff just now; skipped\n");
    EXPECT_EQ(gif_colour(out / "pic.gif"), 0x0F0);
    EXPECT_EQ(folder_names(cd / "sub"), Names{"pic.iff"});

    const auto not_a_folder = run_program(DAD_BIN, {"--output-dir=file", "cd/pic.iff"}, root.path);
    EXPECT_EQ(not_a_folder.exit_code, 1);
    EXPECT_EQ(not_a_folder.err, "dad: file: is not a folder; -o names the folder the GIF goes to\n");
}

TEST(DadOptions, APictureNamedLikeAnOptionIsReachedWithItsFolder) {
    test_support::TempDir dir;
    test_support::write_file(dir / "-o.iff", solid_picture(0x0F0));
    fs::create_directory(dir / "out");
    EXPECT_EQ(run_program(DAD_BIN, {"-o.iff"}, dir.path).exit_code, 2);
    const auto result = run_program(DAD_BIN, {"-o", "out", "./-o.iff"}, dir.path);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(gif_colour(dir / "out" / "-o.gif"), 0x0F0);
}

TEST(DadReasons, SizesAreShownAsTheFileHoldsThem) {
    test_support::TempDir dir;
    const auto body = ham_test::chunk("BODY", std::vector<uint8_t>(200, 0));
    test_support::write_file(dir / "wide.iff", ham_test::iff({ham_test::bmhd(0xFFFF, 1, 1, 0), body}));
    const auto result = run_program(DAD_BIN, {"wide.iff"}, dir.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "dad: wide.iff: 65535x1 pixels: more than the 32767 pixels a side that dad converts\n");
}

// The batches of the field: find -exec hands over as many names as fit,
// and a loop counts the failures by the exit status.
TEST(DadBatches, FindExecConvertsEveryFileAndALoopCountsTheFailures) {
    test_support::TempDir dir;
    fs::create_directories(dir / "archive" / "disk2");
    for (int i = 0; i < 200; ++i) {
        const fs::path folder = dir / "archive" / (i % 2 ? "disk2" : "");
        test_support::write_file(folder / ("pic" + std::to_string(i) + ".iff"),
                                 solid_picture(static_cast<uint16_t>(i + 1)));
    }
    const std::string path = "PATH=" + fs::path(DAD_BIN).parent_path().string() + ":/usr/bin:/bin";
    const auto found =
        run_program("/bin/sh", {"-c", "find archive -name '*.iff' -exec dad {} +"}, dir.path, {}, {path});
    EXPECT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(found.err, "");
    for (int i = 0; i < 200; ++i) {
        const fs::path folder = dir / "archive" / (i % 2 ? "disk2" : "");
        EXPECT_EQ(gif_colour(folder / ("pic" + std::to_string(i) + ".gif")), i + 1) << i;
    }

    test_support::write_file(dir / "archive" / "broken.iff", ham_test::iff({ham_test::bmhd(8, 2, 6, 0)}));
    test_support::write_file(dir / "archive" / "nine.iff",
                             ham_test::iff({ham_test::bmhd(8, 2, 9, 0), ham_test::chunk("BODY", {})}));
    const auto counted =
        run_program("/bin/sh",
                    {"-c",
                     "failed=0; for f in archive/*.iff; do dad \"$f\" 2>/dev/null || failed=$((failed+1)); done; "
                     "echo $failed"},
                    dir.path, {}, {path});
    EXPECT_EQ(counted.out, "2\n") << counted.err;
}

}  // namespace
