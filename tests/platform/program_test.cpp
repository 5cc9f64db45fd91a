#include "platform/host/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "error_number.h"
#include "support/temp_dir.h"

namespace {

using platform::Program;
using platform_test::error_number_of;
using test_support::TempDir;
namespace dos_error = platform::dos_error;
using Texts = std::vector<std::string>;

constexpr const char* child_record_variable = "PLATFORM_TEST_CHILD_RECORD";
constexpr const char* child_status_variable = "PLATFORM_TEST_CHILD_STATUS";

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Texts split_at_zero_bytes(const std::string& text) {
    Texts parts;
    std::string part;
    for (char c : text) {
        if (c == '\0') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// Started as the child of the spawn tests, this test program records the
// arguments and environment it got and ends before any test runs.
const bool started_as_child = [] {
    const char* record = std::getenv(child_record_variable);
    if (record == nullptr) return false;
    std::ofstream out(record, std::ios::binary);
    out << read_text("/proc/self/cmdline") << '\n' << read_text("/proc/self/environ");
    out.close();
    const char* status = std::getenv(child_status_variable);
    std::_Exit(status ? std::stoi(status) : 0);
}();

std::filesystem::path own_file() { return std::filesystem::read_symlink("/proc/self/exe"); }

TEST(Program, TheCommandTailIsTheArgumentsJoinedBySingleBlanks) {
    Program program;
    EXPECT_EQ(program.command_tail(), "");
    program.arguments = {"PIC.LBM", "V", "/NK"};
    EXPECT_EQ(program.command_tail(), "PIC.LBM V /NK");
}

TEST(Program, HostCopiesArgumentsAndEnvironmentAndLeavesRoom) {
    const char* argv[] = {"rastova", "pic.lbm", "d", nullptr};
    std::string big(40000, 'x');
    std::string big_entry = "BIG=" + big;
    const char* envp[] = {"COMSPEC=C:\\COMMAND.COM", big_entry.c_str(), nullptr};
    Program program = Program::host(3, const_cast<char**>(argv), const_cast<char**>(envp));
    EXPECT_EQ(program.arguments, (Texts{"pic.lbm", "d"}));
    EXPECT_EQ(program.environment_entry(1), "COMSPEC=C:\\COMMAND.COM");
    EXPECT_EQ(program.environment_entry(2), big_entry);
    EXPECT_EQ(program.environment_entry(3), "");
    EXPECT_EQ(program.environment_entry(0), "");
    EXPECT_GT(program.environment_capacity, big_entry.size() + 1000);
    program.set_environment("PATH=A:\\;B:\\");  // the host block still has room
}

TEST(Program, EnvironmentEntriesAreSetReplacedAndRemoved) {
    Program program;
    program.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"};
    program.set_environment("PATH=A:\\;B:\\");
    program.set_environment("PROMPT=");
    program.set_environment("NEW=1");
    program.set_environment("ABSENT=");
    EXPECT_EQ(program.environment, (Texts{"COMSPEC=C:\\COMMAND.COM", "PATH=A:\\;B:\\", "NEW=1"}));
    program.set_environment("COMSPEC=");
    program.set_environment("PATH=");
    program.set_environment("NEW=");
    EXPECT_TRUE(program.environment.empty());
}

TEST(Program, AnEntryWithoutEqualsIs5AndOneWithoutRoomIs7) {
    Program program;
    program.environment = {"A=1"};
    EXPECT_EQ(error_number_of([&] { program.set_environment("COMSPEC"); }), dos_error::illegal_function_call);
    EXPECT_EQ(error_number_of([&] { program.set_environment("=value"); }), dos_error::illegal_function_call);

    // "A=1", 0, "B=22", 0 and the closing 0 fill 10 bytes exactly.
    program.environment_capacity = 10;
    program.set_environment("B=22");
    EXPECT_EQ(error_number_of([&] { program.set_environment("C=3"); }), dos_error::out_of_memory);
    program.set_environment("B=44");  // a replacement needs only the difference
    EXPECT_EQ(error_number_of([&] { program.set_environment("B=555"); }), dos_error::out_of_memory);
    program.set_environment("B=");
    program.set_environment("C=3");
    EXPECT_EQ(program.environment, (Texts{"A=1", "C=3"}));
}

TEST(Program, ATestStarterReplacesTheSpawn) {
    Program program;
    program.environment = {"COMSPEC=A:\\COMMAND.COM"};
    std::filesystem::path started;
    Texts seen_argv, seen_environment;
    program.starter = [&](const std::filesystem::path& path, const Texts& argv, const Texts& environment) {
        started = path;
        seen_argv = argv;
        seen_environment = environment;
        return 3;
    };
    const platform::ProgramFile dad = platform::open_program_file(own_file(), "dad");
    EXPECT_EQ(program.run_child(dad, {"DAD.OVL", "PIC.DAD"}), 3);
    EXPECT_EQ(started, own_file());
    EXPECT_EQ(seen_argv, (Texts{"DAD.OVL", "PIC.DAD"}));
    EXPECT_EQ(seen_environment, program.environment);
}

TEST(Program, AChildGetsItsArgumentsVerbatimAndOnlyThisEnvironment) {
    ASSERT_FALSE(started_as_child);
    TempDir dir;
    auto record = dir / "record";
    auto witness = dir / "witness";
    std::string w = witness.string();
    Texts argv = {"DAD.OVL", "a;touch " + w, "$(touch " + w + ")", "`touch " + w + "`", "two words", "*"};

    Program program;
    program.environment = {std::string(child_record_variable) + "=" + record.string(),
                           std::string(child_status_variable) + "=7", "PATH=A:\\;B:\\"};
    EXPECT_EQ(program.run_child(platform::open_program_file(own_file(), "self"), argv), 7);

    std::string recorded = read_text(record);
    size_t split = recorded.find('\n');
    ASSERT_NE(split, std::string::npos);
    EXPECT_EQ(split_at_zero_bytes(recorded.substr(0, split)), argv);
    EXPECT_EQ(split_at_zero_bytes(recorded.substr(split + 1)), program.environment);
    EXPECT_FALSE(std::filesystem::exists(witness));
}

// Executable by its mode, but no program the kernel can start.
TEST(Program, AProgramThatCannotStartIs53) {
    TempDir dir;
    test_support::write_text(dir / "not-a-program", "neither a script nor a program");
    std::filesystem::permissions(dir / "not-a-program", std::filesystem::perms(0755));
    const platform::ProgramFile program = platform::open_program_file(dir / "not-a-program", "not-a-program");
    EXPECT_EQ(error_number_of([&] { (void)platform::spawn_and_wait(program, {"x"}, {}); }), dos_error::file_not_found);
}

// What runs is the file that was opened, whatever takes its name later; a
// script among them, whose interpreter reads it by its descriptor's name.
TEST(Program, TheOpenedFileRunsAfterAnotherTookItsName) {
    TempDir dir;
    const auto script = [&](const std::string& name, const std::string& says) {
        test_support::write_text(dir / name, "#!/bin/sh\necho " + says + " > \"$1\"\n");
        std::filesystem::permissions(dir / name, std::filesystem::perms(0755));
    };
    script("DAD.OVL", "checked");
    const platform::ProgramFile program = platform::open_program_file(dir / "DAD.OVL", "DAD.OVL");
    script("planted", "planted");
    std::filesystem::rename(dir / "planted", dir / "DAD.OVL");
    const std::string record = (dir / "record").string();
    EXPECT_EQ(platform::spawn_and_wait(program, {program.path().string(), record}, {}), 0);
    EXPECT_EQ(read_text(record), "checked\n");
}

}  // namespace
