#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using test_support::run_program;

TEST(RastovaBinary, NoArgumentsPrintsTheUsageScreen) {
    test_support::TempDir dir;
    auto result = run_program(RASTOVA_BIN, {}, dir.path);
    EXPECT_EQ(result.exit_code, 2);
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
    EXPECT_EQ(result.exit_code, 1);  // "FORM" alone holds no picture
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

#include "support/gif_reader.h"

namespace {

// Pillow writes the picture and gifsicle its interlaced copy; both read back as the same rows.
TEST(GifReader, InterlacedImagesComeBackInDisplayOrder) {
    test_support::TempDir dir;
    const int width = 3, height = 11;
    std::vector<uint8_t> plain_rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) plain_rows.push_back(static_cast<uint8_t>(y));
    auto result = test_support::run_program("/usr/bin/python3",
                                            {"-c",
                                             "from PIL import Image\n"
                                             "im=Image.new('P',(3,11))\n"
                                             "im.putpalette([v for i in range(16) for v in (i*16,i*16,i*16)])\n"
                                             "im.putdata([y for y in range(11) for x in range(3)])\n"
                                             "im.save('plain.gif')\n"},
                                            dir.path);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    auto interlace =
        test_support::run_program("/usr/bin/gifsicle", {"--interlace", "plain.gif", "-o", "inter.gif"}, dir.path);
    ASSERT_EQ(interlace.exit_code, 0) << interlace.err;
    auto plain = test_support::decode_gif_file(dir / "plain.gif");
    auto interlaced = test_support::decode_gif_file(dir / "inter.gif");
    ASSERT_TRUE(plain && interlaced);
    EXPECT_TRUE(interlaced->interlaced);
    EXPECT_EQ(plain->pixels, plain_rows);
    EXPECT_EQ(interlaced->pixels, plain_rows);
}

}  // namespace
