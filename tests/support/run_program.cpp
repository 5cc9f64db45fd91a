#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

extern char** environ;

namespace test_support {

namespace {

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() {
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        for (int fd : ends)
            if (fd >= 0) close(fd);
    }
    void close_end(int i) {
        if (ends[i] >= 0) close(ends[i]);
        ends[i] = -1;
    }
};

// Feeds stdin and drains stdout and stderr together, so that no pipe fills up.
void pump(Pipe& in, Pipe& out, Pipe& err, std::string_view input, size_t written, ProgramResult& result) {
    if (written == input.size()) in.close_end(1);
    while (out.ends[0] >= 0 || err.ends[0] >= 0) {
        pollfd fds[3];
        int count = 0;
        if (in.ends[1] >= 0) fds[count++] = {in.ends[1], POLLOUT, 0};
        if (out.ends[0] >= 0) fds[count++] = {out.ends[0], POLLIN, 0};
        if (err.ends[0] >= 0) fds[count++] = {err.ends[0], POLLIN, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < count; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in.ends[1]) {
                ssize_t n = write(in.ends[1], input.data() + written, input.size() - written);
                if (n > 0) written += n;
                if ((n < 0 && errno != EAGAIN) || written == input.size()) in.close_end(1);
                continue;
            }
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            bool is_out = fds[i].fd == out.ends[0];
            if (n <= 0) {
                (is_out ? out : err).close_end(0);
            } else {
                (is_out ? result.out : result.err).append(buffer, n);
            }
        }
    }
}

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, std::string_view stdin_text,
                          const std::vector<std::string>& extra_environment) {
    Pipe in, out, err;
    // A child that writes while it reads must not stall our feeding of its input.
    fcntl(in.ends[1], F_SETFL, fcntl(in.ends[1], F_GETFL) | O_NONBLOCK);
    // The input is there before the program starts, as keys typed ahead are,
    // so that a program that only looks for a waiting key sees them.
    size_t written = 0;
    if (!stdin_text.empty()) {
        ssize_t n = write(in.ends[1], stdin_text.data(), stdin_text.size());
        if (n > 0) written = static_cast<size_t>(n);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.ends[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.ends[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // A child that exits without reading its input must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& extra : extra_environment)
            replaced |= entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        if (!replaced) env_text.emplace_back(entry);
    }
    env_text.insert(env_text.end(), extra_environment.begin(), extra_environment.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int status = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) throw std::runtime_error("cannot start " + program);
    in.close_end(0);
    out.close_end(1);
    err.close_end(1);

    ProgramResult result;
    pump(in, out, err, stdin_text, written, result);
    int wait_status = 0;
    rusage usage{};
    while (wait4(pid, &wait_status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peak_kilobytes = usage.ru_maxrss;
    result.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

ProgramResult run_program_unprivileged(const std::string& program, const std::vector<std::string>& args,
                                       const std::filesystem::path& cwd, std::string_view stdin_text) {
    if (::geteuid() != 0) return run_program(program, args, cwd, stdin_text);
    const std::string id = std::to_string(nobody_id);
    std::vector<std::string> dropped{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program};
    dropped.insert(dropped.end(), args.begin(), args.end());
    return run_program("/usr/bin/setpriv", dropped, cwd, stdin_text);
}

}  // namespace test_support
