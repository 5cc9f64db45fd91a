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
    long peak_kilobytes = 0;  // of the first program
    bool succeeded = false;   // every program ended with status 0
};

// The commands as one pipeline in the folder, the first reading `input`, the
// last writing `output` (created or truncated before the clock starts),
// standard error to /dev/null. The time runs from the first start to the
// last exit.
Outcome run_pipeline(const std::vector<Command>& stages, const fs::path& folder,
                     const fs::path& input = "/dev/null", const fs::path& output = "/dev/null");

// The benchmark pictures of bench/make-pictures, made in the folder.
void make_pictures(const fs::path& folder);

}  // namespace bench
