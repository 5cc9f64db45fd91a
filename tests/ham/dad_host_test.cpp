// The converter as a Linux user meets it: --help and --version, absolute
// host paths among option groups, names with blanks, the case of new files,
// and a reason on standard error for every file it skips.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ham/file_loop.h"
#include "ham_fixtures.h"
#include "support/pictures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ham_test::gif_colour;
using ham_test::solid_picture;
using test_support::run_program;

TEST(DadConventions, HelpAndVersionOnStandardOutput) {
    test_support::TempDir folder;
    for (const char* help : {"--help", "-h"}) {
        const auto result = run_program(DAD_BIN, {help, "ignored.iff"}, folder.path);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out.rfind("Usage: dad [/b] [-o DIR] [--verbose] [--cycle] PICTURE ...\n", 0), 0u)
            << result.out;
        EXPECT_EQ(result.err, "");
    }
    const auto version = run_program(DAD_BIN, {"--version"}, folder.path);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("DAD - v.2.02", 0), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
}

TEST(DadConventions, APictureNamedLikeAnOptionIsGivenWithItsFolder) {
    test_support::TempDir folder;
    test_support::write_file(folder / "--help.iff", solid_picture(0x0F0));
    const auto result = run_program(DAD_BIN, {"./--help.iff"}, folder.path);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(gif_colour(folder / "--help.gif"), 0x0F0);
}

TEST(DadHostPaths, AbsolutePathsAreNamesAndConvertInColour) {
    test_support::TempDir folder;
    fs::create_directories(folder / "pics");
    test_support::write_file(folder / "pics" / "a.iff", solid_picture(0xF00));
    test_support::write_file(folder / "pics" / "b.iff", solid_picture(0x00F));
    const std::string a = (folder / "pics" / "a.iff").string();
    const std::string b = (folder / "pics" / "b.iff").string();
    const auto result = run_program(DAD_BIN, {a, b}, "/");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    // No letter "b" of a path turned grey output on.
    EXPECT_EQ(gif_colour(folder / "pics" / "a.gif"), 0xF00);
    EXPECT_EQ(gif_colour(folder / "pics" / "b.gif"), 0x00F);
}

TEST(DadHostPaths, WhatBeginsWithASlashAndIsNoPathStaysAnOptionGroup) {
    struct Case {
        std::vector<std::string> arguments;
        bool grey;
        std::vector<std::string> files;
    };
    test_support::TempDir folder;
    test_support::write_text(folder / "b", "");
    const std::string existing = (folder / "b").string();
    const std::vector<Case> cases = {
        {{"/b"}, true, {}},
        {{"/B"}, true, {}},
        {{"/?b"}, false, {}},
        {{"/"}, false, {}},
        {{"/no/such/b.iff"}, false, {"/no/such/b.iff"}},  // a second "/"
        {{"/b/", "/b"}, true, {"/b/"}},
        {{existing}, false, {existing}},  // exists
        {{"/bin"}, false, {"/bin"}},
    };
    for (const Case& c : cases) {
        dad::DadRun run;
        dad::parse_arguments(run, c.arguments);
        EXPECT_EQ(run.grey_output, c.grey) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.file_args, c.files) << testing::PrintToString(c.arguments);
    }
}

TEST(DadNames, BlanksAndCodePage437NamesReachTheFileSystem) {
    test_support::TempDir folder;
    fs::create_directories(folder / "my pics");
    test_support::write_file(folder / "my pics" / "a b.iff", solid_picture(0x0F0));
    test_support::write_file(folder / "my pics" / "caf\u00e9.iff", solid_picture(0xF00));
    const auto result = run_program(DAD_BIN, {"my pics/a b.iff", "my pics/caf\u00e9.iff"}, folder.path);
    EXPECT_EQ(result.err, "");
    // Reasons show the name as the host has it.
    test_support::write_file(folder / "my pics" / "\u00e9t\u00e9.iff", ham_test::iff({ham_test::bmhd(8, 2, 6, 0)}));
    const auto refused = run_program(DAD_BIN, {"my pics/\u00e9t\u00e9.iff"}, folder.path);
    EXPECT_EQ(refused.err.rfind("dad: my pics/\u00e9t\u00e9.iff: ", 0), 0u) << refused.err;
    EXPECT_EQ(gif_colour(folder / "my pics" / "a b.gif"), 0x0F0);
    EXPECT_EQ(gif_colour(folder / "my pics" / "caf\u00e9.gif"), 0xF00);
}

TEST(DadNames, NamesOutsideCodePage437AreRefusedAndNeverTakenForOthers) {
    test_support::TempDir folder;
    test_support::write_file(folder / "\u65e5.iff", solid_picture(0x00F));
    test_support::write_file(folder / "x.iff", solid_picture(0x0F0));
    const std::string reason =
        ": holds a character that code page 437 lacks, so no DOS name can hold it; rename the file, or link to it";
    const auto named = run_program(DAD_BIN, {"\u65e5.iff", "x.iff"}, folder.path);
    EXPECT_EQ(named.err, "dad: \u65e5.iff" + reason + "\n");
    const auto matched = run_program(DAD_BIN, {"*.iff"}, folder.path);
    EXPECT_EQ(matched.err, "dad: \u65e5.iff" + reason + "; skipped\n");
    EXPECT_EQ(gif_colour(folder / "x.gif"), 0x0F0);
    EXPECT_FALSE(fs::exists(folder / "\u65e5.gif"));
}

// An archive unpacked from the internet may hold twins that differ only in
// case: the one named exactly is the one converted, and two pictures never
// write one GIF.
TEST(DadNames, TheExactNameWinsAndTwinsNeverShareAGif) {
    test_support::TempDir folder;
    test_support::write_file(folder / "a.iff", solid_picture(0xF00));
    test_support::write_file(folder / "A.IFF", solid_picture(0x00F));
    const auto exact = run_program(DAD_BIN, {"A.IFF"}, folder.path);
    EXPECT_EQ(exact.err, "");
    EXPECT_EQ(gif_colour(folder / "A.GIF"), 0x00F);
    EXPECT_FALSE(fs::exists(folder / "a.gif"));
    fs::remove(folder / "A.GIF");

    const auto both = run_program(DAD_BIN, {"*.iff"}, folder.path);
    const auto names = test_support::folder_names(folder.path);
    ASSERT_EQ(names.size(), 3u) << both.err;  // one GIF, from the first listed
    const bool from_lower = names.count("a.gif") != 0;
    const std::string gif = from_lower ? "a.gif" : "A.GIF";
    ASSERT_EQ(names.count(gif), 1u);
    EXPECT_EQ(gif_colour(folder / gif), from_lower ? 0xF00 : 0x00F);
    const std::string second = from_lower ? "A.IFF" : "a.iff";
    EXPECT_EQ(both.err, "dad: " + second + ": its GIF " + gif + " was written from " +
                            (from_lower ? "a.iff" : "A.IFF") + " just now; skipped\n");
    EXPECT_EQ(both.exit_code, 1);

    // Folders alike: the one named exactly, and no other.
    fs::create_directories(folder / "pics");
    fs::create_directories(folder / "Pics");
    test_support::write_file(folder / "Pics" / "x.iff", solid_picture(0x0F0));
    const auto in_folder = run_program(DAD_BIN, {"pics/x.iff"}, folder.path);
    EXPECT_EQ(in_folder.err, "dad: pics/x.iff: matches no file\n");
    EXPECT_FALSE(fs::exists(folder / "Pics" / "x.gif"));
}

// A host name may hold a "\\", which a DOS name reads as a separator: a
// wildcard never turns "..\\victim.iff" into a file above the folder.
TEST(DadNames, AListedNameNeverLeadsOutOfItsFolder) {
    test_support::TempDir folder;
    fs::create_directories(folder / "sub");
    test_support::write_file(folder / "victim.iff", solid_picture(0xF00));
    test_support::write_file(folder / "victim.gif", std::vector<uint8_t>{'k', 'e', 'p', 't'});
    test_support::write_file(folder / "sub" / "..\\victim.iff", solid_picture(0x00F));
    const auto result = run_program(DAD_BIN, {"*.iff"}, folder / "sub");
    EXPECT_EQ(
        result.err.rfind(
            "dad: ..\\victim.iff: holds a \"\\\", which a DOS name takes for a folder separator; rename the file; "
            "skipped\n",
            0),
        0u)
        << result.err;
    EXPECT_EQ(test_support::read_file(folder / "victim.gif"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_EQ(test_support::folder_names(folder / "sub"), (std::set<std::string>{"..\\victim.iff"}));
}

// rastova hands a picture whose name has blanks to the converter as one name.
TEST(DadNames, TheHandOffKeepsBlanks) {
    test_support::TempDir folder;
    test_support::write_file(folder / "my ham.iff", solid_picture(0x0F0));
    const auto result = run_program(RASTOVA_BIN, {"my ham.iff", "ND", "/NK"}, folder.path);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(gif_colour(folder / "my ham.gif"), 0x0F0);
}

// rastova upper-cases its command tail; the converter still gets the twin typed.
TEST(DadNames, TheHandOffGivesTheConverterThePictureAsTyped) {
    test_support::TempDir folder;
    test_support::write_file(folder / "ham.iff", solid_picture(0x0F0));
    test_support::write_file(folder / "HAM.IFF", solid_picture(0xF00));
    const auto result = run_program(RASTOVA_BIN, {"ham.iff", "ND", "/NK"}, folder.path);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(gif_colour(folder / "ham.gif"), 0x0F0);
    EXPECT_FALSE(fs::exists(folder / "HAM.GIF"));
}

}  // namespace
