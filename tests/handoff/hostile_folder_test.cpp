// The hand-off as a hostile archive or neighbour sets it up, on the real
// programs: converters planted in the folder of pictures, converters that
// anyone may change, links, a lock held on the folders, and signals that
// used to end the run while the converter went on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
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
using namespace std::chrono_literals;

constexpr uid_t nobody = 65534;
constexpr auto patience = 30s;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool installed_converter() { return fs::exists(fs::path(RASTOVA_CONVERTER_DIR) / "DAD.OVL"); }

void put_converter(const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::copy_file(DAD_OVL, file);
    fs::permissions(file, fs::perms(0755));
}

// A shell script that leaves a mark when it runs; what an archive would plant.
void put_script(const fs::path& file, const std::string& body, fs::perms mode = fs::perms(0755)) {
    fs::create_directories(file.parent_path());
    test_support::write_text(file, "#!/bin/sh\n" + body);
    fs::permissions(file, mode);
}

using handoff_test::single_run_gif;

// A copy of the main program in bin/, with the real converter beside it when
// asked, and a folder of pictures, work/, that holds one hold-and-modify
// picture. marker is where a planted program would leave its mark.
struct Layout {
    explicit Layout(bool converter_beside = true) {
        rastova = test_support::program_copy(RASTOVA_BIN, bin);
        if (converter_beside) put_converter(bin / "DAD.OVL");
        fs::create_directories(work);
        test_support::write_file(work / "PIC.IFF", test_support::ham_picture());
    }
    std::string planted_body() const { return "touch '" + marker.string() + "'\n"; }
    test_support::ProgramResult run(std::string_view typed = {}) const {
        return test_support::run_program(rastova, {"PIC.IFF", "ND", "/NK"}, work, typed);
    }

    test_support::TempDir root;
    fs::path bin = root / "bin";
    fs::path work = root / "work";
    fs::path marker = root / "planted-program-ran";
    fs::path rastova;
};

TEST(HostileFolder, AConverterPlantedInTheCurrentFolderIsNeverRun) {
    struct Case {
        const char* what;
        std::function<void(const Layout&)> plant;
    };
    const std::vector<Case> cases{
        {"DAD.OVL", [](const Layout& l) { put_script(l.work / "DAD.OVL", l.planted_body()); }},
        {"DAD.EXE", [](const Layout& l) { put_script(l.work / "DAD.EXE", l.planted_body()); }},
        {"a DAD.OVL link to a script elsewhere",
         [](const Layout& l) {
             put_script(l.root / "elsewhere" / "script", l.planted_body());
             fs::create_symlink(l.root / "elsewhere" / "script", l.work / "DAD.OVL");
         }},
        {"all of them, and a DAD.EXE beside the program",
         [](const Layout& l) {
             put_script(l.work / "DAD.OVL", l.planted_body());
             put_script(l.work / "DAD.EXE", l.planted_body());
             put_script(l.bin / "DAD.EXE", l.planted_body());
         }},
    };
    for (const Case& c : cases) {
        for (const bool converter_beside : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (converter_beside ? ", converter beside" : ", no converter"));
            if (!converter_beside && installed_converter()) continue;  // an installed one would run
            Layout layout(converter_beside);
            c.plant(layout);
            const Names before = folder_names(layout.work);
            const auto result = layout.run();
            EXPECT_EQ(result.exit_code, converter_beside ? 0 : 1);
            EXPECT_FALSE(fs::exists(layout.marker)) << "the planted program ran";
            Names after = before;
            if (converter_beside) {
                EXPECT_EQ(result.err, "");
                EXPECT_EQ(test_support::read_file(layout.work / "PIC.GIF"), single_run_gif());
                after.insert("PIC.GIF");
            } else {
                // Asked, and the empty answer names no folder.
                EXPECT_TRUE(holds(result.out, "Where is it ?")) << result.out;
                EXPECT_TRUE(holds(result.err, "no folder was typed, and the current folder is not searched"))
                    << result.err;
            }
            EXPECT_EQ(folder_names(layout.work), after);
        }
    }
}

// A converter that someone else could have changed is named with the reason
// and passed over; the one the user then names runs.
TEST(HostileFolder, AConverterOthersMayChangeIsRefusedAndTheQuestionFollows) {
    struct Case {
        const char* what;
        fs::perms mode;
        bool strangers;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"writable by all", fs::perms(0777), false, "is writable by others; not run"},
        {"writable by its group", fs::perms(0775), false, "is writable by its group; not run"},
        {"another user's", fs::perms(0755), true, "belongs to another user (uid 65534); not run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (installed_converter()) GTEST_SKIP() << "an installed converter is found first";
        Layout layout(false);
        put_script(layout.bin / "DAD.OVL", layout.planted_body(), c.mode);
        if (c.strangers) {
            if (::geteuid() != 0) continue;  // only root can give a file to another user
            ASSERT_EQ(::chown((layout.bin / "DAD.OVL").c_str(), nobody, nobody), 0);
        }
        put_converter(layout.root / "tools" / "DAD.OVL");
        const auto result = layout.run((layout.root / "tools").string() + "\n");
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_TRUE(holds(result.err, "rastova: ")) << result.err;
        EXPECT_TRUE(holds(result.err, "DAD.OVL: " + c.reason + "\n")) << result.err;
        EXPECT_TRUE(holds(result.out, "The DAD overlay file is not in this directory\nWhere is it ?")) << result.out;
        EXPECT_FALSE(fs::exists(layout.marker)) << "the refused converter ran";
        EXPECT_EQ(test_support::read_file(layout.work / "PIC.GIF"), single_run_gif());
    }
}

TEST(HostileFolder, AConverterLinkTypedAtTheQuestionIsRefused) {
    if (installed_converter()) GTEST_SKIP() << "an installed converter is found first";
    Layout layout(false);
    put_converter(layout.root / "real" / "DAD.OVL");
    fs::create_directories(layout.root / "tools");
    fs::create_symlink(layout.root / "real" / "DAD.OVL", layout.root / "tools" / "DAD.OVL");
    const auto result = layout.run((layout.root / "tools").string() + "/\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(holds(result.out, "Where is it ?")) << result.out;
    EXPECT_TRUE(holds(result.out, "Ooops..something went wrong.")) << result.out;
    EXPECT_TRUE(holds(result.err, "DAD.OVL: is a symbolic link; not run (error 75)")) << result.err;
    EXPECT_EQ(folder_names(layout.work), (Names{"PIC.IFF"}));
}

// Another process holds an exclusive flock on the folder of pictures and on
// the converter's folder, as any user who can read them may, and never lets go.
TEST(HostileFolder, ALockHeldOnTheFoldersNoLongerHoldsTheRunUp) {
    Layout layout;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        for (const fs::path& folder : {layout.work, layout.bin}) {
            const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) ::_exit(1);
        }
        (void)!::write(ready[1], "l", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ::close(ready[0]);

    const pid_t run = test_support::start_child(layout.rastova, {"PIC.IFF", "/NK"}, layout.work);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(run, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (ended == 0) {
        ::kill(run, SIGKILL);
        ::waitpid(run, &status, 0);
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_NE(ended, 0) << "the run waited for the lock";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test_support::read_file(layout.work / "PIC.GIF"), single_run_gif());
}

// Long enough for any signal to come, short enough not to hold a broken run
// up for ever.
constexpr const char* waits_a_while = "i=0; while [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done\n";

// Each signal sent to the main program alone while the converter runs
// reaches the converter, which takes its time to end; the main program ends
// by the signal only after it, and nothing in either folder is renamed.
TEST(HostileFolder, EverySignalThatWouldEndTheRunReachesTheConverterFirst) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's core would be a stray file
    const std::vector<int> signals{SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,      SIGPIPE,
                                   SIGXCPU, SIGVTALRM, SIGPROF, SIGXFSZ, SIGIO,   SIGPWR,  SIGRTMIN + 1, SIGRTMAX};
    for (const int signal_number : signals) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(signal_number) + " " + ::strsignal(signal_number));
        Layout layout(false);
        const fs::path marks = layout.root / "marks";
        fs::create_directories(marks);
        const std::string sig = std::to_string(signal_number);
        put_script(layout.bin / "DAD.OVL", "trap 'echo " + sig + " > \"" + (marks / "got").string() +
                                               "\"; sleep 0.2; : > \"" + (marks / "finished").string() +
                                               "\"; exit 0' " + sig + "\n: > \"" + (marks / "started").string() +
                                               "\"\n" + waits_a_while);
        const Names bin_before = folder_names(layout.bin);
        const pid_t run = test_support::start_child(layout.rastova, {"PIC.IFF", "/NK"}, layout.work);
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!fs::exists(marks / "started") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(fs::exists(marks / "started"));
        ::kill(run, signal_number);
        const int status = test_support::wait_child(run);
        EXPECT_EQ(status, 128 + signal_number);
        EXPECT_TRUE(fs::exists(marks / "finished")) << "the run ended before the converter";
        ASSERT_TRUE(fs::exists(marks / "got"));
        const auto got = test_support::read_file(marks / "got");
        EXPECT_EQ(std::string(got.begin(), got.end()), sig + "\n");
        EXPECT_EQ(folder_names(layout.bin), bin_before);
        EXPECT_EQ(folder_names(layout.work), (Names{"PIC.IFF"}));
    }
}

}  // namespace
