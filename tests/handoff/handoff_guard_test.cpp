// The hand-off to the real converter as users meet it: many runs at once in
// one folder, signals at any moment, the converter beside the program in a
// folder that may not be written. Each runs the converter beside the build's
// program, which must stay as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include "single_run_gif.h"
#include "support/child_run.h"
#include "support/pictures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::folder_names;
using Names = std::set<std::string>;

const std::vector<uint8_t>& converter() {
    static const std::vector<uint8_t> bytes = test_support::read_file(DAD_OVL);
    return bytes;
}

fs::path build_converter() { return fs::path(RASTOVA_BIN).parent_path() / "DAD.OVL"; }

using handoff_test::single_run_gif;

struct HamFolder {
    void picture(const std::string& name) { test_support::write_file(dir / name, test_support::ham_picture()); }
    test_support::TempDir dir;
};

std::string numbered(int i, const char* extension) {
    std::string name = std::to_string(100 + i);
    name.insert(name.begin(), 'P');
    return name.append(extension);
}
std::string picture_name(int i) { return numbered(i, ".IFF"); }
std::string gif_name(int i) { return numbered(i, ".GIF"); }

TEST(HandOffGuard, SixtyRunsTenAtATimeInOneFolderAllSucceed) {
    constexpr int runs = 60;
    constexpr size_t at_once = 10;
    HamFolder folder;
    Names expected;
    for (int i = 0; i < runs; ++i) {
        folder.picture(picture_name(i));
        expected.insert({picture_name(i), gif_name(i)});
    }
    std::map<pid_t, int> running;
    auto finish_one = [&] {
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, 0);
        ASSERT_TRUE(running.count(done));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << picture_name(running[done]);
        running.erase(done);
    };
    for (int i = 0; i < runs; ++i) {
        if (running.size() == at_once) finish_one();
        running[test_support::start_child(RASTOVA_BIN, {picture_name(i), "/NK"}, folder.dir.path)] = i;
    }
    while (!running.empty()) finish_one();
    EXPECT_EQ(folder_names(folder.dir.path), expected);
    for (int i = 0; i < runs; ++i) EXPECT_EQ(test_support::read_file(folder.dir / gif_name(i)), single_run_gif()) << i;
    EXPECT_EQ(test_support::read_file(build_converter()), converter());
}

// Sent to the main program alone, or to its process group as a terminal's
// Ctrl-C is (the converter then has it twice).
TEST(HandOffGuard, ASignalAtAnyPointLeavesTheConverterAsItWasAndNoPartOfAGif) {
    constexpr int points = 12;
    const std::vector<uint8_t> older{'G', 'I', 'F', '8', '7', 'a', 'o', 'l', 'd'};
    HamFolder folder;
    folder.picture("PIC.IFF");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(test_support::run_program(RASTOVA_BIN, {"PIC.IFF", "/NK"}, folder.dir.path).exit_code, 0);
    const auto span = std::chrono::steady_clock::now() - start;
    for (int signal_number : {SIGINT, SIGTERM, SIGUSR1}) {
        int cut_short = 0;
        for (int point = 0; point < 2 * points; ++point) {
            const bool to_group = point % 2 == 1;
            SCOPED_TRACE("signal " + std::to_string(signal_number) + ", point " + std::to_string(point));
            test_support::write_file(folder.dir / "PIC.GIF", older);
            const pid_t child = test_support::start_child(RASTOVA_BIN, {"PIC.IFF", "/NK"}, folder.dir.path, true);
            std::this_thread::sleep_for(span * 3 * (point / 2) / (4 * points));
            ::kill(to_group ? -child : child, signal_number);
            const int status = test_support::wait_child(child);
            if (status == 128 + signal_number) {
                ++cut_short;
            } else {
                EXPECT_EQ(status, 0);
            }
            const auto gif = test_support::read_file(folder.dir / "PIC.GIF");
            EXPECT_TRUE(gif == older || gif == single_run_gif());
            if (status == 0) {
                EXPECT_EQ(gif, single_run_gif());
            }
            EXPECT_EQ(folder_names(folder.dir.path), (Names{"PIC.GIF", "PIC.IFF"}));
            EXPECT_EQ(folder_names(build_converter().parent_path()).count("DAD.EXE"), 0u);
            EXPECT_EQ(test_support::read_file(build_converter()), converter());
        }
        // The points are spread over one calibrated run; on a loaded machine a
        // later run may be quicker, so only a quarter must land before its end.
        EXPECT_GE(cut_short, points / 4) << "enough come in time";
    }
}

// An install: the programs in a folder of their own that the user may not
// write, the pictures elsewhere. The converter runs under its own name there.
TEST(HandOffGuard, TheConverterBesideTheProgramInAFolderThatMayNotBeWrittenRunsUnderItsOwnName) {
    constexpr uid_t nobody = 65534;
    test_support::TempDir install, work;
    const fs::path bin = install / "bin";
    const auto rastova = test_support::program_copy(RASTOVA_BIN, bin);
    fs::copy_file(DAD_OVL, bin / "DAD.OVL");
    ::chmod(bin.c_str(), 0555);
    ::chmod(install.path.c_str(), 0755);
    test_support::write_file(work / "PIC.IFF", test_support::ham_picture());
    int status = 0;
    if (::geteuid() == 0) {
        // Root writes every folder: the run is the user's.
        ::chmod(work.path.c_str(), 0777);
        status = test_support::run_as_user(nobody, nobody, rastova, {"PIC.IFF", "/NK"}, work.path);
    } else {
        status = test_support::wait_child(test_support::start_child(rastova, {"PIC.IFF", "/NK"}, work.path));
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(folder_names(work.path), (Names{"PIC.GIF", "PIC.IFF"}));
    EXPECT_EQ(test_support::read_file(work / "PIC.GIF"), single_run_gif());
    EXPECT_EQ(folder_names(bin), (Names{"DAD.OVL", "rastova"}));
    ::chmod(bin.c_str(), 0755);

    // Beside a program whose folder may be written, it runs in place as well.
    fs::remove(work / "PIC.GIF");
    auto result = test_support::run_program(rastova, {"PIC.IFF", "/NK"}, work.path);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out.find("Where is it ?"), std::string::npos) << result.out;
    EXPECT_EQ(test_support::read_file(work / "PIC.GIF"), single_run_gif());
    EXPECT_EQ(folder_names(bin), (Names{"DAD.OVL", "rastova"}));
}

TEST(HandOffGuard, APictureNameWithAWildcardIsRefusedBeforeAnythingRuns) {
    HamFolder folder;
    folder.picture("x*.iff");
    folder.picture("xa.iff");
    const std::vector<uint8_t> older{'o', 'l', 'd'};
    test_support::write_file(folder.dir / "xa.gif", older);
    for (const std::string name : {"x*.iff", "x?.iff"}) {
        auto result = test_support::run_program(RASTOVA_BIN, {name, "/NK"}, folder.dir.path);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out.find("Patience"), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("may not hold * or ?"), std::string::npos) << result.err;
        EXPECT_EQ(test_support::read_file(folder.dir / "xa.gif"), older);
        EXPECT_EQ(folder_names(folder.dir.path), (Names{"x*.iff", "xa.gif", "xa.iff"}));
    }
}

}  // namespace
