// A fresh temporary directory per test, removed with everything in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
    std::filesystem::path operator/(std::string_view name) const;
};

// A folder of pictures ("cd") and a folder for their GIFs ("out") side by
// side in a temporary folder, which an unprivileged user may enter and whose
// "out" it may write.
struct PictureAndOutputFolders {
    PictureAndOutputFolders();
    TempDir root;
    const std::filesystem::path pictures = root / "cd";
    const std::filesystem::path out = root / "out";
};

void write_file(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
void write_text(const std::filesystem::path& file, std::string_view text);
std::vector<uint8_t> read_file(const std::filesystem::path& file);
// The names in a folder, sorted.
std::vector<std::string> entries_of(const std::filesystem::path& folder);

}  // namespace test_support
