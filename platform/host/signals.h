// What a signal that ends the program leaves behind. Work a signal would cut
// short is tidied in the handler (a terminal mode put back, a half-written
// file removed) before the program ends as the signal asks; around a child
// program the signals sent to end it wait until the child has ended.
#pragma once

#include <sys/types.h>

#include <csignal>

namespace platform {

// Runs in the signal handler before a signal ends the program, in the order
// added; it must do only what a handler may (unlink, write, tcsetattr...).
using SignalCleanup = void (*)();
void add_signal_cleanup(SignalCleanup cleanup);

// Keeps the signals that end the program from arriving while the scope runs
// (a list being changed that a cleanup reads, say); they arrive at its end.
struct SignalBlock {
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;
};

// While one lives, no signal sent to end the program (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE... every catchable one whose
// default ends it, the faults aside) ends it: each is passed to the child
// that runs (spawn_and_wait names it), and the first of them ends the
// program as it asks when the scope ends, after the child. Not nested.
struct DeferredSignals {
    DeferredSignals();
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;
};

// The signal a DeferredSignals scope holds back; 0 when none came.
int deferred_signal();

// The child that deferred signals are passed to; 0 for none.
void set_signal_child(pid_t child);

// The deferrable signals, for a child's signal mask.
void add_deferrable_signals(sigset_t& set);

}  // namespace platform
