// rastova as a Linux user meets it, run as the real program: --help and
// --version, names with blanks, the case of new files, and the reasons on
// standard error.
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test_support::run_program;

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
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("./--HELP.LBM Does Not Exist Or Is Not In This Directory\n"), std::string::npos)
        << result.out;
}

}  // namespace
