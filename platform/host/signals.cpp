#include "platform/host/signals.h"

#include <unistd.h>

#include <cstddef>
#include <iterator>

namespace platform {

namespace {

// Every catchable signal whose default ends the program: those sent (the
// real-time ones as well), which are held back and passed on around a child,
// and the faults, which are never blocked.
constexpr int sent_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,  SIGUSR2,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int fault_signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

constexpr size_t cleanup_capacity = 8;
SignalCleanup cleanups[cleanup_capacity];
volatile sig_atomic_t cleanup_count = 0;
volatile sig_atomic_t deferring = 0;
volatile sig_atomic_t held_signal = 0;
volatile sig_atomic_t signal_child = 0;

// The mask before the outermost SignalBlock.
sigset_t blocked_before;
int block_depth = 0;

bool is_fault(int signal_number) {
    for (int fault : fault_signals)
        if (fault == signal_number) return true;
    return false;
}

template <typename Visit>
void for_each_sent_signal(Visit visit) {
    for (int signal_number : sent_signals) visit(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) visit(signal_number);
}

void add_sent_signals(sigset_t& set) {
    for_each_sent_signal([&](int signal_number) { sigaddset(&set, signal_number); });
}

sigset_t sent_set() {
    sigset_t set;
    sigemptyset(&set);
    add_sent_signals(set);
    return set;
}

[[noreturn]] void end_by(int signal_number) {
    for (sig_atomic_t i = 0; i < cleanup_count; ++i) cleanups[i]();
    ::signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);  // not reached: the default action ends the program
}

void on_signal(int signal_number) {
    if (deferring && !is_fault(signal_number)) {
        if (held_signal == 0) held_signal = signal_number;
        if (signal_child > 0) ::kill(static_cast<pid_t>(signal_child), signal_number);
        return;
    }
    end_by(signal_number);
}

void install_handler(int signal_number, const struct sigaction& handler) {
    // An ignored signal stays ignored (a background job's Ctrl-C, nohup's
    // hang-up), and so does a handler someone else set: what stood before is
    // put back. The sent signals are blocked meanwhile, and putting back
    // "ignore" drops one that came in between, as if the handler had never
    // been there.
    struct sigaction before {};
    if (::sigaction(signal_number, &handler, &before) == 0 && before.sa_handler != SIG_DFL)
        ::sigaction(signal_number, &before, nullptr);
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    const SignalBlock block;
    struct sigaction handler {};
    handler.sa_handler = on_signal;
    handler.sa_mask = sent_set();  // one cleanup at a time
    handler.sa_flags = SA_RESTART;
    for_each_sent_signal([&](int signal_number) { install_handler(signal_number, handler); });
    for (int signal_number : fault_signals) install_handler(signal_number, handler);
}

}  // namespace

void add_signal_cleanup(SignalCleanup cleanup) {
    SignalBlock block;
    for (sig_atomic_t i = 0; i < cleanup_count; ++i)
        if (cleanups[i] == cleanup) return;
    if (cleanup_count < static_cast<sig_atomic_t>(std::size(cleanups))) {
        cleanups[cleanup_count] = cleanup;
        cleanup_count = cleanup_count + 1;
    }
    install_handlers();
}

SignalBlock::SignalBlock() {
    if (block_depth++ > 0) return;
    const sigset_t set = sent_set();
    ::sigprocmask(SIG_BLOCK, &set, &blocked_before);
}

SignalBlock::~SignalBlock() {
    if (--block_depth > 0) return;
    ::sigprocmask(SIG_SETMASK, &blocked_before, nullptr);
}

DeferredSignals::DeferredSignals() {
    install_handlers();
    held_signal = 0;
    deferring = 1;
}

DeferredSignals::~DeferredSignals() {
    deferring = 0;
    const int held = held_signal;
    held_signal = 0;
    if (held != 0) end_by(held);
}

int deferred_signal() { return held_signal; }

void set_signal_child(pid_t child) { signal_child = static_cast<sig_atomic_t>(child); }

void add_deferrable_signals(sigset_t& set) { add_sent_signals(set); }

}  // namespace platform
