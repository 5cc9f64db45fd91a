// rastova as a Linux user meets it, run as the real program: --help and
// --version, names with blanks, the case of new files, and the reasons on
// standard error.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/gif_reader.h"
#include "support/netpbm.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::entries_of;
using test_support::run_program;

// A small 16-colour picture that the EGA shows as it is.
std::vector<uint8_t> small_lbm() {
    test_support::Ppm ppm{320, 200, {}};
    for (int i = 0; i < ppm.width * ppm.height; ++i) ppm.rgb.insert(ppm.rgb.end(), {0, 0, 170});
    static const std::vector<uint8_t> lbm = test_support::make_ilbm(ppm, {"-fixplanes", "4"});
    return lbm;
}

TEST(RastovaConventions, HelpShowsTheUsageScreenAndVersionTheVersionLine) {
    test_support::TempDir dir;
    const auto usage = run_program(RASTOVA_BIN, {}, dir.path);
    for (const char* help : {"--help", "-h"}) {
        const auto result = run_program(RASTOVA_BIN, {help}, dir.path);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, usage.out) << help;
        EXPECT_EQ(result.err, "");
    }
    const auto version = run_program(RASTOVA_BIN, {"--version"}, dir.path);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "RASTOVA - v.2.02 - LBM and IFF pictures to GIF87a\n");
    EXPECT_EQ(version.err, "");
}

TEST(RastovaConventions, APictureNamedLikeAnOptionIsGivenWithItsFolder) {
    test_support::TempDir dir;
    const auto result = run_program(RASTOVA_BIN, {"./--help", "/NK"}, dir.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("./--HELP.LBM Does Not Exist Or Is Not In This Directory\n"), std::string::npos)
        << result.out;
}

TEST(RastovaNewFiles, TheGifTakesThePicturesCase) {
    struct Case {
        std::string picture, typed, gif;
    };
    const std::vector<Case> cases = {
        {"pic.lbm", "pic", "pic.gif"},
        {"PIC.LBM", "pic.lbm", "PIC.GIF"},
        {"Pic.Lbm", "PIC", "Pic.Gif"},
        {"Ham.lbm", "ham", "Ham.gif"},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        test_support::write_file(dir / c.picture, small_lbm());
        const auto result = run_program(RASTOVA_BIN, {c.typed, "/NK"}, dir.path);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(entries_of(dir.path), (std::vector<std::string>{c.gif, c.picture})) << c.picture;
        EXPECT_TRUE(test_support::decode_gif_file(dir / c.gif)) << c.gif;
    }
}

TEST(RastovaNewFiles, AnExistingGifOfAnotherCaseIsFoundAndReplaced) {
    test_support::TempDir dir;
    test_support::write_file(dir / "pic.lbm", small_lbm());
    test_support::write_text(dir / "PIC.Gif", "old");
    const auto result = run_program(RASTOVA_BIN, {"pic", "/NK"}, dir.path, "y\n");
    EXPECT_NE(result.out.find("PIC.GIF Already Exists - Overwrite It ? y\n"), std::string::npos) << result.out;
    EXPECT_EQ(entries_of(dir.path), (std::vector<std::string>{"PIC.Gif", "pic.lbm"}));
    EXPECT_TRUE(test_support::decode_gif_file(dir / "PIC.Gif"));
}

TEST(RastovaNewFiles, ATypedNameKeepsItsStemAndTakesThePicturesExtensionCase) {
    test_support::TempDir dir;
    test_support::write_file(dir / "pic.lbm", small_lbm());
    test_support::write_text(dir / "pic.gif", "old");
    run_program(RASTOVA_BIN, {"pic", "/NK"}, dir.path, "n\nNew\n");
    EXPECT_EQ(entries_of(dir.path), (std::vector<std::string>{"New.gif", "pic.gif", "pic.lbm"}));
    EXPECT_EQ(test_support::read_file(dir / "pic.gif").size(), 3u);
}

// Twins that differ only in case, as an archive may hold them: the picture
// and folder typed exactly are the ones used, and the GIF in the picture's
// case is the one replaced.
TEST(RastovaNames, TheExactlyTypedPictureFolderAndGifWinOverTheirTwins) {
    test_support::TempDir dir;
    test_support::write_file(dir / "a.lbm", small_lbm());
    test_support::write_text(dir / "A.LBM", "not a picture");
    test_support::write_text(dir / "A.GIF", "kept");
    test_support::write_text(dir / "a.gif", "old");
    const auto lower = run_program(RASTOVA_BIN, {"a.lbm", "/NK"}, dir.path, "y\n");
    EXPECT_EQ(lower.err, "");
    EXPECT_TRUE(test_support::decode_gif_file(dir / "a.gif"));
    EXPECT_EQ(test_support::read_file(dir / "A.GIF").size(), 4u);

    fs::create_directories(dir / "pics");
    fs::create_directories(dir / "Pics");
    test_support::write_file(dir / "Pics" / "x.lbm", small_lbm());
    const auto in_folder = run_program(RASTOVA_BIN, {"pics/x.lbm", "/NK"}, dir.path);
    EXPECT_NE(in_folder.out.find("Does Not Exist"), std::string::npos) << in_folder.out;
    EXPECT_EQ(entries_of(dir / "Pics"), (std::vector<std::string>{"x.lbm"}));
}

TEST(RastovaNames, BlanksInPictureAndFolderNamesReachTheFileSystem) {
    test_support::TempDir dir;
    fs::create_directory(dir / "my pics");
    test_support::write_file(dir / "my pics" / "my pic.lbm", small_lbm());
    for (const char* typed : {"my pics/my pic.lbm", "my pics/my pic"}) {
        fs::remove(dir / "my pics" / "my pic.gif");
        const auto result = run_program(RASTOVA_BIN, {typed, "/NK"}, dir.path);
        EXPECT_EQ(result.err, "") << typed;
        // Shown with a blank where the name has one.
        EXPECT_NE(result.out.find("Decoding -  MY\u00A0PICS/MY\u00A0PIC.LBM\n"), std::string::npos) << result.out;
        EXPECT_TRUE(test_support::decode_gif_file(dir / "my pics" / "my pic.gif")) << typed;
    }
    EXPECT_EQ(entries_of(dir / "my pics"), (std::vector<std::string>{"my pic.gif", "my pic.lbm"}));

    const auto missing = run_program(RASTOVA_BIN, {"no such", "/NK"}, dir.path);
    EXPECT_EQ(missing.err, "rastova: no such.LBM: No such file or directory\n");
}

TEST(RastovaNames, CodePage437NamesWorkAndOthersAreRefused) {
    test_support::TempDir dir;
    test_support::write_file(dir / "caf\u00e9.lbm", small_lbm());
    const auto accented = run_program(RASTOVA_BIN, {"caf\u00e9", "/NK"}, dir.path);
    EXPECT_EQ(accented.err, "");
    EXPECT_NE(accented.out.find("Decoding -  CAF\u00e9.LBM\n"), std::string::npos) << accented.out;
    EXPECT_TRUE(test_support::decode_gif_file(dir / "caf\u00e9.gif"));

    // A name code page 437 cannot hold is never turned into another one.
    test_support::write_file(dir / "\u65e5\u672c.lbm", small_lbm());
    const auto foreign = run_program(RASTOVA_BIN, {"\u65e5\u672c.lbm", "/NK"}, dir.path);
    EXPECT_EQ(foreign.exit_code, 1);
    EXPECT_EQ(foreign.out, "");
    EXPECT_EQ(foreign.err,
              "rastova: \u65e5\u672c.lbm: holds a character that code page 437 lacks, so no DOS name can "
              "hold it; rename the file, or link to it\n");
    EXPECT_EQ(entries_of(dir.path), (std::vector<std::string>{"caf\u00e9.gif", "caf\u00e9.lbm", "\u65e5\u672c.lbm"}));
}

TEST(RastovaNames, AWorkingFolderOutsideCodePage437StillHoldsThePicture) {
    test_support::TempDir dir;
    const fs::path folder = dir / "\u5199\u771f";
    fs::create_directory(folder);
    test_support::write_file(folder / "pic.lbm", small_lbm());
    const auto result = run_program(RASTOVA_BIN, {"pic", "/NK"}, folder);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(test_support::decode_gif_file(folder / "pic.gif"));
}

}  // namespace
