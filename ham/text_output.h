// The converter's standard output: its few texts ("Can't open file", the
// empty line of a picture whose colours cannot be counted), each written at
// once in one piece, so that they keep their order with standard error.
// Tests keep them instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dad {

struct TextOutput {
    static TextOutput host();  // on standard output

    void write(std::string_view text);
    // Called before a text goes out, so that a line drawn in place on the
    // same terminal can make way for it.
    std::function<void()> before_text;

    int fd = -1;          // where texts go; -1: into `written` alone
    std::string written;  // every text, when kept
};

}  // namespace dad
