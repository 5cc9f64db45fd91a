#include <gtest/gtest.h>

#include "base/run_exits.h"
#include "run/closing.h"
#include "run/file_checks.h"
#include "run/run_flow.h"
#include "support/case_names.h"
#include "support/gif_reader.h"
#include "support/netpbm.h"
#include "support/scripted_machine.h"

namespace {

using rastova::RunState;
using test_support::ScriptedMachine;

const std::string two_drive_prompt =
    "Not Enough Free Disk Space.\n"
    "You will have to put a formatted disk in Drive B:\n"
    "And a disk with COMMAND.COM and the RASTOVA files in Drive A:\n"
    "Hit <ESC> to quit - any other key to continue.\n\n";

RunState lbm_state(const std::string& picture = "PIC.LBM", const std::string& gif = "PIC.GIF") {
    RunState state;
    state.picture_path = picture;
    state.gif_path = gif;
    return state;
}

struct SpaceCase {
    platform::FreeSpace space;
    bool prompts;
};

std::string case_name(const SpaceCase& c) {
    return std::to_string(c.space.sectors_per_cluster * c.space.free_clusters * c.space.bytes_per_sector) + "Bytes";
}
void PrintTo(const SpaceCase& c, std::ostream* os) { *os << case_name(c); }

class FreeSpace : public testing::TestWithParam<SpaceCase> {};

TEST_P(FreeSpace, PromptsForTwoDrivesBelowOneHundredThousandBytes) {
    ScriptedMachine scripted;
    scripted.machine.files.script_free_space('C', GetParam().space);
    test_support::write_text(scripted.drive('C') / "PIC.LBM", "x");
    scripted.machine.console.scripted_keys.push_back(platform::key_escape);
    RunState state = lbm_state();
    if (GetParam().prompts) {
        EXPECT_THROW(rastova::check_files_and_disk(state, scripted.machine), rastova::GoToClosingSequence);
        EXPECT_EQ(scripted.machine.console.transcript, two_drive_prompt);
        EXPECT_EQ(state.floppy_mode, 0);
        EXPECT_EQ(scripted.machine.files.get_current_drive(), 'C');
    } else {
        rastova::check_files_and_disk(state, scripted.machine);
        EXPECT_EQ(scripted.machine.console.transcript, "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, FreeSpace,
                         testing::Values(SpaceCase{{1, 369, 271}, true},     // 99,999 bytes
                                         SpaceCase{{1, 200, 500}, false},    // 100,000 bytes
                                         SpaceCase{{4, 40000, 512}, false},  // 81,920,000 bytes
                                         SpaceCase{{0xFFFF, 0, 0}, true}),
                         test_support::ByCaseName{});  // no such drive

struct TwoDriveRun : testing::Test {
    TwoDriveRun() {
        scripted.machine.files.select_drive('A');
        scripted.machine.files.script_free_space('A', {1, 10, 512});
        scripted.machine.program.environment = {"COMSPEC=A:\\COMMAND.COM", "PROMPT=$P$G", "PATH=C:\\DOS",
                                                "TEMP=C:\\TMP"};
        scripted.machine.console.scripted_keys.push_back(' ');
        test_support::write_text(scripted.drive('A') / "PIC.LBM", "x");
    }
    ScriptedMachine scripted;
};

TEST_F(TwoDriveRun, ReadsThePictureFromTheHomeDriveAndKeepsOnlyComspecAndPath) {
    RunState state = lbm_state();
    rastova::check_files_and_disk(state, scripted.machine);
    EXPECT_EQ(state.floppy_mode, 1);
    EXPECT_EQ(state.home_drive, "A:");
    EXPECT_EQ(state.picture_path, "A:PIC.LBM");
    EXPECT_EQ(state.gif_path, "PIC.GIF");
    EXPECT_EQ(scripted.machine.files.get_current_drive(), 'B');
    EXPECT_EQ(scripted.machine.program.environment,
              (std::vector<std::string>{"COMSPEC=A:\\COMMAND.COM", "PATH=A:\\;B:\\"}));

    scripted.machine.console.scripted_keys.push_back(' ');
    rastova::closing_sequence(state, scripted.machine);
    EXPECT_EQ(scripted.machine.files.get_current_drive(), 'A');
}

TEST_F(TwoDriveRun, WithoutComspecNamesTheHomeDrivesInterpreter) {
    scripted.machine.program.environment = {"PATH=C:\\DOS"};
    RunState state = lbm_state();
    rastova::check_files_and_disk(state, scripted.machine);
    EXPECT_EQ(scripted.machine.program.environment,
              (std::vector<std::string>{"COMSPEC=A:\\COMMAND.COM", "PATH=A:\\;B:\\"}));
}

TEST_F(TwoDriveRun, ErrorTrapAlsoReturnsToTheHomeDrive) {
    RunState state = lbm_state();
    rastova::check_files_and_disk(state, scripted.machine);
    state.no_keypress = 1;
    rastova::error_trap(state, scripted.machine, platform::dos_error::file_not_found);
    EXPECT_EQ(scripted.machine.files.get_current_drive(), 'A');
}

TEST_F(TwoDriveRun, APictureNameWithADriveBecomesInvalid) {
    RunState state = lbm_state("C:PIC.LBM");
    EXPECT_THROW(rastova::check_files_and_disk(state, scripted.machine), rastova::GoToClosingSequence);
    EXPECT_NE(scripted.machine.console.transcript.find("A:C:PIC.LBM Does Not Exist Or Is Not In This Directory\n"),
              std::string::npos);
}

struct EnvironmentCase {
    const char* name;
    std::vector<std::string> environment;
    size_t capacity;
    int error;
};

std::string case_name(const EnvironmentCase& c) { return c.name; }
void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << case_name(c); }

class EnvironmentErrors : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(EnvironmentErrors, ReachTheTrapWithTheirNumbers) {
    ScriptedMachine scripted;
    scripted.machine.files.script_free_space('C', {1, 1, 512});
    scripted.machine.program.environment = GetParam().environment;
    scripted.machine.program.environment_capacity = GetParam().capacity;
    scripted.machine.console.scripted_keys.push_back(' ');
    test_support::write_text(scripted.drive('C') / "PIC.LBM", "x");
    RunState state = lbm_state();
    int number = 0;
    try {
        rastova::check_files_and_disk(state, scripted.machine);
    } catch (const rastova::RunError& e) {
        number = e.number;
    } catch (const platform::PlatformError& e) {
        number = e.number;
    }
    EXPECT_EQ(number, GetParam().error);
}

std::vector<std::string> entries(int count) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back("V" + std::to_string(i) + "=1");
    return result;
}

INSTANTIATE_TEST_SUITE_P(Rewrite, EnvironmentErrors,
                         testing::Values(EnvironmentCase{"Entries101", entries(101), 32768, 9},
                                         EnvironmentCase{"Entries100", entries(100), 32768, 0},
                                         EnvironmentCase{"AnEntryWithoutEquals", {"PATH=C:\\", "BROKEN"}, 32768, 5},
                                         EnvironmentCase{"NoRoomLeft", {"PATH=C:\\"}, 24, 7}),
                         test_support::ByCaseName{});

TEST(MissingPicture, IsReportedAndEndsThroughTheClosingSequence) {
    ScriptedMachine scripted;
    RunState state = lbm_state("NOSUCH.LBM", "NOSUCH.GIF");
    EXPECT_THROW(rastova::check_files_and_disk(state, scripted.machine), rastova::GoToClosingSequence);
    EXPECT_EQ(scripted.machine.console.transcript, "NOSUCH.LBM Does Not Exist Or Is Not In This Directory\n");
}

TEST(OverwriteQuestion, AmigaPicturesAreNeverAsked) {
    ScriptedMachine scripted;
    test_support::write_text(scripted.drive('C') / "PIC.IFF", "x");
    test_support::write_text(scripted.drive('C') / "PIC.GIF", "x");
    RunState state = lbm_state("PIC.IFF");
    rastova::check_files_and_disk(state, scripted.machine);
    EXPECT_EQ(scripted.machine.console.transcript, "");
}

struct AnswerCase {
    std::vector<std::string> lines;
    std::string gif_path;
    int questions;
};

std::string case_name(const AnswerCase& c) { return test_support::name_from(c.lines); }
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << case_name(c); }

class OverwriteQuestion : public testing::TestWithParam<AnswerCase> {};

TEST_P(OverwriteQuestion, AsksUntilTheNameIsFreeOrTheAnswerIsNotN) {
    ScriptedMachine scripted;
    for (const char* name : {"PIC.LBM", "pic.gif", "OTHER.GIF"})
        test_support::write_text(scripted.drive('C') / name, "x");
    for (const auto& line : GetParam().lines) scripted.machine.console.scripted_lines.push_back(line);
    RunState state = lbm_state();
    rastova::check_files_and_disk(state, scripted.machine);
    EXPECT_EQ(state.gif_path, GetParam().gif_path);
    const std::string& text = scripted.machine.console.transcript;
    int questions = 0;
    for (size_t at = text.find("Already Exists - Overwrite It ? "); at != std::string::npos;
         at = text.find("Already Exists - Overwrite It ? ", at + 1))
        ++questions;
    EXPECT_EQ(questions, GetParam().questions);
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwriteQuestion,
                         testing::Values(AnswerCase{{"NO"}, "PIC.GIF", 1}, AnswerCase{{""}, "PIC.GIF", 1},
                                         AnswerCase{{"y"}, "PIC.GIF", 1}, AnswerCase{{"n", "NEW"}, "NEW.GIF", 1},
                                         AnswerCase{{"n", "OTHER", "N", "THIRD"}, "THIRD.GIF", 2},
                                         AnswerCase{{"n", "OTHER", "yes"}, "OTHER.GIF", 2}),
                         test_support::ByCaseName{});

TEST(OverwriteQuestion, ComesBackOnTheSameRow) {
    ScriptedMachine scripted;
    for (const char* name : {"PIC.LBM", "PIC.GIF", "OTHER.GIF"})
        test_support::write_text(scripted.drive('C') / name, "x");
    auto& console = scripted.machine.console;
    console.move_cursor(5, 1);
    console.scripted_lines = {"n", "OTHER", "n", "FREE"};
    RunState state = lbm_state();
    std::vector<int> rows;
    console.before_keyboard = [&] {
        const std::string& text = console.transcript;
        if (text.find("Overwrite It", text.size() - std::min<size_t>(text.size(), 16)) != std::string::npos)
            rows.push_back(console.row);
    };
    rastova::check_files_and_disk(state, scripted.machine);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], rows[1]);
}

}  // namespace

namespace {

TEST(TwoDriveWholeRun, ReadsFromAWritesToBAndEndsOnA) {
    test_support::ScriptedMachine scripted({"PIC.LBM", "/NK"});
    auto& machine = scripted.machine;
    machine.files.select_drive('A');
    machine.files.script_free_space('A', {1, 100, 512});
    machine.console.scripted_keys.push_back(' ');
    test_support::Ppm picture{320, 200, std::vector<uint8_t>(320 * 200 * 3, 0)};
    for (size_t i = 0; i < picture.rgb.size(); i += 3) picture.rgb[i] = static_cast<uint8_t>(i % 7 ? 255 : 0);
    test_support::write_file(scripted.drive('A') / "PIC.LBM", test_support::make_ilbm(picture, {"-fixplanes", "2"}));

    EXPECT_EQ(rastova::run_rastova(machine), 0);
    EXPECT_TRUE(std::filesystem::exists(scripted.drive('B') / "PIC.GIF"));
    EXPECT_FALSE(std::filesystem::exists(scripted.drive('A') / "PIC.GIF"));
    EXPECT_TRUE(test_support::decode_gif_file(scripted.drive('B') / "PIC.GIF").has_value());
    EXPECT_EQ(machine.program.environment.size(), 2u);
    EXPECT_EQ(machine.files.get_current_drive(), 'A');
}

}  // namespace
