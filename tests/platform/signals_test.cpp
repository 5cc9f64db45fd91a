#include "platform/host/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

constexpr int cleaned_up_status = 3;
constexpr int survived_status = 0;
constexpr int own_handler_status = 4;

void exit_cleaned_up() { ::_exit(cleaned_up_status); }
void exit_by_own_handler(int) { ::_exit(own_handler_status); }

enum class Before { default_action, ignored, own_handler };

// How a child ends that had the signal in that state, added a cleanup (which
// installs the handlers) and then sent the signal to itself.
int status_of_child(int signal_number, Before before) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (before == Before::ignored) std::signal(signal_number, SIG_IGN);
        if (before == Before::own_handler) std::signal(signal_number, exit_by_own_handler);
        platform::add_signal_cleanup(exit_cleaned_up);
        ::raise(signal_number);
        ::_exit(survived_status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A signal that would end the program runs the cleanups (those held back
// around the converter among them, the real-time ones too); one the program
// was started with ignored stays ignored, and a handler set before stays.
TEST(Signals, HandlersLeaveIgnoredSignalsAndOtherHandlersAsTheyWere) {
    const struct {
        int signal_number;
        Before before;
        int status;
    } cases[] = {
        {SIGHUP, Before::default_action, cleaned_up_status},
        {SIGHUP, Before::ignored, survived_status},
        {SIGTERM, Before::ignored, survived_status},
        {SIGPIPE, Before::ignored, survived_status},
        {SIGUSR1, Before::own_handler, own_handler_status},
        {SIGUSR1, Before::default_action, cleaned_up_status},
        {SIGVTALRM, Before::default_action, cleaned_up_status},
        {SIGPWR, Before::default_action, cleaned_up_status},
        {SIGRTMIN, Before::default_action, cleaned_up_status},
        {SIGRTMAX, Before::default_action, cleaned_up_status},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.signal_number) + ", before " + std::to_string(int(c.before)));
        EXPECT_EQ(status_of_child(c.signal_number, c.before), c.status);
    }
}

}  // namespace
