// Whole programs started and timed as a user starts them: directly, without
// a shell, in a folder of their own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

// A temporary folder, removed with what it holds.
struct Folder {
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    fs::path path;
};

using Command = std::vector<std::string>;

struct Outcome {
    double milliseconds = 0;
    bool succeeded = false;  // every program ended with status 0
};

// The commands as one pipeline in the folder, the first reading `input`, the
// last writing `output` (created or truncated before the clock starts),
// standard error to /dev/null. The time runs from the first start to the
// last exit.
Outcome run_pipeline(const std::vector<Command>& stages, const fs::path& folder, const fs::path& input = "/dev/null",
                     const fs::path& output = "/dev/null");

// The largest resident size the command reached, in KB, as /usr/bin/time
// reports it (a child started from this process would count the memory it
// shared with it before its exec); -1 when the command failed.
long peak_kilobytes(const Command& command, const fs::path& folder);

// The program the build made, or the one the environment variable names
// instead (RASTOVA_BIN=/elsewhere/rastova), so that an older build can be
// timed against the same peers.
std::string program(const char* variable, const char* built);

// The benchmark pictures of bench/make-pictures, made in the folder.
void make_pictures(const fs::path& folder);

}  // namespace bench
