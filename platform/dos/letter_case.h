// DOS compares names and words upper-cased letter by letter in ASCII, so
// the case of a byte never depends on the host's locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters a to z become upper case; every other byte stays.
inline std::string upper_cased(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upper_ascii(c);
    return result;
}

}  // namespace platform
