// The real converter against files that claim far more than they hold, run
// under a memory limit, and against GIFs the host will not let it write
// whole: a file size limit, and a file system that is full.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "ham_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ham_test::bmhd;
using ham_test::Bytes;
using ham_test::camg;
using ham_test::chunk;
using ham_test::iff;
using test_support::entries_of;

constexpr const char* prlimit_bin = "/usr/bin/prlimit";
// Far below the 1.5 GB a 32767x32767 store takes; the sanitizer's shadow
// memory cannot be had under any address space limit, so there the peak
// memory alone tells.
constexpr long memory_limit_bytes = 256L << 20;
constexpr long peak_limit_kilobytes = 64L << 10;

std::vector<std::string> limited(const std::vector<std::string>& limits, const std::vector<std::string>& command) {
    std::vector<std::string> args = limits;
    args.emplace_back("--");
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

test_support::ProgramResult run_in_memory_limit(const std::string& program, const std::vector<std::string>& args,
                                                const fs::path& cwd) {
#if defined(__SANITIZE_ADDRESS__)
    return test_support::run_program(program, args, cwd);
#else
    std::vector<std::string> command = {program};
    command.insert(command.end(), args.begin(), args.end());
    return test_support::run_program(prlimit_bin, limited({"--as=" + std::to_string(memory_limit_bytes)}, command),
                                     cwd);
#endif
}

// A chunk header that claims any length, before the bytes there are.
Bytes claiming(std::string_view id, uint32_t length, const Bytes& data) {
    Bytes bytes = chunk(id, data);
    for (int i = 0; i < 4; ++i) bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    return bytes;
}

struct Bomb {
    const char* what;
    Bytes file;
    const char* why;
};

std::vector<Bomb> bombs() {
    const Bytes tiny = {0x80, 0x00};
    const char* none = "32767x32767 pixels, but its picture data holds 0 of its 32767 rows";
    const char* packed_none = "32767x32767 pixels, but its picture data holds at most 0 of its 32767 rows";
    return {
        {"palette, plain", iff({bmhd(32767, 32767, 4, 0), chunk("BODY", tiny)}), none},
        {"palette, packed", iff({bmhd(32767, 32767, 4, 1), chunk("BODY", tiny)}), packed_none},
        {"hold-and-modify, packed", iff({bmhd(32767, 32767, 6, 1), camg(0x800), chunk("BODY", tiny)}), packed_none},
        {"HAM8, plain", iff({bmhd(32767, 32767, 8, 0), camg(0x800), chunk("BODY", tiny)}), none},
        {"24 planes, plain", iff({bmhd(32767, 32767, 24, 0), chunk("BODY", tiny)}), none},
        {"32 planes, packed", iff({bmhd(32767, 32767, 32, 1), chunk("BODY", tiny)}), packed_none},
        {"a mask plane, packed", iff({bmhd(32767, 32767, 8, 1, 1), chunk("BODY", tiny)}), packed_none},
        // One chunky row of 32768 bytes takes 512 at the densest: the first
        // row may be cut short by the chunk's end.
        {"chunky, packed", iff({bmhd(32767, 32767, 8, 1), chunk("BODY", tiny)}, "PBM "),
         "32767x32767 pixels, but its picture data holds at most 1 of its 32767 rows"},
        {"a BODY that claims 2 GB less a byte", iff({bmhd(32767, 32767, 6, 1), claiming("BODY", 0x7FFFFFFF, tiny)}),
         packed_none},
        // Small enough for the memory limit: refused by what the file holds.
        {"8000x8000, packed", iff({bmhd(8000, 8000, 4, 1), chunk("BODY", Bytes(1000, 0x81))}),
         "8000x8000 pixels, but its picture data holds at most 15 of its 8000 rows"},
    };
}

TEST(DadBombs, PicturesClaimingMoreThanTheirFilesHoldAreRefusedAtOnceWithTheReason) {
    for (const Bomb& bomb : bombs()) {
        SCOPED_TRACE(bomb.what);
        test_support::TempDir folder;
        test_support::write_file(folder / "bomb.iff", bomb.file);
        const auto result = run_in_memory_limit(DAD_BIN, {"bomb.iff"}, folder.path);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("dad: bomb.iff: ") + bomb.why + "\n");
        EXPECT_LT(result.peak_kilobytes, peak_limit_kilobytes);
        EXPECT_EQ(entries_of(folder.path), std::vector<std::string>{"bomb.iff"});
        // netpbm finds them short of data as well.
        EXPECT_NE(test_support::run_program("/usr/bin/ilbmtoppm", {"bomb.iff"}, folder.path).exit_code, 0);
    }
}

TEST(DadBombs, RastovaHandsAHoldAndModifyBombToTheConverterAndEnds) {
    test_support::TempDir folder;
    test_support::write_file(folder / "BOMB.IFF", bombs()[2].file);
    const auto result = run_in_memory_limit(RASTOVA_BIN, {"BOMB.IFF", "ND", "/NK"}, folder.path);
    EXPECT_EQ(result.exit_code, 1);  // no GIF
    EXPECT_NE(result.err.find("holds at most 0 of its 32767 rows"), std::string::npos) << result.err;
    EXPECT_LT(result.peak_kilobytes, peak_limit_kilobytes);
    EXPECT_EQ(entries_of(folder.path), std::vector<std::string>{"BOMB.IFF"});
}

// A HAM picture of random colours: its GIF is some 10 KB, far more than
// its older GIF and the limits below leave room for.
Bytes busy_picture() {
    std::mt19937 random(21);
    std::vector<uint8_t> values(96 * 96);
    for (auto& v : values) v = static_cast<uint8_t>(random() % 64);
    return ham_test::ham_iff(values, 96, 96, std::vector<dad::PaletteEntry>(16, {0x80, 0x40, 0x20}));
}

const Bytes older_gif(300, 'x');

// How a write that fails leaves the folder: the older GIF byte for byte
// (or none), nothing half-written beside it, and the host's reason.
void expect_nothing_written(const test_support::ProgramResult& result, const fs::path& folder, bool older,
                            const std::string& reason) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    const std::string gif = (folder / "busy.gif").string();
    EXPECT_EQ(result.err,
              "dad: busy.gif: " + reason +
                  (older ? "; no new GIF written, the older one is left as it was\n" : "; no GIF written\n"));
    std::vector<std::string> expected = {"busy.iff"};
    if (older) {
        expected.insert(expected.begin(), "busy.gif");
        EXPECT_EQ(test_support::read_file(gif), older_gif);
    }
    EXPECT_EQ(entries_of(folder), expected);
}

// A GIF past the file size limit: with SIGXFSZ ignored, as the shell's
// "ulimit -f" leaves a program that does not want to be killed by it, the
// write fails with EFBIG.
TEST(DadWriteFailures, AFileSizeLimitLeavesTheOlderGifAndSaysWhy) {
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older GIF" : "no older GIF");
        test_support::TempDir folder;
        test_support::write_file(folder / "busy.iff", busy_picture());
        if (older) test_support::write_file(folder / "busy.gif", older_gif);
        const auto before = std::signal(SIGXFSZ, SIG_IGN);
        const auto result =
            test_support::run_program(prlimit_bin, limited({"--fsize=4096"}, {DAD_BIN, "busy.iff"}), folder.path);
        std::signal(SIGXFSZ, before);
        expect_nothing_written(
            result, folder.path, older,
            std::string(std::strerror(EFBIG)) +
                "; a limit on the size of files stops it: raise it (ulimit -f), or give -o DIR on a disk without it");
    }
}

// A small tmpfs of its own, mounted while it lives; none when this test may not mount.
struct SmallFileSystem {
    explicit SmallFileSystem(const fs::path& at) : path(at) {
        fs::create_directory(path);
        mounted = geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Takes every free block there is.
    void fill() const {
        std::ofstream filler(path / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    }

    fs::path path;
    bool mounted = false;
};

TEST(DadWriteFailures, AFullFileSystemLeavesTheOlderGifAndSaysWhy) {
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "an older GIF" : "no older GIF");
        test_support::TempDir folder;
        const SmallFileSystem small(folder / "small");
        if (!small.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (root only)";
        const fs::path pictures = small.path / "pictures";
        fs::create_directory(pictures);
        test_support::write_file(pictures / "busy.iff", busy_picture());
        if (older) test_support::write_file(pictures / "busy.gif", older_gif);
        small.fill();
        const auto result = test_support::run_program(DAD_BIN, {"busy.iff"}, pictures);
        expect_nothing_written(
            result, pictures, older,
            std::string(std::strerror(ENOSPC)) +
                "; the disk is full: free some space, or give -o DIR to write the GIF on another disk");
    }
}

}  // namespace
