#include "platform/dos/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>

#include "error_number.h"
#include "platform/dos/dos_names.h"
#include "platform/host/code_page.h"
#include "platform/host/program.h"
#include "support/entry_kind.h"
#include "support/temp_dir.h"

namespace {

using platform::DosFiles;
using platform::FreeSpace;
using platform_test::error_number_of;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_text;
namespace fs = std::filesystem;
namespace dos_error = platform::dos_error;
using Names = std::vector<std::string>;

// A machine with A: and B: on temporary folders, A: current.
struct TwoDrives {
    TempDir a, b;
    DosFiles files;
    TwoDrives() {
        files.add_drive('A', a.path);
        files.add_drive('B', b.path);
        files.select_drive('A');
    }
};

std::string upper_cased_to_lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string read_all(DosFiles& files, std::string_view name) {
    auto handle = files.open_read(name);
    auto bytes = files.read(handle, 1 << 16);
    files.close(handle);
    return {bytes.begin(), bytes.end()};
}

TEST(DosNames, UpperCasedNamesFindLowerCaseFilesThroughLowerCaseDirectories) {
    TwoDrives machine;
    fs::create_directories(machine.a / "pics/old");
    write_text(machine.a / "pics/old/cat.lbm", "cat");

    for (const char* name :
         {"PICS\\OLD\\CAT.LBM", "\\PICS/OLD\\CAT.LBM", "A:PICS\\OLD\\CAT.LBM", "a:\\Pics\\Old\\Cat.Lbm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(machine.files.resolve(name), machine.a / "pics/old/cat.lbm");
        EXPECT_TRUE(machine.files.file_exists(name));
        EXPECT_EQ(read_all(machine.files, name), "cat");
    }
}

TEST(DosNames, AnExactMatchWinsOverOneThatDiffersInCase) {
    TwoDrives machine;
    write_text(machine.a / "pic.gif", "lower");
    write_text(machine.a / "PIC.GIF", "upper");
    write_text(machine.a / "Pic.Gif", "mixed");

    EXPECT_EQ(read_all(machine.files, "PIC.GIF"), "upper");
    EXPECT_EQ(read_all(machine.files, "pic.gif"), "lower");
    EXPECT_EQ(read_all(machine.files, "Pic.Gif"), "mixed");
}

// A name spelt as the host spells it is taken at once; one that climbs or
// differs in case is walked; both end where the walk ends.
TEST(DosNames, NamesAsTheyStandAndWalkedOnesMeetTheSameEntries) {
    TwoDrives machine;
    fs::create_directories(machine.a / "pics/old");
    write_text(machine.a / "pics/old/cat.lbm", "cat");
    fs::create_directory_symlink("pics/old", machine.a / "linked");
    fs::create_symlink("nowhere", machine.a / "pics/old/dangling");
    fs::create_symlink("cat.lbm", machine.a / "pics/old/catlink");

    // What the look-up saw on the way also answers whether a readable
    // regular file is there.
    const struct {
        const char* name;
        const char* path;
        bool file;
    } cases[] = {
        {"pics/old/cat.lbm", "pics/old/cat.lbm", true},
        {"linked/cat.lbm", "linked/cat.lbm", true},
        {"LINKED\\CAT.LBM", "linked/cat.lbm", true},
        {"pics/old/./cat.lbm", "pics/old/cat.lbm", true},
        {"pics/old/../old/CAT.LBM", "pics/old/cat.lbm", true},
        {"pics/old/catlink", "pics/old/catlink", true},
        {"PICS\\OLD\\CATLINK", "pics/old/catlink", true},
        {"pics/OLD/new.gif", "pics/old/new.gif", false},
        {"pics/old/new.gif", "pics/old/new.gif", false},
        {"pics/old/dangling", "pics/old/dangling", false},
        {"PICS\\OLD\\DANGLING", "pics/old/dangling", false},
        {"pics/./old/.", "pics/old", false},
        {"PICS\\OLD\\.", "pics/old", false},
        {"PICS\\OLD", "pics/old", false},
        {"linked/.", "linked", false},
        {"LINKED", "linked", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(machine.files.resolve(c.name), machine.a / c.path);
        EXPECT_EQ(machine.files.file_exists(c.name), c.file);
    }
    EXPECT_EQ(error_number_of([&] { machine.files.resolve("pics/old/dangling/cat.lbm"); }), dos_error::path_not_found);
    EXPECT_EQ(error_number_of([&] { machine.files.resolve("pics/old/cat.lbm/x"); }), dos_error::path_not_found);
    EXPECT_EQ(error_number_of([&] { machine.files.resolve("pics/old/cat.lbm/."); }), dos_error::path_not_found);
}

TEST(DosNames, ANewFileKeepsItsNameAsGivenAndAnExistingOneIsReused) {
    TwoDrives machine;
    fs::create_directory(machine.a / "out");
    machine.files.close(machine.files.create("OUT\\New.GIF"));
    EXPECT_TRUE(fs::exists(machine.a / "out/New.GIF"));

    write_text(machine.a / "out/old.gif", "old");
    machine.files.close(machine.files.create("OUT\\OLD.GIF"));
    EXPECT_FALSE(fs::exists(machine.a / "out/OLD.GIF"));
    EXPECT_EQ(fs::file_size(machine.a / "out/old.gif"), 0u);
}

TEST(DosNames, NewFilesTakeTheCaseOfTheFileTheyAreMadeFrom) {
    const std::vector<std::array<std::string, 3>> cases = {
        // new name, model, host name
        {"PIC.GIF", "pic.lbm", "pic.gif"},
        {"PIC.GIF", "PIC.LBM", "PIC.GIF"},
        {"HAM.GIF", "Ham.iff", "Ham.gif"},
        {"HAM.GIF", "ham.Iff", "ham.Gif"},
        {"PIC.GIF", "pic.lBM", "pic.gIF"},
        {"PIC.GIFF", "pic.lb", "pic.giff"},     // past the model's end as its last letter
        {"other.GIF", "pic.lbm", "other.gif"},  // another stem stays as given
        {"OTHER", "pic.lbm", "OTHER"},
        {"MY PIC.GIF", "my pic.lbm", "my pic.gif"},
        {"A.B.GIF", "a.b.dad", "a.b.gif"},
    };
    for (const auto& [name, model, host] : cases)
        EXPECT_EQ(platform::cased_like(name, model), host) << name << " " << model;

    TwoDrives machine;
    write_text(machine.a / "Ham.iff", "picture");
    machine.files.name_new_files_after("HAM.IFF");
    machine.files.close(machine.files.create("HAM.GIF"));
    machine.files.commit_replacement(machine.files.create_replacement("HAM.BAK"));
    EXPECT_TRUE(fs::exists(machine.a / "Ham.gif"));
    EXPECT_TRUE(fs::exists(machine.a / "Ham.bak"));
    // An existing file of another case is written in its place.
    write_text(machine.a / "HAM.TXT", "old");
    machine.files.commit_replacement(machine.files.create_replacement("ham.txt"));
    EXPECT_TRUE(fs::exists(machine.a / "HAM.TXT"));
    EXPECT_FALSE(fs::exists(machine.a / "Ham.txt"));
}

TEST(DosNames, HostNamesMapToCodePage437AndBack) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"pic.lbm", "pic.lbm"},           {"my pic.lbm", "my pic.lbm"},
        {"caf\u00e9.lbm", "caf\x82.lbm"}, {"\u00c4rger \u00b1.iff", "\x8erger \xf1.iff"},
        {"\u65e5.lbm", std::nullopt},     // no code page 437 form
        {"no\u00a0break", std::nullopt},  // what the carried blank stands for elsewhere
        {"broken\xc3", std::nullopt},     // no UTF-8
        {"\xe9t\xe9", std::nullopt},      // Latin-1 bytes
    };
    for (const auto& [host, dos] : cases) {
        EXPECT_EQ(platform::dos_name_from_host(host), dos) << host;
        if (dos) {
            EXPECT_EQ(platform::host_name_from_dos(*dos), host) << host;
        }
    }
    EXPECT_EQ(platform::host_name_from_dos("MY\xFFPIC.LBM"), "MY PIC.LBM");

    platform::Program program;
    program.arguments = {"my pic", "V", "caf\u00e9", "\u65e5"};
    EXPECT_EQ(program.command_tail(), "my\xFFpic V caf\x82 \u65e5");
    EXPECT_EQ(program.arguments_without_dos_form(), std::vector<std::string>{"\u65e5"});

    TwoDrives machine;
    fs::create_directory(machine.a / "my pics");
    write_text(machine.a / "my pics" / "caf\u00e9 1.lbm", "x");
    write_text(machine.a / "my pics" / "\u65e5.lbm", "y");
    EXPECT_EQ(read_all(machine.files,
                       "MY\xFFPICS\\CAF\x82\xFF"
                       "1.LBM"),
              "x");
    std::vector<DosFiles::PassedOver> passed_over;
    EXPECT_EQ(machine.files.find_files("MY PICS\\*.LBM", &passed_over), Names{"caf\x82 1.lbm"});
    EXPECT_EQ(passed_over, (std::vector<DosFiles::PassedOver>{
                               {(machine.a / "my pics" / "\u65e5.lbm").string(), platform::no_dos_form_reason}}));
}

// An archive may hold twins that differ only in case, and a host name with
// a "\\" that, joined to its folder, would name a file outside it.
TEST(FindFiles, AnExactNameMatchesOnlyItselfAndAListedNameStaysInItsFolder) {
    TwoDrives machine;
    fs::create_directory(machine.a / "sub");
    for (const char* name : {"a.iff", "A.IFF", "..\\victim.iff"}) write_text(machine.a / "sub" / name, "x");
    auto sorted = [](Names names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(machine.files.find_files("SUB\\A.IFF"), Names{"A.IFF"});
    EXPECT_EQ(machine.files.find_files("sub\\a.iff"), Names{"a.iff"});
    EXPECT_EQ(sorted(machine.files.find_files("SUB\\a.IFF")), (Names{"A.IFF", "a.iff"}));
    std::vector<DosFiles::PassedOver> passed_over;
    EXPECT_EQ(sorted(machine.files.find_files("SUB\\*.IFF", &passed_over)), (Names{"A.IFF", "a.iff"}));
    EXPECT_EQ(passed_over, (std::vector<DosFiles::PassedOver>{
                               {(machine.a / "sub" / "..\\victim.iff").string(), platform::separator_in_name_reason}}));
}

// A folder whose last change lies well in the past, as most folders' do.
void settle(const fs::path& folder) {
    const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), long_ago, 0), 0);
}

// A folder's entries are listed once and kept while it stays as it was:
// what this object changes in it, and what changes it otherwise, is seen.
TEST(DosNames, ListedFoldersFollowTheirChanges) {
    TwoDrives machine;
    write_text(machine.a / "new.lbm", "a picture");
    settle(machine.a.path);
    EXPECT_EQ(machine.files.resolve("NEW.GIF"), machine.a / "NEW.GIF");  // lists A:

    machine.files.name_new_files_after("NEW.LBM");
    machine.files.close(machine.files.create("NEW.GIF"));
    EXPECT_EQ(machine.files.resolve("NEW.GIF"), machine.a / "new.gif") << "made here";
    machine.files.rename("NEW.GIF", "MOVED.GIF");
    EXPECT_EQ(machine.files.resolve("new.GIF"), machine.a / "new.GIF") << "renamed away here";
    EXPECT_EQ(machine.files.resolve("MOVED.GIF"), machine.a / "MOVED.GIF");

    settle(machine.a.path);
    write_text(machine.a / "other.gif", "made by another program");
    EXPECT_EQ(machine.files.resolve("OTHER.GIF"), machine.a / "other.gif") << "the folder's time changed";

    // A change the folder's time does not show is seen once the listings are forgotten.
    settle(machine.a.path);
    EXPECT_EQ(machine.files.resolve("UNSEEN.GIF"), machine.a / "UNSEEN.GIF");
    write_text(machine.a / "unseen.gif", "");
    settle(machine.a.path);
    EXPECT_EQ(machine.files.resolve("UNSEEN.GIF"), machine.a / "UNSEEN.GIF") << "kept: the folder looks as it was";
    machine.files.forget_listings();
    EXPECT_EQ(machine.files.resolve("UNSEEN.GIF"), machine.a / "unseen.gif");
}

// A run's folder has mostly just changed (the last run's GIF went in): the
// GIF's name, looked up before the question about writing over it, is
// written as found then (a GIF of another case is written over, not
// beside). A change that the folder's time does not show is seen by the
// next run, which lists the folder anew.
TEST(DosNames, ANameWrittenAfterItsLookUpIsTakenAsFoundTheNextRunListsAnew) {
    TwoDrives machine;
    write_text(machine.a / "pic.lbm", "a picture");
    write_text(machine.a / "pic.gif", "older");
    machine.files.name_new_files_after("PIC.LBM");
    ASSERT_TRUE(machine.files.file_exists("PIC.GIF"));
    const auto handle = machine.files.create_replacement("PIC.GIF");
    machine.files.write(handle, std::vector<uint8_t>{'n', 'e', 'w'});
    machine.files.commit_replacement(handle);
    EXPECT_EQ(read_file(machine.a / "pic.gif"), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_FALSE(fs::exists(machine.a / "PIC.GIF"));

    EXPECT_FALSE(machine.files.file_exists("NEW.GIF"));
    struct stat folder {};
    ASSERT_EQ(::stat(machine.a.path.c_str(), &folder), 0);
    write_text(machine.a / "new.gif", "made by another program");
    const timespec as_it_was[2] = {folder.st_atim, folder.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, machine.a.path.c_str(), as_it_was, 0), 0);
    EXPECT_EQ(machine.files.resolve("NEW.GIF"), machine.a / "NEW.GIF") << "as this run listed the folder";
    DosFiles next_run;
    next_run.add_drive('A', machine.a.path);
    next_run.select_drive('A');
    EXPECT_EQ(next_run.resolve("NEW.GIF"), machine.a / "new.gif");
}

TEST(DosNames, MissingDirectoriesGive76AndMissingFiles53) {
    TwoDrives machine;
    fs::create_directory(machine.a / "pics");
    write_text(machine.a / "pics/plain", "not a directory");

    struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"NOSUCH.LBM", dos_error::file_not_found},
        {"PICS\\NOSUCH.LBM", dos_error::file_not_found},
        {"NODIR\\PIC.LBM", dos_error::path_not_found},
        {"PICS\\NODIR\\PIC.LBM", dos_error::path_not_found},
        {"PICS\\PLAIN\\PIC.LBM", dos_error::path_not_found},  // a file on the way
        {"..\\PIC.LBM", dos_error::path_not_found},           // above the drive's root
        {"Q:PIC.LBM", dos_error::device_unavailable},
        {"PICS", dos_error::path_file_access_error},  // a directory is no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_number_of([&] { machine.files.open_read(c.name); }), c.error);
        EXPECT_FALSE(machine.files.file_exists(c.name));
    }
    EXPECT_EQ(error_number_of([&] { machine.files.create("NODIR\\NEW.GIF"); }), dos_error::path_not_found);
}

TEST(DosNames, AnUnreadableFileDoesNotExistAndDeniesAccess) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TwoDrives machine;
    write_text(machine.a / "secret.lbm", "x");
    fs::permissions(machine.a / "secret.lbm", fs::perms::none);
    EXPECT_FALSE(machine.files.file_exists("SECRET.LBM"));
    EXPECT_EQ(error_number_of([&] { machine.files.open_read("SECRET.LBM"); }), dos_error::path_file_access_error);
}

TEST(DosNames, ANamedPipeWithoutAWriterOpensAtOnce) {
    TwoDrives machine;
    ASSERT_EQ(mkfifo((machine.a / "pipe.lbm").c_str(), 0600), 0);
    EXPECT_FALSE(machine.files.file_exists("PIPE.LBM"));
    auto handle = machine.files.open_read("PIPE.LBM");
    EXPECT_TRUE(machine.files.read(handle, 4).empty());
}

TEST(Drives, RelativeNamesStartInTheDrivesCurrentDirectoryRootedOnesAtItsRoot) {
    TwoDrives machine;
    fs::create_directories(machine.a / "gif/pics");
    fs::create_directories(machine.b / "work");
    write_text(machine.a / "top.lbm", "top of A");
    write_text(machine.a / "gif/pics/deep.lbm", "deep in A");
    write_text(machine.b / "work/here.lbm", "B work");
    machine.files.set_current_directory('A', "GIF\\PICS");
    machine.files.set_current_directory('B', "WORK");

    EXPECT_EQ(read_all(machine.files, "DEEP.LBM"), "deep in A");
    EXPECT_EQ(read_all(machine.files, "\\TOP.LBM"), "top of A");
    EXPECT_EQ(read_all(machine.files, "..\\..\\TOP.LBM"), "top of A");
    EXPECT_EQ(read_all(machine.files, ".\\DEEP.LBM"), "deep in A");
    EXPECT_EQ(read_all(machine.files, "B:HERE.LBM"), "B work");
    EXPECT_EQ(read_all(machine.files, "B:\\WORK\\HERE.LBM"), "B work");
    EXPECT_FALSE(machine.files.file_exists("HERE.LBM"));

    // A picture name that already held a drive is no name on another drive.
    EXPECT_FALSE(machine.files.file_exists("A:B:HERE.LBM"));

    machine.files.select_drive('b');
    EXPECT_EQ(machine.files.get_current_drive(), 'B');
    EXPECT_EQ(read_all(machine.files, "HERE.LBM"), "B work");
    EXPECT_EQ(machine.files.current_directory('@'), "WORK");
    EXPECT_EQ(machine.files.current_directory('A'), "GIF\\PICS");
}

TEST(Drives, SelectingAMissingDriveChangesNothingAndCountsTheDrives) {
    TwoDrives machine;
    EXPECT_EQ(machine.files.select_drive('Q'), 2);
    EXPECT_EQ(machine.files.get_current_drive(), 'A');
    EXPECT_TRUE(machine.files.drive_exists('b'));
    EXPECT_FALSE(machine.files.drive_exists('C'));
}

TEST(Drives, TheHostHasOnlyCRootedAtTheRootWithTheWorkingDirectory) {
    DosFiles files = DosFiles::host();
    EXPECT_EQ(files.get_current_drive(), 'C');
    ASSERT_EQ(files.drive_count(), 1);
    EXPECT_EQ(files.drive_root('C'), fs::path("/"));
    EXPECT_EQ(files.resolve("."), fs::current_path());
    EXPECT_EQ(files.resolve("\\"), fs::path("/"));
}

// A program that builds full names from the current directory (upper-cased,
// as dad does) must land in that directory, not in a neighbour spelled as
// the DOS name is.
TEST(Drives, AFullNameThroughTheWorkingDirectoryReachesItAsTheHostSpellsIt) {
    TempDir dir;
    fs::create_directory(dir / "pics");
    fs::create_directory(dir / "PICS");
    write_text(dir / "pics" / "x.lbm", "here");
    const fs::path before = fs::current_path();
    fs::current_path(dir / "pics");
    const DosFiles files = DosFiles::host();
    fs::current_path(before);

    std::string full = "C:\\" + files.current_directory('C') + "\\X.LBM";
    std::transform(full.begin(), full.end(), full.begin(), [](char c) { return std::toupper(c); });
    EXPECT_EQ(files.resolve(full), dir / "pics" / "x.lbm");
    EXPECT_EQ(files.resolve("X.LBM"), dir / "pics" / "x.lbm");
    EXPECT_EQ(files.resolve("..\\PICS\\X.LBM"), dir / "PICS" / "X.LBM");
}

TEST(FreeSpace, ScriptedDrivesReportTheirValueWhateverTheLetterCase) {
    TwoDrives machine;
    machine.files.script_free_space('A', {4, 40000, 512});
    for (char letter : {'A', 'a', '@', '\0'}) {
        auto space = machine.files.disk_free_space(letter);
        ASSERT_TRUE(space) << letter;
        EXPECT_EQ(space->sectors_per_cluster, 4);
        EXPECT_EQ(space->free_clusters, 40000);
        EXPECT_EQ(space->bytes_per_sector, 512);
    }
    EXPECT_FALSE(machine.files.disk_free_space('Q'));
}

TEST(FreeSpace, BytesBecomeTheSmallestClusterThatKeepsTheCountWithin16Bits) {
    struct Case {
        uint64_t bytes;
        FreeSpace expected;
    } cases[] = {
        {0, {1, 0, 512}},
        {511, {1, 0, 512}},
        {99'999, {1, 195, 512}},
        {65'535ull * 512, {1, 65'535, 512}},
        {65'536ull * 512, {2, 32'768, 512}},
        {81'920'000, {4, 40'000, 512}},
        {65'535ull * 512 * 128, {128, 65'535, 512}},
        {65'536ull * 512 * 128, {128, 65'535, 512}},  // clamped
        {1ull << 42, {128, 65'535, 512}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FreeSpace got = platform::free_space_for(c.bytes);
        EXPECT_EQ(got.sectors_per_cluster, c.expected.sectors_per_cluster);
        EXPECT_EQ(got.free_clusters, c.expected.free_clusters);
        EXPECT_EQ(got.bytes_per_sector, c.expected.bytes_per_sector);
    }
}

TEST(FreeSpace, AHostDriveReportsWhatStatvfsSees) {
    TwoDrives machine;
    auto space = machine.files.disk_free_space('B');
    ASSERT_TRUE(space);
    EXPECT_EQ(space->bytes_per_sector, 512);
    EXPECT_GE(space->sectors_per_cluster, 1);
    EXPECT_LE(space->sectors_per_cluster, 128);
    EXPECT_EQ(space->sectors_per_cluster & (space->sectors_per_cluster - 1), 0);
}

bool at_end(const DosFiles& files, platform::FileHandle handle) { return files.tell(handle) >= files.size(handle); }

TEST(FileHandles, AReadAtTheEndReturnsFewerBytesWithoutAnError) {
    TwoDrives machine;
    write_text(machine.a / "short.bin", "12345");
    auto handle = machine.files.open_read("SHORT.BIN");
    uint8_t buffer[8] = {};
    EXPECT_EQ(machine.files.read(handle, buffer, 3), 3u);
    EXPECT_FALSE(at_end(machine.files, handle));
    EXPECT_EQ(machine.files.read(handle, buffer, 8), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "45");
    EXPECT_TRUE(at_end(machine.files, handle));
    EXPECT_TRUE(machine.files.read(handle, 4).empty());
    EXPECT_EQ(machine.files.tell(handle), 5);
    EXPECT_EQ(machine.files.size(handle), 5);
}

TEST(FileHandles, PositionsAreExactAndBelowTheStartIsABadRecordNumber) {
    TwoDrives machine;
    write_text(machine.a / "data.bin", "abcdefgh");
    auto handle = machine.files.open_read("DATA.BIN");
    EXPECT_EQ(machine.files.read(handle, 1).front(), 'a');
    EXPECT_EQ(machine.files.tell(handle), 1);  // nothing read ahead
    EXPECT_EQ(machine.files.seek(handle, 6), 6);
    EXPECT_EQ(machine.files.read(handle, 1).front(), 'g');
    EXPECT_EQ(error_number_of([&] { machine.files.seek(handle, -1); }), dos_error::bad_record_number);
}

// Positions are kept without asking the host, so they must follow every
// read, write and seek, past the end too, and start again at 0 for a handle
// given out anew.
TEST(FileHandles, PositionsFollowReadsWritesAndSeeks) {
    TwoDrives machine;
    auto handle = machine.files.create("NEW.BIN");
    machine.files.write(handle, std::vector<uint8_t>{'1', '2', '3', '4'});
    EXPECT_EQ(machine.files.tell(handle), 4);
    machine.files.seek(handle, 1);
    machine.files.write(handle, std::vector<uint8_t>{'x'});
    EXPECT_EQ(machine.files.tell(handle), 2);
    EXPECT_EQ(machine.files.read(handle, 8).size(), 2u);
    EXPECT_EQ(machine.files.tell(handle), 4);
    EXPECT_TRUE(at_end(machine.files, handle));
    EXPECT_EQ(machine.files.seek(handle, 9), 9);
    EXPECT_TRUE(machine.files.read(handle, 1).empty());
    EXPECT_EQ(machine.files.tell(handle), 9);
    machine.files.write(handle, std::vector<uint8_t>{'!'});
    EXPECT_EQ(machine.files.tell(handle), 10);
    EXPECT_EQ(machine.files.size(handle), 10);
    machine.files.close(handle);

    const auto again = machine.files.open_read("NEW.BIN");
    EXPECT_EQ(again, handle);
    EXPECT_EQ(machine.files.tell(again), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(machine.files.read(again, 4).data()), 4), "1x34");
    EXPECT_EQ(machine.files.tell(again), 4);
}

TEST(FileHandles, CreateEmptiesAFileAndNeverWritesThroughALink) {
    TwoDrives machine;
    write_text(machine.a / "grey.gif", "GIF87a-table");
    auto handle = machine.files.create("GREY.GIF");
    EXPECT_EQ(machine.files.size(handle), 0);
    machine.files.write(handle, std::vector<uint8_t>{'n', 'e', 'w'});
    machine.files.close(handle);
    EXPECT_EQ(read_all(machine.files, "grey.gif"), "new");

    write_text(machine.b / "secret.txt", "secret");
    fs::create_symlink(machine.b / "secret.txt", machine.a / "link.gif");
    EXPECT_EQ(error_number_of([&] { machine.files.create("LINK.GIF"); }), dos_error::path_file_access_error);
    EXPECT_EQ(read_file(machine.b / "secret.txt"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
    // Read through it unless that is refused.
    machine.files.close(machine.files.open_read("LINK.GIF"));
    EXPECT_EQ(error_number_of([&] { machine.files.open_read("LINK.GIF", DosFiles::Links::refuse); }),
              dos_error::path_file_access_error);
}

// Nothing but the given names in the folder: no temporary file is left.
Names names_in(const fs::path& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Replacements, TakeTheOldFilesPlaceOnlyWhenCommitted) {
    TwoDrives machine;
    write_text(machine.a / "pic.gif", "old picture");
    ::chmod((machine.a / "pic.gif").c_str(), 0640);

    auto handle = machine.files.create_replacement("PIC.GIF");
    machine.files.write(handle, std::vector<uint8_t>{'n', 'e', 'w'});
    EXPECT_EQ(read_all(machine.files, "PIC.GIF"), "old picture");  // while it is written
    machine.files.commit_replacement(handle);
    EXPECT_EQ(read_all(machine.files, "PIC.GIF"), "new");
    EXPECT_EQ(names_in(machine.a.path), Names{"pic.gif"});
    EXPECT_EQ(fs::status(machine.a / "pic.gif").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(error_number_of([&] { machine.files.read(handle, 1); }), dos_error::bad_file_number);

    // Closed without a commit, by itself or with all files: the old file stays, nothing else.
    for (bool all : {false, true}) {
        handle = machine.files.create_replacement("PIC.GIF");
        machine.files.write(handle, std::vector<uint8_t>{'p', 'a', 'r', 't'});
        if (all)
            machine.files.close_all();
        else
            machine.files.close(handle);
        EXPECT_EQ(read_all(machine.files, "PIC.GIF"), "new");
        EXPECT_EQ(names_in(machine.a.path), Names{"pic.gif"});
    }

    // A new file, under the name as given; and one abandoned with the files.
    handle = machine.files.create_replacement("NEW.GIF");
    machine.files.commit_replacement(handle);
    EXPECT_TRUE(fs::exists(machine.a / "NEW.GIF"));
    {
        DosFiles files;
        files.add_drive('A', machine.a.path);
        files.select_drive('A');
        files.create_replacement("LOST.GIF");
    }
    EXPECT_EQ(names_in(machine.a.path), (Names{"NEW.GIF", "pic.gif"}));
}

TEST(Replacements, AreRefusedWhereCreateIs) {
    TwoDrives machine;
    fs::create_directory(machine.a / "dir");
    EXPECT_EQ(error_number_of([&] { machine.files.create_replacement("NONE\\PIC.GIF"); }), dos_error::path_not_found);
    EXPECT_EQ(error_number_of([&] { machine.files.create_replacement("DIR"); }), dos_error::path_file_access_error);
    EXPECT_EQ(error_number_of([&] { machine.files.create_replacement("DIR\\"); }), dos_error::file_not_found);
    if (::geteuid() != 0) {
        write_text(machine.a / "locked.gif", "kept");
        ::chmod((machine.a / "locked.gif").c_str(), 0444);
        EXPECT_EQ(error_number_of([&] { machine.files.create_replacement("LOCKED.GIF"); }),
                  dos_error::path_file_access_error);
    }
}

using test_support::EntryKind;
using test_support::kind_of_entry;

TEST(Replacements, OnlyARegularFileIsReplacedAnythingElseIsRefusedAndUntouched) {
    TwoDrives machine;
    // A private node of the null device: never a system one.
    const bool nodes = ::mknod((machine.b / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    ::mkfifo((machine.b / "pipe").c_str(), 0666);
    fs::create_directory(machine.a / "dir.gif");
    ::mkfifo((machine.a / "pipe.gif").c_str(), 0666);
    fs::create_symlink(machine.b / "pipe", machine.a / "pipelink.gif");
    write_text(machine.b / "secret.txt", "secret");
    fs::create_symlink(machine.b / "secret.txt", machine.a / "filelink.gif");
    struct Case {
        std::string name;
        std::optional<std::string> kind;  // what odd_kind says
        std::string refusal;
    };
    const std::string not_regular = ", not a regular file; left as it is";
    const std::string a_link = "is a symbolic link; left as it is";
    std::vector<Case> cases{{"DIR.GIF", "a folder", "is a folder" + not_regular},
                            {"PIPE.GIF", "a named pipe (FIFO)", "is a named pipe (FIFO)" + not_regular},
                            {"PIPELINK.GIF", "a symbolic link to a named pipe (FIFO)", a_link},
                            {"FILELINK.GIF", std::nullopt, a_link}};
    if (nodes) {
        ::mknod((machine.a / "dev.gif").c_str(), S_IFCHR | 0666, makedev(1, 3));
        fs::create_symlink(machine.b / "null", machine.a / "devlink.gif");
        cases.push_back({"DEV.GIF", "a character device", "is a character device" + not_regular});
        cases.push_back({"DEVLINK.GIF", "a symbolic link to a character device", a_link});
    }
    const Names before = names_in(machine.a.path);
    const EntryKind linked_pipe = kind_of_entry(machine.b / "pipe");
    const EntryKind linked_node = nodes ? kind_of_entry(machine.b / "null") : linked_pipe;
    for (const auto& made : cases) {
        SCOPED_TRACE(made.name);
        const fs::path entry = machine.a / upper_cased_to_lower(made.name);
        const EntryKind kind = kind_of_entry(entry);
        EXPECT_EQ(machine.files.odd_kind(made.name), made.kind);
        try {
            machine.files.create_replacement(made.name);
            ADD_FAILURE() << "replaced";
        } catch (const platform::PlatformError& error) {
            EXPECT_EQ(error.number, dos_error::path_file_access_error);
            EXPECT_NE(std::string(error.what()).find(made.name + ": " + made.refusal), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(kind_of_entry(entry), kind);
    }
    EXPECT_EQ(names_in(machine.a.path), before);
    EXPECT_EQ(kind_of_entry(machine.b / "pipe"), linked_pipe);
    EXPECT_EQ(read_file(machine.b / "secret.txt"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
    if (nodes) {
        EXPECT_EQ(kind_of_entry(machine.b / "null"), linked_node);
    }
    EXPECT_FALSE(machine.files.odd_kind("NONE.GIF"));

    // What takes a new file's place while it is written is not replaced either.
    auto handle = machine.files.create_replacement("LATE.GIF");
    ::mkfifo((machine.a / "LATE.GIF").c_str(), 0666);
    EXPECT_EQ(error_number_of([&] { machine.files.commit_replacement(handle); }), dos_error::path_file_access_error);
    EXPECT_EQ(kind_of_entry(machine.a / "LATE.GIF").mode & S_IFMT, static_cast<mode_t>(S_IFIFO));
    // Nor a link put there, which stays a link to what it was.
    handle = machine.files.create_replacement("SWAPPED.GIF");
    fs::create_symlink(machine.b / "secret.txt", machine.a / "SWAPPED.GIF");
    EXPECT_EQ(error_number_of([&] { machine.files.commit_replacement(handle); }), dos_error::path_file_access_error);
    EXPECT_TRUE(fs::is_symlink(machine.a / "SWAPPED.GIF"));
    EXPECT_EQ(read_file(machine.b / "secret.txt"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
    Names with_late = before;
    with_late.push_back("LATE.GIF");
    with_late.push_back("SWAPPED.GIF");
    std::sort(with_late.begin(), with_late.end());
    EXPECT_EQ(names_in(machine.a.path), with_late);
}

TEST(Replacements, TakeTheOlderFilesPermissionsOnlyOrTheUmasks) {
    TwoDrives machine;
    write_text(machine.a / "old.gif", "old");
    ::chmod((machine.a / "old.gif").c_str(), 06777 | S_ISVTX);
    for (const char* name : {"OLD.GIF", "NEW.GIF"}) {
        const auto handle = machine.files.create_replacement(name);
        machine.files.commit_replacement(handle);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(kind_of_entry(machine.a / "old.gif").mode & 07777, static_cast<mode_t>(0777));
    EXPECT_EQ(kind_of_entry(machine.a / "NEW.GIF").mode & 07777, static_cast<mode_t>(0666 & ~mask));
}

// Where the file system makes files without names, a new version has none
// until it is whole; else its hidden name fits wherever the name does.
TEST(Replacements, HaveNoNameWhileWrittenOrOneThatFits) {
    TwoDrives machine;
    const std::string longest(std::string(251, 'P') + ".GIF");  // 255 bytes, the usual limit
    auto handle = machine.files.create_replacement(longest);
    const Names writing = names_in(machine.a.path);
    if (!writing.empty()) {
        ASSERT_EQ(writing.size(), 1u);
        EXPECT_EQ(writing[0].rfind(".partial-", 0), 0u) << writing[0];
        EXPECT_LT(writing[0].size(), 16u);
    }
    machine.files.write(handle, std::vector<uint8_t>{'n', 'e', 'w'});
    machine.files.commit_replacement(handle);
    EXPECT_EQ(names_in(machine.a.path), Names{longest});
    EXPECT_EQ(read_all(machine.files, longest), "new");
    // Over an older version too.
    handle = machine.files.create_replacement(longest);
    EXPECT_EQ(names_in(machine.a.path), writing.empty() ? Names{longest} : (Names{writing[0], longest}));
    machine.files.write(handle, std::vector<uint8_t>{'n', 'e', 'w', 'e', 'r'});
    machine.files.commit_replacement(handle);
    EXPECT_EQ(names_in(machine.a.path), Names{longest});
    EXPECT_EQ(read_all(machine.files, longest), "newer");
}

TEST(Stamps, TellANewVersionOfAFileFromTheOldOne) {
    TwoDrives machine;
    EXPECT_FALSE(machine.files.stamp("PIC.GIF"));
    EXPECT_FALSE(machine.files.stamp("NONE\\PIC.GIF"));
    fs::create_directory(machine.a / "dir");
    EXPECT_FALSE(machine.files.stamp("DIR"));

    write_text(machine.a / "pic.gif", "old");
    const auto old = machine.files.stamp("PIC.GIF");
    ASSERT_TRUE(old);
    EXPECT_EQ(machine.files.stamp("pic.gif"), old);
    EXPECT_EQ(old->size, 3);

    auto handle = machine.files.create_replacement("PIC.GIF");
    machine.files.write(handle, std::vector<uint8_t>{'n', 'e', 'w'});
    machine.files.commit_replacement(handle);
    EXPECT_NE(machine.files.stamp("PIC.GIF"), old);  // another file of the same size
}

TEST(FileHandles, HandlesAreReusedAndClosedOnesAreBadFileNumbers) {
    TwoDrives machine;
    write_text(machine.a / "one", "1");
    auto first = machine.files.open_read("ONE");
    auto second = machine.files.open_read("ONE");
    EXPECT_NE(first, second);
    EXPECT_GT(first, 0);
    machine.files.close(first);
    EXPECT_EQ(error_number_of([&] { machine.files.read(first, 1); }), dos_error::bad_file_number);
    EXPECT_EQ(machine.files.open_read("ONE"), first);
    machine.files.close_all();
    EXPECT_EQ(error_number_of([&] { machine.files.read(second, 1); }), dos_error::bad_file_number);
}

// The open files go with the object they were opened in: the moved-from
// one closes none of them, and the one written over drops what it held,
// its replacements not committed included.
TEST(FileHandles, GoWithTheFilesWhenMovedAndAreClosedOnce) {
    TwoDrives machine;
    write_text(machine.a / "one", "12");
    DosFiles first = std::move(machine.files);
    const auto handle = first.open_read("ONE");
    DosFiles second = std::move(first);
    first = DosFiles();  // ends the moved-from object
    EXPECT_EQ(second.read(handle, 1), (std::vector<uint8_t>{'1'}));

    DosFiles writer;
    writer.add_drive('A', machine.a.path);
    writer.select_drive('A');
    const auto pending = writer.create_replacement("PENDING.GIF");
    writer.write(pending, std::vector<uint8_t>{'x'});
    writer = std::move(second);
    EXPECT_EQ(writer.read(handle, 1), (std::vector<uint8_t>{'2'}));
    EXPECT_EQ(names_in(machine.a.path), Names{"one"});
}

TEST(Rename, NeverReplacesAndReportsEachFailure) {
    TwoDrives machine;
    fs::create_directory(machine.a / "dir");
    write_text(machine.a / "dad.ovl", "converter");
    write_text(machine.a / "dad.exe", "someone else");
    write_text(machine.b / "other", "b");

    struct Case {
        const char* from;
        const char* to;
        int error;
    } cases[] = {
        {"DAD.OVL", "DAD.EXE", dos_error::file_already_exists},
        {"NOSUCH.OVL", "NEW.EXE", dos_error::file_not_found},
        {"NODIR\\DAD.OVL", "NEW.EXE", dos_error::path_not_found},
        {"DAD.OVL", "NODIR\\DAD.EXE", dos_error::path_not_found},
        {"DAD.OVL", "B:DAD.EXE", dos_error::rename_across_disks},
        {"Q:DAD.OVL", "Q:DAD.EXE", dos_error::device_unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(error_number_of([&] { machine.files.rename(c.from, c.to); }), c.error);
    }
    EXPECT_EQ(read_all(machine.files, "DAD.OVL"), "converter");
    EXPECT_EQ(read_all(machine.files, "DAD.EXE"), "someone else");
    EXPECT_FALSE(fs::exists(machine.b / "DAD.EXE"));
}

TEST(Rename, MovesAFileThereAndBack) {
    TwoDrives machine;
    fs::create_directory(machine.a / "tools");
    write_text(machine.a / "tools/DAD.OVL", "converter");
    machine.files.rename("A:\\TOOLS\\DAD.OVL", "A:\\TOOLS\\DAD.EXE");
    EXPECT_FALSE(fs::exists(machine.a / "tools/DAD.OVL"));
    EXPECT_EQ(read_all(machine.files, "TOOLS\\DAD.EXE"), "converter");
    machine.files.rename("tools/dad.exe", "TOOLS\\DAD.OVL");
    EXPECT_EQ(read_all(machine.files, "\\TOOLS\\DAD.OVL"), "converter");

    // To another folder and back, both folders listed.
    settle(machine.a.path);
    settle((machine.a / "tools").string());
    EXPECT_EQ(machine.files.resolve("dad.ovl"), machine.a / "dad.ovl");
    machine.files.rename("TOOLS\\DAD.OVL", "Dad.Ovl");
    EXPECT_EQ(machine.files.resolve("DAD.OVL"), machine.a / "Dad.Ovl");
    EXPECT_EQ(machine.files.resolve("tools\\dad.ovl"), machine.a / "tools/dad.ovl");
    machine.files.rename("DAD.OVL", "TOOLS\\DAD.OVL");
    EXPECT_EQ(machine.files.resolve("tools\\dad.ovl"), machine.a / "tools/DAD.OVL");
    EXPECT_EQ(machine.files.resolve("dad.ovl"), machine.a / "dad.ovl");
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FindFiles, DosWildcardsOverRegularFilesIgnoringCase) {
    TwoDrives machine;
    for (const char* name : {"picture.iff", "PICTURE.DAD", "picture", "Pic.Iff", "pictures.iff", "a.b.iff", "p1.lbm",
                             "p12.lbm", "name_longer_than_eight.iff"})
        write_text(machine.a / name, "x");
    fs::create_directory(machine.a / "folder.iff");
    fs::create_symlink("picture.iff", machine.a / "link.iff");
    fs::create_symlink("nowhere", machine.a / "dangling.iff");
    ASSERT_EQ(mkfifo((machine.a / "fifo.iff").c_str(), 0600), 0);

    struct Case {
        const char* pattern;
        Names expected;
    } cases[] = {
        {"*.IFF", {"Pic.Iff", "a.b.iff", "link.iff", "name_longer_than_eight.iff", "picture.iff", "pictures.iff"}},
        {"PICTURE.*", {"PICTURE.DAD", "picture", "picture.iff"}},
        {"PICTURE", {"picture"}},
        {"PICTURE.", {"picture"}},
        {"P?.LBM", {"p1.lbm"}},
        {"P??.LBM", {"p1.lbm", "p12.lbm"}},  // "?" may match nothing at the end of a part
        {"?.LBM", {}},
        {"PIC?????.IFF", {"Pic.Iff", "picture.iff", "pictures.iff"}},
        {"P*S.IFF", {"Pic.Iff", "picture.iff", "pictures.iff"}},  // "*" fills the rest of its part
        {"*.I?F", {"Pic.Iff", "a.b.iff", "link.iff", "name_longer_than_eight.iff", "picture.iff", "pictures.iff"}},
        {"*.*",
         {"PICTURE.DAD", "Pic.Iff", "a.b.iff", "link.iff", "name_longer_than_eight.iff", "p1.lbm", "p12.lbm", "picture",
          "picture.iff", "pictures.iff"}},
        {"NONE.*", {}},
        {"\\*.DAD", {"PICTURE.DAD"}},
        {"A:picture.dad", {"PICTURE.DAD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(sorted(machine.files.find_files(c.pattern)), sorted(c.expected));
    }
}

TEST(FindFiles, SearchesTheNamedDirectoryInHostOrder) {
    TwoDrives machine;
    fs::create_directories(machine.b / "pics");
    for (const char* name : {"c.iff", "a.iff", "b.iff", "d.gif"}) write_text(machine.b / "pics" / name, "x");

    Names expected;
    for (const auto& entry : fs::directory_iterator(machine.b / "pics"))
        if (entry.path().extension() == ".iff") expected.push_back(entry.path().filename().string());
    EXPECT_EQ(machine.files.find_files("B:\\PICS\\*.IFF"), expected);
    EXPECT_EQ(error_number_of([&] { machine.files.find_files("B:\\NODIR\\*.IFF"); }), dos_error::path_not_found);
}

}  // namespace
