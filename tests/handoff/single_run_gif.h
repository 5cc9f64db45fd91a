// The GIF that the converter makes of the hold-and-modify test picture on
// its own, to hold the hand-off's GIFs against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/pictures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace handoff_test {

inline const std::vector<uint8_t>& single_run_gif() {
    static const std::vector<uint8_t> gif = [] {
        test_support::TempDir dir;
        test_support::write_file(dir / "PIC.IFF", test_support::ham_picture());
        EXPECT_EQ(test_support::run_program(DAD_BIN, {"PIC.IFF"}, dir.path).exit_code, 0);
        return test_support::read_file(dir / "PIC.GIF");
    }();
    return gif;
}

}  // namespace handoff_test
