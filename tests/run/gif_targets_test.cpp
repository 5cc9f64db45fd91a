// What the real programs do to the place a GIF goes: only a regular file or
// a new name is written, any name that fits is written, and a signal leaves
// either the older GIF or the whole new one, never a part.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/child_run.h"
#include "support/entry_kind.h"
#include "support/pictures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::folder_names;
using Names = std::set<std::string>;

// One program's way of writing PIC.GIF from PIC.IFF.
struct Writer {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    const std::vector<uint8_t>& (*picture)();
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all{{"rastova", RASTOVA_BIN, {"PIC.IFF", "/NK"}, test_support::ordinary_picture},
                                         {"dad", DAD_BIN, {"PIC.IFF"}, test_support::ham_picture}};
    return all;
}

std::vector<uint8_t> gif_of(const Writer& writer) {
    test_support::TempDir dir;
    test_support::write_file(dir / "PIC.IFF", writer.picture());
    auto result = test_support::run_program(writer.program, writer.args, dir.path);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return test_support::read_file(dir / "PIC.GIF");
}

using test_support::EntryKind;
using test_support::kind_of_entry;

// Whatever a link at the GIF's name (in any case) leads to, it is refused
// and nothing it leads to is touched: a hostile archive may hold one.
TEST(GifTargets, ADeviceAPipeAFolderOrAnyLinkIsRefusedAndUntouched) {
    struct Target {
        std::string kind;
        std::string gif;  // the name it takes in the folder
        std::string refusal;
        void (*make)(const fs::path& gif, const fs::path& elsewhere);
    };
    const std::string not_regular = ", not a regular file; left as it is";
    const std::string a_link = "is a symbolic link; left as it is";
    const std::vector<Target> targets{
        {"a character device", "PIC.GIF", "is a character device" + not_regular,
         [](const fs::path& gif, const fs::path&) { ::mknod(gif.c_str(), S_IFCHR | 0666, makedev(1, 3)); }},
        {"a symbolic link to a character device", "PIC.GIF", a_link,
         [](const fs::path& gif, const fs::path& elsewhere) {
             ::mknod((elsewhere / "linked").c_str(), S_IFCHR | 0666, makedev(1, 3));
             fs::create_symlink(elsewhere / "linked", gif);
         }},
        {"a symbolic link to a file outside the folder", "pic.gif", a_link,
         [](const fs::path& gif, const fs::path& elsewhere) {
             test_support::write_file(elsewhere / "linked", std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'});
             fs::create_symlink(elsewhere / "linked", gif);
         }},
        {"a named pipe (FIFO)", "PIC.GIF", "is a named pipe (FIFO)" + not_regular,
         [](const fs::path& gif, const fs::path&) { ::mkfifo(gif.c_str(), 0666); }},
        {"a folder", "PIC.GIF", "is a folder" + not_regular,
         [](const fs::path& gif, const fs::path&) { fs::create_directory(gif); }},
    };
    for (const auto& writer : writers()) {
        for (const auto& target : targets) {
            SCOPED_TRACE(writer.name + ", " + target.kind);
            test_support::TempDir dir, elsewhere;
            test_support::write_file(dir / "PIC.IFF", writer.picture());
            target.make(dir / target.gif, elsewhere.path);
            if (!fs::exists(fs::symlink_status(dir / target.gif))) continue;  // no device nodes here
            const EntryKind before = kind_of_entry(dir / target.gif);
            const fs::path linked = elsewhere / "linked";
            const bool has_linked = fs::exists(fs::symlink_status(linked));
            const EntryKind linked_before = has_linked ? kind_of_entry(linked) : before;
            auto result = test_support::run_program(writer.program, writer.args, dir.path);
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_NE(result.err.find(writer.name + ": "), std::string::npos) << result.err;
            // rastova names the GIF as its picture was typed, dad as the host has it.
            const std::string gif = writer.name == "dad" ? target.gif : "PIC.GIF";
            EXPECT_NE(result.err.find(gif + ": " + target.refusal), std::string::npos) << result.err;
            if (writer.name == "rastova") {
                EXPECT_NE(result.out.find("\n 75 \n"), std::string::npos) << result.out;
            } else {
                EXPECT_EQ(result.out, "Can't open file\n");
            }
            EXPECT_EQ(kind_of_entry(dir / target.gif), before);
            if (has_linked) {
                EXPECT_EQ(kind_of_entry(linked), linked_before);
                if (fs::is_regular_file(linked)) {
                    EXPECT_EQ(test_support::read_file(linked), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
                }
            }
            EXPECT_EQ(folder_names(dir.path), (Names{target.gif, "PIC.IFF"}));
        }
    }
}

// Root's run once carried a set-user bit of an older GIF over to its own.
TEST(GifTargets, ANewGifTakesOnlyTheOlderOnesPermissions) {
    for (const auto& writer : writers()) {
        SCOPED_TRACE(writer.name);
        test_support::TempDir dir;
        test_support::write_file(dir / "PIC.IFF", writer.picture());
        test_support::write_file(dir / "PIC.GIF", std::vector<uint8_t>{'o', 'l', 'd'});
        ::chmod((dir / "PIC.GIF").c_str(), S_ISUID | S_ISGID | S_ISVTX | 0757);
        const auto result = test_support::run_program(writer.program, writer.args, dir.path, "y\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(test_support::read_file(dir / "PIC.GIF"), gif_of(writer));
        EXPECT_EQ(kind_of_entry(dir / "PIC.GIF").mode & 07777, static_cast<mode_t>(0757));
    }
}

TEST(GifNames, TheLongestNameTheFileSystemTakesIsWritten) {
    const std::string base(251, 'P');  // base.GIF is 255 bytes
    for (const auto& writer : writers()) {
        SCOPED_TRACE(writer.name);
        test_support::TempDir dir;
        test_support::write_file(dir / (base + ".IFF"), writer.picture());
        std::vector<std::string> args = writer.args;
        args[0] = base + ".IFF";
        auto result = test_support::run_program(writer.program, args, dir.path);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(folder_names(dir.path), (Names{base + ".GIF", base + ".IFF"}));
        EXPECT_EQ(test_support::read_file(dir / (base + ".GIF")), gif_of(writer));
    }
}

TEST(PictureKinds, APictureThatIsADevicePipeOrFolderIsSaidToBeOne) {
    struct Made {
        std::string kind;
        void (*make)(const fs::path& picture);
    };
    const std::vector<Made> made{
        {"a named pipe (FIFO)", [](const fs::path& picture) { ::mkfifo(picture.c_str(), 0666); }},
        {"a folder", [](const fs::path& picture) { fs::create_directory(picture); }},
        {"a character device",
         [](const fs::path& picture) { ::mknod(picture.c_str(), S_IFCHR | 0666, makedev(1, 3)); }},
    };
    for (const auto& picture : made) {
        SCOPED_TRACE(picture.kind);
        test_support::TempDir dir;
        picture.make(dir / "PIC.LBM");
        if (!fs::exists(fs::symlink_status(dir / "PIC.LBM"))) continue;  // no device nodes here
        auto result = test_support::run_program(RASTOVA_BIN, {"PIC", "/NK"}, dir.path);
        EXPECT_NE(result.out.find("PIC.LBM Does Not Exist Or Is Not In This Directory\n"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.err, "rastova: PIC.LBM: is " + picture.kind + ", not a picture file\n");
        EXPECT_EQ(folder_names(dir.path), (Names{"PIC.LBM"}));
    }
}

// How long a run takes here, so that signals can be spread over it: the
// quickest of a few, as a busy machine makes some runs far slower.
std::chrono::microseconds run_time(const Writer& writer, const fs::path& folder) {
    constexpr int tries = 3;
    auto quickest = std::chrono::microseconds::max();
    for (int i = 0; i < tries; ++i) {
        const auto start = std::chrono::steady_clock::now();
        test_support::wait_child(test_support::start_child(writer.program, writer.args, folder));
        quickest = std::min(
            quickest, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
    }
    return quickest;
}

TEST(GifSignals, ASignalDuringTheWriteLeavesTheOlderGifAndNothingElse) {
    constexpr int points = 16;
    const std::vector<uint8_t> older{'G', 'I', 'F', '8', '7', 'a', 'o', 'l', 'd'};
    for (const auto& writer : writers()) {
        const std::vector<uint8_t> whole = gif_of(writer);
        test_support::TempDir dir;
        test_support::write_file(dir / "PIC.IFF", writer.picture());
        const auto span = run_time(writer, dir.path);
        for (int signal_number : {SIGINT, SIGTERM}) {
            int cut_short = 0;
            for (int point = 0; point < points; ++point) {
                SCOPED_TRACE(writer.name + ", signal " + std::to_string(signal_number) + ", point " +
                             std::to_string(point));
                test_support::write_file(dir / "PIC.GIF", older);
                const pid_t child = test_support::start_child(writer.program, writer.args, dir.path);
                std::this_thread::sleep_for(span * 3 * point / (4 * points));
                ::kill(child, signal_number);
                const int status = test_support::wait_child(child);
                const auto gif = test_support::read_file(dir / "PIC.GIF");
                if (status == 128 + signal_number) {
                    ++cut_short;
                    EXPECT_TRUE(gif == older || gif == whole);
                } else {
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(gif, whole);
                }
                EXPECT_EQ(folder_names(dir.path), (Names{"PIC.GIF", "PIC.IFF"}));
            }
            EXPECT_GE(cut_short, points / 4) << writer.name;  // most come in time
        }
    }
}

}  // namespace
