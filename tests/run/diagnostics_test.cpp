// Every error number the trap shows and every refusal leaves one line on
// standard error that says what and why, in the host's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "run/run_flow.h"
#include "support/ilbm_builder.h"
#include "support/run_program.h"
#include "support/scripted_machine.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::BitmapHeader;
using test_support::ScriptedMachine;
using Bytes = std::vector<uint8_t>;

Bytes picture(const BitmapHeader& header, const Bytes& body) {
    return test_support::iff_form(
        {test_support::iff_chunk("BMHD", test_support::bmhd_data(header)), test_support::iff_chunk("BODY", body)});
}

// A whole plain picture of the header's size.
Bytes plain_picture(const BitmapHeader& header) {
    return picture(header, Bytes(static_cast<size_t>((header.width + 15) / 16 * 2) * header.height * header.planes));
}

Bytes dad_picture() {
    const BitmapHeader header{320, 200, 6};
    return test_support::iff_form({test_support::iff_chunk("BMHD", test_support::bmhd_data(header)),
                                   test_support::iff_chunk("CAMG", {0, 0, 8, 0}),
                                   test_support::iff_chunk("BODY", Bytes(40 * 200 * 6))});
}

// A FORM of another type around a bitmap header and a BODY.
Bytes other_form(std::string_view type, const BitmapHeader& header) {
    return test_support::iff_form(
        {test_support::iff_chunk("BMHD", test_support::bmhd_data(header)), test_support::iff_chunk("BODY", Bytes(4))},
        type);
}

// A 4x1 FORM DEEP whose DGBL gives the compression.
Bytes deep_form(uint8_t compression) {
    return test_support::iff_form({test_support::iff_chunk("DGBL", {0, 4, 0, 1, 0, compression, 1, 1}),
                                   test_support::iff_chunk("DBOD", Bytes(4))},
                                  "DEEP");
}

struct DiagnosticCase {
    const char* what;
    std::vector<std::string> arguments;
    std::function<void(ScriptedMachine&)> set_up;
    std::string line;
};

void put(ScriptedMachine& scripted, const char* name, const Bytes& bytes) {
    test_support::write_file(scripted.drive('C') / name, bytes);
}

void short_of_space(ScriptedMachine& scripted, uint8_t key) {
    scripted.machine.files.script_free_space('C', {1, 10, 512});
    scripted.machine.console.scripted_keys.push_back(key);
}

TEST(Diagnostics, EveryTrapNumberAndRefusalLeavesOneLine) {
    const BitmapHeader ega{320, 200, 4};
    // clang-format off
    const std::vector<DiagnosticCase> cases = {
        {"usage screen", {}, [](ScriptedMachine&) {},
         "rastova: no picture named; the usage screen says what to give"},
        {"T without a Tandy", {"PIC.LBM", "T"}, [](ScriptedMachine&) {},
         "rastova: T: this machine is no Tandy 1000 (its ROM text holds no TANDY)"},
        {"Esc at the free space question", {"PIC.LBM"}, [](ScriptedMachine& m) { short_of_space(m, 27); },
         "rastova: stopped at the question about free disk space (100,000 bytes needed)"},
        {"picture missing", {"NOSUCH"}, [](ScriptedMachine&) {},
         "rastova: NOSUCH.LBM: No such file or directory"},
        {"picture is a folder", {"PIC.LBM"}, [](ScriptedMachine& m) { fs::create_directory(m.drive('C') / "PIC.LBM"); },
         "rastova: PIC.LBM: is a folder, not a picture file"},
        {"no ILBM", {"PIC.LBM"}, [](ScriptedMachine& m) { put(m, "PIC.LBM", Bytes(40, 'x')); },
         "rastova: PIC.LBM: is no IFF ILBM picture (it does not begin with FORM and ILBM)"},
        {"compression 2", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", picture({320, 200, 4, 0, 2}, {})); },
         "rastova: PIC.LBM: its planes are packed with method 2; only 0 (none) and 1 (ByteRun1) can be read"},
        {"BODY before BMHD", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", test_support::iff_form({test_support::iff_chunk("BODY", {1})})); },
         "rastova: PIC.LBM: its BODY comes before its BMHD header, so its size is unknown"},
        {"no BODY", {"PIC.LBM"},
         [&](ScriptedMachine& m) {
             put(m, "PIC.LBM", test_support::iff_form({test_support::iff_chunk("BMHD", test_support::bmhd_data(ega))}));
         },
         "rastova: PIC.LBM: ends before its BODY chunk: there is no picture to show"},
        {"odd size", {"PIC.LBM"}, [](ScriptedMachine& m) { put(m, "PIC.LBM", plain_picture({320, 200, 3})); },
         "rastova: PIC.LBM is 320x200 in 3 planes, which no PC mode shows; dad PIC.LBM converts it to a 256-colour GIF"},
        {"odd size that dad does not read either", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", plain_picture({32, 2, 12})); },
         "rastova: PIC.LBM is 32x2 in 12 planes, which no PC mode shows"},
        {"deep picture", {"PIC.LBM"}, [](ScriptedMachine& m) { put(m, "PIC.LBM", plain_picture({32, 2, 24})); },
         "rastova: PIC.LBM is 32x2 in 24 planes, which no PC mode shows; dad PIC.LBM converts it to a 256-colour GIF"},
        {"chunky PBM", {"PIC.LBM"},
         [](ScriptedMachine& m) {
             put(m, "PIC.LBM", test_support::iff_form({test_support::iff_chunk("BMHD", test_support::bmhd_data({4, 1, 8})),
                                                      test_support::iff_chunk("BODY", Bytes(4))}, "PBM "));
         },
         "rastova: PIC.LBM: is a chunky PBM picture, which rastova does not show; dad PIC.LBM converts it to a "
         "256-colour GIF"},
        {"16-bit components", {"PIC.LBM"}, [](ScriptedMachine& m) { put(m, "PIC.LBM", plain_picture({32, 2, 48})); },
         "rastova: PIC.LBM is 32x2 in 48 planes, which no PC mode shows; dad PIC.LBM converts it to a 256-colour GIF"},
        {"RGB8", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", other_form("RGB8", {4, 1, 25, 0, 4})); },
         "rastova: PIC.LBM: is an RGB8 picture, which rastova does not show; dad PIC.LBM converts it to a "
         "256-colour GIF"},
        {"RGBN", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", other_form("RGBN", {4, 1, 13, 0, 4})); },
         "rastova: PIC.LBM: is an RGBN picture, which rastova does not show; dad PIC.LBM converts it to a "
         "256-colour GIF"},
        {"RGBN of packed rows, which dad does not read", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", other_form("RGBN", {4, 1, 13, 0, 1})); },
         "rastova: PIC.LBM: is no IFF ILBM picture (it does not begin with FORM and ILBM)"},
        {"ACBM", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", other_form("ACBM", {4, 1, 5})); },
         "rastova: PIC.LBM: is an ACBM picture, which rastova does not show; dad PIC.LBM converts it to a "
         "256-colour GIF"},
        {"DEEP", {"PIC.LBM"}, [](ScriptedMachine& m) { put(m, "PIC.LBM", deep_form(1)); },
         "rastova: PIC.LBM: is a DEEP picture, which rastova does not show; dad PIC.LBM converts it to a "
         "256-colour GIF"},
        {"DEEP in JPEG, which dad does not read", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", deep_form(4)); },
         "rastova: PIC.LBM: is no IFF ILBM picture (it does not begin with FORM and ILBM)"},
        {"a palette for each line, shown with the first", {"PIC.LBM"},
         [&](ScriptedMachine& m) {
             put(m, "PIC.LBM",
                 test_support::iff_form({test_support::iff_chunk("BMHD", test_support::bmhd_data(ega)),
                                         test_support::iff_chunk("SHAM", Bytes(2 + 32 * 200)),
                                         test_support::iff_chunk("BODY", Bytes(40 * 200 * 4))}));
         },
         "rastova: PIC.LBM: its palette changes from line to line (SHAM), which the screen shows with its first "
         "colours only; dad PIC.LBM converts it with every line's colours"},
        {"Deluxe Paint animation", {"PIC.LBM"},
         [](ScriptedMachine& m) {
             put(m, "PIC.LBM", test_support::iff_form({test_support::iff_form({test_support::iff_chunk("BMHD",
                                                                                test_support::bmhd_data({4, 1, 2}))})},
                                                      "ANIM"));
         },
         "rastova: PIC.LBM: is a Deluxe Paint animation, which rastova does not show; dad PIC.LBM converts it to an "
         "animated GIF"},
        {"chunky PBM of 9 planes", {"PIC.LBM"},
         [](ScriptedMachine& m) {
             put(m, "PIC.LBM", test_support::iff_form({test_support::iff_chunk("ANNO", {1, 2, 3}),
                                                      test_support::iff_chunk("BMHD", test_support::bmhd_data({4, 1, 9})),
                                                      test_support::iff_chunk("BODY", Bytes(4))}, "PBM "));
         },
         "rastova: PIC.LBM: is no IFF ILBM picture (it does not begin with FORM and ILBM)"},
        {"option refused for the mode", {"PIC.LBM", "V"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", plain_picture({720, 348, 1})); },
         "rastova: PIC.LBM is 720x348 in 1 plane, which display VGA cannot show; leave the display word out to see it"},
        {"pair not in the table", {"PIC.LBM", "ND"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", plain_picture({320, 200, 3})); },
         "rastova: PIC.LBM is 320x200 in 3 planes, which no PC mode shows; dad PIC.LBM converts it to a 256-colour GIF"},
        {"Esc during the display", {"PIC.LBM"},
         [&](ScriptedMachine& m) {
             put(m, "PIC.LBM", plain_picture(ega));
             m.machine.console.scripted_keys.push_back(27);
         },
         "rastova: PIC.GIF: not written: Esc was pressed during the display"},
        {"error 5, a cut BODY", {"PIC.LBM"},
         [](ScriptedMachine& m) { put(m, "PIC.LBM", picture({320, 200, 4, 0, 1}, {0x05, 1, 2})); },
         "rastova: PIC.LBM: the file ends inside a packed row of its BODY (error 5)"},
        {"error 5, an environment entry without =", {"PIC.LBM"},
         [](ScriptedMachine& m) {
             short_of_space(m, 'y');
             m.machine.program.environment.push_back("NOEQUALS");
         },
         "rastova: the environment entry \"NOEQUALS\" has no \"=\" (error 5)"},
        {"error 9, too many environment entries", {"PIC.LBM"},
         [](ScriptedMachine& m) {
             short_of_space(m, 'y');
             for (int i = 0; i < 100; ++i) m.machine.program.environment.push_back(std::to_string(i).append("=1"));
         },
         "rastova: the environment holds more than 100 entries (error 9)"},
        {"error 7, no memory for the planes", {"PIC.LBM"},
         [&](ScriptedMachine& m) {
             put(m, "PIC.LBM", plain_picture(ega));
             m.machine.memory.largest_block = 100;
         },
         "rastova: cannot reserve 8000 bytes (error 7)"},
        {"error 75, the GIF is a folder", {"PIC.LBM"},
         [&](ScriptedMachine& m) {
             put(m, "PIC.LBM", plain_picture(ega));
             fs::create_directory(m.drive('C') / "PIC.GIF");
         },
         "rastova: PIC.GIF: is a folder, not a regular file; left as it is (error 75)"},
        {"error 53, no converter", {"PIC.IFF"},
         [](ScriptedMachine& m) {
             put(m, "PIC.IFF", dad_picture());
             m.machine.console.scripted_lines.push_back("");
         },
         "rastova: DAD.OVL: no folder was typed, and the current folder is not searched (error 53)"},
        {"error 53, the typed folder holds no converter", {"PIC.IFF"},
         [](ScriptedMachine& m) {
             put(m, "PIC.IFF", dad_picture());
             put(m, "DAD.OVL", {});
             fs::create_directory(m.drive('C') / "TOOLS");
             m.machine.console.scripted_lines.push_back("TOOLS");
         },
         "rastova: TOOLS\\DAD.OVL: file not found (error 53)"},
        {"error 76, the converter's folder is missing", {"PIC.IFF"},
         [](ScriptedMachine& m) {
             put(m, "PIC.IFF", dad_picture());
             m.machine.console.scripted_lines.push_back("\\NOWHERE\\");
         },
         "rastova: \\NOWHERE\\DAD.OVL: path not found (error 76); a folder on the way does not exist: check the name"},
        {"error 75, the typed converter may be written by anyone", {"PIC.IFF"},
         [](ScriptedMachine& m) {
             put(m, "PIC.IFF", dad_picture());
             fs::create_directory(m.drive('C') / "TOOLS");
             put(m, "TOOLS/DAD.OVL", {});
             fs::permissions(m.drive('C') / "TOOLS" / "DAD.OVL", fs::perms(0777));
             m.machine.console.scripted_lines.push_back("\\TOOLS\\");
         },
         "rastova: \\TOOLS\\DAD.OVL: is writable by others; not run (error 75)"},
    };
    // clang-format on
    for (const DiagnosticCase& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        if (!arguments.empty()) arguments.push_back("/NK");
        ScriptedMachine scripted(arguments);
        c.set_up(scripted);
        (void)rastova::run_rastova(scripted.machine);  // only the reason is looked at here
        EXPECT_EQ(scripted.machine.diagnostics.lines, std::vector<std::string>{c.line}) << c.what;
    }
}

TEST(Diagnostics, AnOrdinaryRunSaysNothing) {
    ScriptedMachine scripted({"PIC.LBM", "/NK"});
    put(scripted, "PIC.LBM", plain_picture({320, 200, 4}));
    EXPECT_EQ(rastova::run_rastova(scripted.machine), 0);
    EXPECT_TRUE(fs::exists(scripted.drive('C') / "PIC.GIF"));
    EXPECT_EQ(scripted.machine.diagnostics.lines, std::vector<std::string>{});
}

// The real program: the line reaches standard error, and standard output
// stays as it was.
TEST(Diagnostics, ReachStandardErrorOfTheProgram) {
    test_support::TempDir dir;
    const auto missing = test_support::run_program(RASTOVA_BIN, {"nosuch", "/NK"}, dir.path);
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "rastova: nosuch.LBM: No such file or directory\n");
    EXPECT_NE(missing.out.find("NOSUCH.LBM Does Not Exist Or Is Not In This Directory\n"), std::string::npos);

    test_support::write_file(dir / "pic.lbm", plain_picture({320, 200, 4}));
    fs::create_directory(dir / "pic.gif");
    const auto unwritable = test_support::run_program(RASTOVA_BIN, {"pic", "/NK"}, dir.path);
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_EQ(unwritable.err, "rastova: pic.GIF: is a folder, not a regular file; left as it is (error 75)\n");
    EXPECT_NE(unwritable.out.find(" 75 \nOoops..something went wrong.\n"), std::string::npos) << unwritable.out;
}

}  // namespace
