// The ends of a run, thrown from wherever a step meets them and caught by the
// program entry, which runs the error trap or the closing sequence.
#pragma once

#include <string>

namespace rastova {

// A numbered run-time error on its way to the error trap, with what went
// wrong in a person's words (empty: only the number's meaning is known).
struct RunError {
    int number;
    std::string why{};
};

// The run ends at once: no beep, no key wait, no closing screen. The usage
// screen ends it so too, and tells a script that no picture was named.
struct EndRun {
    bool usage_screen = false;
};

// The run goes on to the closing sequence.
struct GoToClosingSequence {};

}  // namespace rastova
