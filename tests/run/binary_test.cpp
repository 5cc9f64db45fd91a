#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test_support::run_program;

TEST(RastovaBinary, NoArgumentsPrintsTheUsageScreen) {
    test_support::TempDir dir;
    auto result = run_program(RASTOVA_BIN, {}, dir.path);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out.rfind("RASTOVA - v.2.02", 0), 0u);
    EXPECT_NE(result.out.find("\nConvert Deluxe Paint II LBM or Amiga DAD/IFF files to GIF\n\nUsage: RASTOVA"),
              std::string::npos);
    EXPECT_NE(result.out.find("And another when the GIF file has been created\n"), std::string::npos);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);  // nothing for a terminal in a pipe
}

TEST(RastovaBinary, AsksBeforeOverwritingAnExistingGifFoundCaseInsensitively) {
    test_support::TempDir dir;
    test_support::write_text(dir / "pic.lbm", "FORM");
    test_support::write_text(dir / "pic.gif", "old");
    test_support::write_text(dir / "other.gif", "old");
    auto result = run_program(RASTOVA_BIN, {"pic", "/NK"}, dir.path, "n\nother\ny\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("PIC.GIF Already Exists - Overwrite It ? n\nNew Filename (wo/ext) other\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("other.GIF Already Exists - Overwrite It ? y\n"), std::string::npos) << result.out;
}

}  // namespace

namespace {

TEST(RunProgram, FeedsLargeInputToAToolThatWritesAsItReads) {
    test_support::TempDir dir;
    std::string input(1 << 20, 'x');
    auto result = test_support::run_program("/bin/cat", {}, dir.path, input);
    EXPECT_EQ(result.out.size(), input.size());
}

}  // namespace
