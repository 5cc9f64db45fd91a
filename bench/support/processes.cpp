/*
 * Starts programs with posix_spawnp, joins them by pipes, waits for them all and reports the time
 * taken and whether each ended with status 0. Measuring peak memory and making the pictures go
 * through the same pipeline call with a single stage. Descriptors opened here are close-on-exec,
 * so that children receive them only as standard streams.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace bench {

Folder::Folder() {
    // An array and not a pointer to a literal, since mkdtemp writes the final name over the X's.
    char name[] = "/tmp/rastova-bench-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("no temporary folder");
    path = name;
}

Folder::~Folder() { fs::remove_all(path); }

namespace {

int open_file(const fs::path& path, int flags) {
    const int descriptor = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (descriptor < 0) throw std::runtime_error("cannot open " + path.string());
    return descriptor;
}

// The actions take effect in the child in the order added. The dup2 copies lose close-on-exec and
// so reach the program, and the change of folder makes relative names in the command count from
// there. The command needs at least one word.
pid_t start(const Command& command, const fs::path& folder, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start " + command[0]);
    return child;
}

}  // namespace

Outcome run_pipeline(const std::vector<Command>& stages, const fs::path& folder, const fs::path& input,
                     const fs::path& output) {
    // Opened by this process, so relative paths count from its own working folder, not the
    // commands'.
    const int first_input = open_file(input, O_RDONLY);
    const int last_output = open_file(output, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<pid_t> children;
    const auto begin = std::chrono::steady_clock::now();
    int next_input = first_input;
    for (size_t i = 0; i < stages.size(); ++i) {
        // The last stage makes no pipe and keeps these values: of two stages, the first writes to
        // a pipe and the second to last_output.
        int pipe_ends[2] = {-1, last_output};
        if (i + 1 < stages.size() && pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        children.push_back(start(stages[i], folder, next_input, pipe_ends[1]));
        // The parent must let go of its pipe ends: while it held a write end, the reader would
        // never see end of file and the wait below could hang.
        if (next_input != first_input) close(next_input);
        if (pipe_ends[1] != last_output) close(pipe_ends[1]);
        next_input = pipe_ends[0];
    }
    Outcome outcome;
    outcome.succeeded = true;
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A failure doesn't end the waiting, so each child is reaped, and an early stage that
        // fails spoils the outcome even if the last ends well.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome.succeeded = false;
    }
    outcome.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    close(first_input);
    close(last_output);
    return outcome;
}

long peak_kilobytes(const Command& command, const fs::path& folder) {
    const fs::path report = folder / ".peak";
    Command timed{"/usr/bin/time", "-f", "%M", "-o", report.string()};
    timed.insert(timed.end(), command.begin(), command.end());
    // time passes on the command's own exit status, so succeeded speaks for the command.
    const Outcome run = run_pipeline({timed}, folder);
    long kilobytes = -1;
    std::ifstream(report) >> kilobytes;
    fs::remove(report);
    return run.succeeded ? kilobytes : -1;
}

std::string program(const char* variable, const char* built) {
    const char* chosen = std::getenv(variable);
    // An empty variable counts as unset.
    return chosen && *chosen ? chosen : built;
}

void make_pictures(const fs::path& folder) {
    const Outcome made = run_pipeline({{BENCH_DIR "/make-pictures", folder.string()}}, folder);
    if (!made.succeeded) throw std::runtime_error("bench/make-pictures failed");
}

}  // namespace bench
