// One temporary folder for the whole fuzzing process, emptied before each
// input, so that no input pays for making and removing folders.
#pragma once

#include <stdlib.h>

#include <cstdio>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fuzz {

struct FuzzFolder {
    FuzzFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rastova-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        path = pattern;
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    // Removes everything below the given subfolder, keeping the subfolder.
    void empty(const std::filesystem::path& subfolder) const {
        std::filesystem::create_directories(subfolder);
        for (const auto& entry : std::filesystem::directory_iterator(subfolder))
            std::filesystem::remove_all(entry.path());
    }

    std::filesystem::path path;
};

inline const FuzzFolder& fuzz_folder() {
    static const FuzzFolder folder;
    return folder;
}

// The names in a folder, subfolders included.
inline std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A finding: libFuzzer keeps the input that makes the target abort.
[[noreturn]] inline void fail(const std::string& what) {
    fprintf(stderr, "finding: %s\n", what.c_str());
    abort();
}

}  // namespace fuzz
