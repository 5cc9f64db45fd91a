// Files checked against the 8-bit colours they must read as.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ham_fixtures.h"

namespace ham_test {

// A file and its colours, row after row.
struct ColourCase {
    const char* what;
    Bytes file;
    std::vector<dad::FullColour> colours;
};

// Reads each case's file and checks its colours, naming the case where they differ.
inline void expect_full_colours(const std::vector<ColourCase>& cases) {
    for (const ColourCase& c : cases) {
        const auto read = read_or_refuse(c.file);
        ASSERT_TRUE(read.value) << c.what << ": " << read.why;
        EXPECT_EQ(full_colours_of(*read.value), c.colours) << c.what;
    }
}

}  // namespace ham_test
