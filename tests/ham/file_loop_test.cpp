#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "ham/file_loop.h"
#include "ham_fixtures.h"
#include "support/gif_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ham_test::Bytes;
using ham_test::gif_colour;
using ham_test::solid_picture;
using test_support::entries_of;

std::string numbered(int i, std::string_view extension = {}) {
    std::string name = "N";
    name += std::to_string(i);
    name += extension;
    return name;
}

struct ParseCase {
    std::vector<std::string> arguments;
    bool grey;
    std::vector<std::string> files;
};

TEST(ParseArguments, OptionGroupsAndFileNames) {
    const std::vector<ParseCase> cases = {
        {{}, false, {}},
        {{"/b"}, true, {}},
        {{"/B"}, true, {}},
        {{"/b", "/b"}, false, {}},
        {{"/bb"}, false, {}},
        {{"/?b"}, false, {}},
        {{"/b?"}, true, {}},
        {{"/b?b"}, true, {}},
        {{"/xbz"}, true, {}},
        {{"/"}, false, {}},
        {{"A.DAD", "/b", "*.IFF"}, true, {"A.DAD", "*.IFF"}},
    };
    for (const ParseCase& c : cases) {
        dad::DadRun run;
        dad::parse_arguments(run, c.arguments);
        EXPECT_EQ(run.grey_output, c.grey) << testing::PrintToString(c.arguments);
        EXPECT_EQ(run.file_args, c.files) << testing::PrintToString(c.arguments);
    }
}

// The names of a find -exec or xargs batch, however many: none is dropped.
TEST(ParseArguments, EveryNameIsKeptAndLaterOptionsCount) {
    std::vector<std::string> arguments;
    for (int i = 1; i <= 251; ++i) arguments.push_back(numbered(i));
    arguments.push_back("/b");
    dad::DadRun run;
    dad::parse_arguments(run, arguments);
    ASSERT_EQ(run.file_args.size(), 251u);
    EXPECT_EQ(run.file_args.back(), numbered(251));
    EXPECT_TRUE(run.grey_output);
}

TEST(CanonicalPath, DrivesDirectoriesDotsAndTheRoot) {
    test_support::TempDir folder;
    platform::DosFiles files;
    files.add_drive('C', folder / "c");
    files.add_drive('D', folder / "d");
    files.set_current_directory('C', "CURRENT");
    files.set_current_directory('D', "X\\Y");
    files.select_drive('C');
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"./pics/a.dad", "C:\\CURRENT\\pics\\a.dad"},
        {"a.dad", "C:\\CURRENT\\a.dad"},
        {"*.iff", "C:\\CURRENT\\*.iff"},
        {"\\a.dad", "C:\\a.dad"},
        {"/a.dad", "C:\\a.dad"},
        {"..\\A.Dad", "C:\\A.Dad"},
        {"sub\\.\\..\\x.iff", "C:\\CURRENT\\x.iff"},
        {"pics\\", "C:\\CURRENT\\pics"},
        {"pics\\\\a", "C:\\CURRENT\\pics\\a"},
        {"d:pic", "D:\\X\\Y\\pic"},
        {"D:..\\..\\a", "D:\\a"},
        {"c:\\one\\two\\..\\three", "C:\\one\\three"},
        {"..\\..\\a.dad", std::nullopt},
        {"\\..\\a.dad", std::nullopt},
        {"d:\\..\\a", std::nullopt},
        {"e:a", std::nullopt},
        {"1:a", std::nullopt},
        {"ab:c", std::nullopt},
        {"a.dad:", std::nullopt},
    };
    for (const auto& [argument, expected] : cases) {
        EXPECT_EQ(dad::canonical_path(files, argument), expected) << argument;
        EXPECT_EQ(files.get_current_drive(), 'C') << argument;
    }
}

test_support::ProgramResult run_dad(const std::vector<std::string>& arguments, const fs::path& cwd) {
    return test_support::run_program(DAD_BIN, arguments, cwd);
}

// Nothing on standard output; standard error gives the reasons, if any, and
// the exit status whether there were any.
void expect_silent_success(const test_support::ProgramResult& result, const std::string& reasons = "") {
    EXPECT_EQ(result.exit_code, reasons.empty() ? 0 : 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, reasons);
}

TEST(DadProgram, WithoutFileNamesTheUsageGoesToStandardError) {
    test_support::TempDir folder;
    test_support::write_file(folder / "A.DAD", solid_picture(0xF00));
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"/b"}, {"/?", "/b"}}) {
        const auto result = run_dad(arguments, folder.path);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "Usage: dad [/b] [-o DIR] [--verbose] [--cycle] PICTURE ...\ndad: no picture named; dad --help tells "
                  "more\n");
        EXPECT_EQ(entries_of(folder.path), std::vector<std::string>{"A.DAD"});
    }
}

TEST(DadProgram, AWildcardConvertsEveryIffFileInNameOrder) {
    test_support::TempDir folder;
    test_support::write_file(folder / "one.iff", solid_picture(0x100));
    test_support::write_file(folder / "TWO.IFF", solid_picture(0x200));
    test_support::write_file(folder / "skip.dad", solid_picture(0x300));
    test_support::write_file(folder / "notes.txt", solid_picture(0x400));
    const auto result = run_dad({"--verbose", "*.IFF"}, folder.path);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "dad: TWO.GIF: written from TWO.IFF\ndad: one.gif: written from one.iff\n");
    // Each GIF is named in the case of its picture.
    EXPECT_EQ(gif_colour(folder / "one.gif"), 0x100);
    EXPECT_EQ(gif_colour(folder / "TWO.GIF"), 0x200);
    const std::vector<std::string> names = entries_of(folder.path);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) {
                                return fs::path(n).extension() == ".GIF" || fs::path(n).extension() == ".gif";
                            }),
              2);
    EXPECT_TRUE(std::find(names.begin(), names.end(), "skip.gif") == names.end());
}

TEST(DadProgram, ANameWithoutExtensionMatchesEveryExtension) {
    test_support::TempDir folder;
    test_support::write_file(folder / "PICTURE.DAD", solid_picture(0xABC));
    test_support::write_file(folder / "PICTURE.GIF", Bytes(100, 'x'));
    expect_silent_success(run_dad({"PICTURE"}, folder.path));
    EXPECT_EQ(entries_of(folder.path), (std::vector<std::string>{"PICTURE.DAD", "PICTURE.GIF"}));
    EXPECT_EQ(gif_colour(folder / "PICTURE.GIF"), 0xABC);
}

// A batch whose one file has vanished still converts the rest.
TEST(DadProgram, ANameThatMatchesNothingIsSaidToAndTheRestAreConverted) {
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"NOSUCH.DAD", "GOOD.DAD"}, {"GOOD.DAD", "NOSUCH.DAD"}}) {
        test_support::TempDir folder;
        test_support::write_file(folder / "GOOD.DAD", solid_picture(0x123));
        expect_silent_success(run_dad(names, folder.path), "dad: NOSUCH.DAD: matches no file\n");
        EXPECT_EQ(gif_colour(folder / "GOOD.GIF"), 0x123);
    }
}

TEST(DadProgram, ANameClimbingAboveTheRootIsPassedOver) {
    test_support::TempDir folder;
    test_support::write_file(folder / "GOOD.DAD", solid_picture(0x321));
    const std::string good = "C:" + fs::absolute(folder / "GOOD.DAD").string();
    expect_silent_success(run_dad({good}, "/"));
    EXPECT_EQ(gif_colour(folder / "GOOD.GIF"), 0x321);
    fs::remove(folder / "GOOD.GIF");
    // In the root directory of C: (the host's "/"): nothing is written for
    // it, and the names after it are converted.
    const std::string climbs = ": names no drive here, or climbs above the root\n";
    expect_silent_success(run_dad({"..\\A.DAD", good}, "/"), "dad: ..\\A.DAD" + climbs);
    EXPECT_EQ(gif_colour(folder / "GOOD.GIF"), 0x321);
    fs::remove(folder / "GOOD.GIF");
    expect_silent_success(run_dad({"C:\\..\\A.DAD", good}, folder.path), "dad: C:\\..\\A.DAD" + climbs);
    EXPECT_EQ(gif_colour(folder / "GOOD.GIF"), 0x321);
    fs::remove(folder / "GOOD.GIF");
    // Climbing that stays inside the drive is fine.
    const std::string round_about =
        "C:" + folder.path.string() + "/../" + folder.path.filename().string() + "/GOOD.DAD";
    expect_silent_success(run_dad({round_about}, "/"));
    EXPECT_EQ(gif_colour(folder / "GOOD.GIF"), 0x321);
}

TEST(DadProgram, GreyOutputToggles) {
    const std::vector<std::pair<std::vector<std::string>, uint16_t>> cases = {
        {{"PIC.DAD"}, 0xF00},        {{"/b", "PIC.DAD"}, 0x111},
        {{"/B", "PIC.DAD"}, 0x111},  {{"/b", "/b", "PIC.DAD"}, 0xF00},
        {{"/?b", "PIC.DAD"}, 0xF00}, {{"/b?", "PIC.DAD"}, 0x111},
        {{"PIC.DAD", "/b"}, 0x111},
    };
    for (const auto& [arguments, colour] : cases) {
        test_support::TempDir folder;
        test_support::write_file(folder / "PIC.DAD", solid_picture(0xF00));
        expect_silent_success(run_dad(arguments, folder.path));
        EXPECT_EQ(gif_colour(folder / "PIC.GIF"), colour) << testing::PrintToString(arguments);
    }
}

// find -exec dad {} + and xargs hand over hundreds of names at once.
TEST(DadProgram, EveryNameIsConvertedHoweverMany) {
    test_support::TempDir folder;
    std::vector<std::string> names;
    for (int i = 1; i <= 120; ++i) {
        names.push_back(numbered(i, ".DAD"));
        test_support::write_file(folder / names.back(), solid_picture(static_cast<uint16_t>(i)));
    }
    expect_silent_success(run_dad(names, folder.path));
    for (int i = 1; i <= 120; ++i) EXPECT_EQ(gif_colour(folder / numbered(i, ".GIF")), i) << i;
}

TEST(DadProgram, TheFirstFourBytesChooseTheReader) {
    test_support::TempDir folder;
    test_support::write_file(folder / "FORM.DAD", solid_picture(0x0F0));
    // Raw planes: every pixel red 15 (control 2, data 15).
    test_support::write_file(folder / "RAW.IFF", ham_test::raw_planes(std::vector<uint8_t>(320 * 200, 0x2F)));
    expect_silent_success(run_dad({"FORM.DAD", "RAW.IFF"}, folder.path));
    EXPECT_EQ(gif_colour(folder / "FORM.GIF"), 0x0F0);
    const auto raw = test_support::decode_gif_file(folder / "RAW.GIF");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->image_width, 320);
    EXPECT_EQ(raw->image_height, 200);
    EXPECT_EQ(gif_colour(folder / "RAW.GIF"), 0xF00);
}

TEST(DadProgram, AGifThatCannotBeWrittenIsReportedAndTheLoopGoesOn) {
    test_support::TempDir folder;
    test_support::write_file(folder / "A.DAD", solid_picture(0x111));
    test_support::write_file(folder / "B.DAD", solid_picture(0x222));
    fs::create_directory(folder / "A.GIF");
    const auto result = run_dad({"*.DAD"}, folder.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "Can't open file\n");
    EXPECT_EQ(gif_colour(folder / "B.GIF"), 0x222);
}

// The lines on standard error, each "dad: " and the reason after the file's name.
std::set<std::string> reasons(const std::string& err) {
    std::set<std::string> found;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("dad: ")) << line;
        line.erase(0, std::string_view("dad: ").size());
        const size_t name_end = line.rfind(".IFF: ") != std::string::npos ? line.rfind(".IFF: ") : line.rfind(".TXT: ");
        const size_t separator = line.find_last_of("\\/", name_end);
        found.insert(line.substr(separator == std::string::npos ? 0 : separator + 1));
    }
    return found;
}

TEST(DadProgram, EachPictureNotConvertedGetsItsReasonOnStandardError) {
    test_support::TempDir folder;
    test_support::write_file(folder / "EMPTY.IFF", ham_test::iff({ham_test::bmhd(8, 2, 6, 0)}));
    test_support::write_file(folder / "NINE.IFF",
                             ham_test::iff({ham_test::bmhd(8, 2, 9, 0), ham_test::chunk("BODY", {})}));
    const Bytes older(100, 'x');
    test_support::write_file(folder / "NINE.GIF", older);
    test_support::write_file(folder / "LAST.IFF", solid_picture(0x444));
    const auto result = run_dad({"*.IFF"}, folder.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(reasons(result.err), (std::set<std::string>{"EMPTY.IFF: no picture data (no BODY chunk)",
                                                          "NINE.IFF: 9 planes: not a picture kind dad reads"}));
    // The file as the user named it: in the folder as typed.
    EXPECT_NE(result.err.find("dad: NINE.IFF: 9 planes"), std::string::npos) << result.err;
    const auto named_with_folder = run_dad({folder.path.filename().string() + "/N*.IFF"}, folder.path.parent_path());
    EXPECT_EQ(named_with_folder.err,
              "dad: " + folder.path.filename().string() + "/NINE.IFF: 9 planes: not a picture kind dad reads\n");
    EXPECT_FALSE(fs::exists(folder / "EMPTY.GIF"));
    EXPECT_EQ(test_support::read_file(folder / "NINE.GIF"), older);
    EXPECT_EQ(gif_colour(folder / "LAST.GIF"), 0x444);
}

TEST(DadProgram, AnLbmFileIsConvertedWhenNamedInFullNotWhenAWildcardMatchesIt) {
    test_support::TempDir folder;
    // Deluxe Paint's chunky files: one byte per pixel, 8-bit colours (here
    // ones that 4 bits also hold).
    const Bytes chunky = ham_test::iff(
        {ham_test::bmhd(2, 1, 8, 0), ham_test::cmap({{0, 0, 0}, {0x55, 0x66, 0x77}}), ham_test::chunk("BODY", {1, 1})},
        "PBM ");
    test_support::write_file(folder / "PIC.LBM", chunky);
    test_support::write_file(folder / "HAM.LBM", solid_picture(0x0F0));
    test_support::write_file(folder / "NOTES.TXT", solid_picture(0x0F0));
    // No name converts anything, and each says so.
    for (const std::vector<std::string>& matched : {std::vector<std::string>{"*.*"}, {"PIC"}, {"*.LBM"}, {"P?C.LBM"}}) {
        expect_silent_success(run_dad(matched, folder.path),
                              "dad: " + matched.front() +
                                  ": no .DAD or .IFF file matches; an .LBM file is converted when named in full\n");
        EXPECT_EQ(entries_of(folder.path), (std::vector<std::string>{"HAM.LBM", "NOTES.TXT", "PIC.LBM"}))
            << testing::PrintToString(matched);
    }
    expect_silent_success(run_dad({"PIC.LBM", "ham.lbm"}, folder.path));
    EXPECT_EQ(gif_colour(folder / "PIC.GIF"), 0x567);
    EXPECT_EQ(gif_colour(folder / "HAM.GIF"), 0x0F0);
    const auto result = run_dad({"NOTES.TXT"}, folder.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(reasons(result.err),
              std::set<std::string>{"NOTES.TXT: not a .DAD, .IFF or .LBM file, nor a Deluxe Paint animation"});
}

TEST(DadProgram, PathsLongerThanTheOldBuffers) {
    test_support::TempDir folder;
    fs::path deep = folder.path;
    for (int i = 0; i < 6; ++i) deep /= "a_rather_long_directory_name_" + std::to_string(i);
    fs::create_directories(deep);
    test_support::write_file(deep / "LONG_PICTURE_NAME.DAD", solid_picture(0x555));
    // A leading "/" would make it an option group; the drive letter keeps it a name.
    const std::string argument = "C:" + fs::absolute(deep / "LONG_PICTURE_NAME.DAD").string();
    ASSERT_GT(argument.size(), 200u);
    expect_silent_success(run_dad({argument}, folder.path));
    EXPECT_EQ(gif_colour(deep / "LONG_PICTURE_NAME.GIF"), 0x555);
}

}  // namespace
