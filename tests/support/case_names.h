// Names for the cases of a parameterised test, so that ctest's list and a
// failure name a case by what it tests, not by its number and its bytes.
// Beside a test's cases: a case_name(const Case&) that says it, and a
// PrintTo(const Case&, std::ostream*) that prints it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Letters and digits as they are, every other character "_"; "empty" for
// no text at all.
inline std::string name_from(std::string_view text) {
    if (text.empty()) return "empty";
    std::string name(text);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The words one after the other, each named as above; "nothing" for none.
inline std::string name_from(const std::vector<std::string>& words) {
    if (words.empty()) return "nothing";
    std::string name;
    for (const std::string& word : words) {
        if (!name.empty()) name += '_';
        name.append(name_from(word));
    }
    return name;
}

// The generator of INSTANTIATE_TEST_SUITE_P: each case by its case_name.
struct ByCaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return name_from(case_name(info.param));
    }
};

}  // namespace test_support
