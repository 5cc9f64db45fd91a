// Pictures for runs of the real programs, made by netpbm: one that the main
// program shows and writes itself, and a hold-and-modify one that goes to
// the converter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace test_support {

// 640x480 in 16 colours of noise, so that its GIF takes a while to write.
const std::vector<uint8_t>& ordinary_picture();
// 320x200 hold-and-modify bands.
const std::vector<uint8_t>& ham_picture();

// Every entry of a folder, hidden ones included, by name.
std::set<std::string> folder_names(const std::filesystem::path& folder);

}  // namespace test_support
