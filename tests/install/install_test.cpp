// The build installed as a user installs it, into a folder of its own, and
// the installed programs used from elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/gif_reader.h"
#include "support/netpbm.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using test_support::Ppm;

namespace {

Ppm stripes(int width, int height) {
    Ppm ppm{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t level = static_cast<uint8_t>(x / 20 % 2 ? 255 : 0);
            ppm.rgb.insert(ppm.rgb.end(), {level, static_cast<uint8_t>(y / 25 % 2 ? 170 : 0), 85});
        }
    return ppm;
}

bool executable(const fs::path& file) { return ::access(file.c_str(), X_OK) == 0; }

// One installation for every test of the suite: installing takes a moment.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root = new test_support::TempDir;
        install_result =
            test_support::run_program(CMAKE_COMMAND, {"--install", BUILD_DIR, "--prefix", prefix()}, root->path);
    }
    static void TearDownTestSuite() {
        delete root;
        root = nullptr;
    }
    void SetUp() override { ASSERT_EQ(install_result.exit_code, 0) << install_result.out << install_result.err; }
    static fs::path prefix() { return root->path / "prefix"; }

    static test_support::TempDir* root;
    static test_support::ProgramResult install_result;
};

test_support::TempDir* Installed::root = nullptr;
test_support::ProgramResult Installed::install_result;

TEST_F(Installed, PutsTheProgramsTheConverterAndTheManPagesInTheirFolders) {
    for (const char* program :
         {INSTALL_BINDIR "/rastova", INSTALL_BINDIR "/dad", INSTALL_LIBEXECDIR "/rastova/DAD.OVL"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(executable(prefix() / program));
    }
    EXPECT_EQ(test_support::read_file(prefix() / INSTALL_LIBEXECDIR "/rastova/DAD.OVL"),
              test_support::read_file(DAD_BIN))
        << "the converter is the dad program under the name rastova looks for";
    EXPECT_TRUE(fs::is_regular_file(prefix() / INSTALL_LIBDIR "/rastova/rastova-display.so"));
    for (const char* page : {INSTALL_MANDIR "/man1/rastova.1", INSTALL_MANDIR "/man1/dad.1"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(fs::is_regular_file(prefix() / page));
        // -ww warns of every fault groff finds; -z formats without output.
        const auto checked =
            test_support::run_program("/usr/bin/groff", {"-man", "-t", "-ww", "-z", prefix() / page}, root->path);
        EXPECT_EQ(checked.exit_code, 0);
        EXPECT_EQ(checked.err, "");
    }
}

TEST_F(Installed, ConvertPicturesInAnotherFolder) {
    test_support::TempDir pictures;
    const Ppm picture = stripes(320, 200);
    test_support::write_file(pictures / "STRIPES.LBM", test_support::make_ilbm(picture, {"-fixplanes", "4"}));
    test_support::write_file(pictures / "HAM.IFF", test_support::make_ilbm(stripes(320, 200), {"-ham6"}));

    // The screen file needs the display module, found from the installed program.
    const auto shown = test_support::run_program(prefix() / INSTALL_BINDIR "/rastova", {"STRIPES.LBM", "/NK"},
                                                 pictures.path, {}, {"RASTOVA_SCREEN=screen.png"});
    EXPECT_EQ(shown.exit_code, 0) << shown.out << shown.err;
    EXPECT_EQ(shown.err, "");
    EXPECT_TRUE(fs::is_regular_file(pictures / "screen.png"));
    std::string error;
    const auto gif = test_support::decode_gif_file(pictures / "STRIPES.GIF", &error);
    ASSERT_TRUE(gif) << error << shown.out << shown.err;
    EXPECT_EQ(gif->width, 320);
    EXPECT_EQ(gif->height, 200);
    for (size_t i = 0; i < gif->pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(gif->palette[3 * gif->pixels[i] + c], picture.rgb[3 * i + c]) << "pixel " << i;

    const auto converted = test_support::run_program(prefix() / INSTALL_BINDIR "/dad", {"HAM.IFF"}, pictures.path);
    EXPECT_EQ(converted.exit_code, 0) << converted.out << converted.err;
    const auto ham_gif = test_support::decode_gif_file(pictures / "HAM.GIF", &error);
    ASSERT_TRUE(ham_gif) << error << converted.out << converted.err;
    EXPECT_EQ(ham_gif->width, 320);
}

// A hold-and-modify picture goes to the installed converter, found in the
// installation's own folder, which keeps its name afterwards; a DAD.OVL that
// came with the pictures is not run.
TEST_F(Installed, HandsAHoldAndModifyPictureToTheInstalledConverter) {
    test_support::TempDir pictures;
    test_support::write_file(pictures / "HAM.IFF", test_support::make_ilbm(stripes(320, 200), {"-ham6"}));
    const fs::path marker = root->path / "planted-converter-ran";
    test_support::write_text(pictures / "DAD.OVL", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    fs::permissions(pictures / "DAD.OVL", fs::perms(0755));
    const auto result =
        test_support::run_program(prefix() / INSTALL_BINDIR "/rastova", {"HAM.IFF", "ND", "/NK"}, pictures.path);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out.find("Where is it ?"), std::string::npos) << result.out;
    std::string error;
    const auto gif = test_support::decode_gif_file(pictures / "HAM.GIF", &error);
    ASSERT_TRUE(gif) << error << result.out << result.err;
    EXPECT_EQ(gif->width, 320);
    const fs::path converter_folder = prefix() / INSTALL_LIBEXECDIR "/rastova";
    EXPECT_TRUE(executable(converter_folder / "DAD.OVL"));
    EXPECT_EQ(std::distance(fs::directory_iterator(converter_folder), fs::directory_iterator()), 1)
        << "nothing but the converter left in its folder";
    EXPECT_FALSE(fs::exists(marker)) << "the DAD.OVL among the pictures ran";
}

}  // namespace
