// A one-line count of a batch on the host's standard error when it is a
// terminal: the files done of those found so far and the one being
// converted, redrawn in place and cleared at the end. A single picture,
// or standard error towards a file or a pipe, shows nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dad {

struct Progress {
    static Progress host();  // on standard error when it is a terminal

    void found(size_t count);
    void converting(std::string_view name);
    void converted();
    // Takes the line away, before a reason is written and at the end.
    void clear();

    int fd = -1;  // where the line shows; -1: nowhere
    size_t found_so_far = 0;
    size_t done = 0;
    bool shown = false;
};

}  // namespace dad
