// The ends of a run, thrown from wherever a step meets them and caught by the
// program entry, which runs the error trap or the closing sequence.
#pragma once

namespace rastova {

// A numbered run-time error on its way to the error trap.
struct RunError {
    int number;
};

// The run ends at once: no beep, no key wait, no closing screen.
struct EndRun {};

// The run goes on to the closing sequence.
struct GoToClosingSequence {};

}  // namespace rastova
