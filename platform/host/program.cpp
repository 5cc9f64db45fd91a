#include "platform/host/program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "platform/host/code_page.h"
#include "platform/host/error.h"
#include "platform/host/signals.h"

namespace platform {

namespace {

// Room for new entries beyond what the host environment already fills.
constexpr size_t environment_room = 4096;
constexpr int signalled_status_base = 128;  // as shells report a killed child

// Each entry with its 0 byte, and the 0 byte that closes the block.
size_t block_size(const std::vector<std::string>& environment) {
    return std::accumulate(environment.begin(), environment.end(), size_t{1},
                           [](size_t sum, const std::string& entry) { return sum + entry.size() + 1; });
}

std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The running program's file, asked of the kernel directly (read_symlink
// would ask the link's status first).
std::filesystem::path running_program() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return {};
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(2 * path.size());
    }
}

}  // namespace

Program Program::host(int argc, char** argv, char** envp) {
    Program program;
    for (int i = 1; i < argc; ++i) program.arguments.emplace_back(argv[i]);
    for (char** entry = envp; entry != nullptr && *entry != nullptr; ++entry) program.environment.emplace_back(*entry);
    program.environment_capacity =
        std::max(program.environment_capacity, block_size(program.environment) + environment_room);
    program.program_folder = ProgramFolder::of_running_program();
    return program;
}

ProgramFolder ProgramFolder::of_running_program() {
    ProgramFolder asked_when_wanted;
    asked_when_wanted.folder.reset();
    return asked_when_wanted;
}

const std::filesystem::path& ProgramFolder::path() const {
    if (!folder) folder = running_program().parent_path();
    return *folder;
}

std::string Program::command_tail() const {
    std::string tail;
    for (const std::string& argument : arguments) {
        if (!tail.empty()) tail += ' ';
        std::string word = dos_name_from_host(argument).value_or(argument);
        std::replace(word.begin(), word.end(), ' ', carried_blank);
        tail += word;
    }
    return tail;
}

std::vector<std::string> Program::arguments_without_dos_form() const {
    std::vector<std::string> refused;
    for (const std::string& argument : arguments)
        if (!dos_name_from_host(argument)) refused.push_back(argument);
    return refused;
}

std::string Program::environment_entry(int i) const {
    if (i < 1 || static_cast<size_t>(i) > environment.size()) return {};
    return environment[static_cast<size_t>(i) - 1];
}

void Program::set_environment(std::string_view name_equals_value) {
    size_t equals = name_equals_value.find('=');
    if (equals == std::string_view::npos || equals == 0)
        throw PlatformError(dos_error::illegal_function_call,
                            "environment entry \"" + std::string(name_equals_value) + "\" has no NAME=");
    std::string_view name_part = name_equals_value.substr(0, equals + 1);
    auto existing = std::find_if(environment.begin(), environment.end(),
                                 [&](const std::string& entry) { return entry.starts_with(name_part); });
    bool removing = equals + 1 == name_equals_value.size();
    if (removing) {
        if (existing != environment.end()) environment.erase(existing);
        return;
    }
    size_t freed = existing == environment.end() ? 0 : existing->size() + 1;
    if (block_size(environment) - freed + name_equals_value.size() + 1 > environment_capacity)
        throw PlatformError(dos_error::out_of_memory, "no room in the environment for " + std::string(name_part));
    if (existing != environment.end())
        *existing = name_equals_value;
    else
        environment.emplace_back(name_equals_value);
}

int Program::run_child(const ProgramFile& program, const std::vector<std::string>& argv) const {
    if (starter) return starter(program.path(), argv, environment);
    return spawn_and_wait(program, argv, environment);
}

namespace {

// Signals held back around the spawn reach the child once it is known, and
// one that came before it is reason not to start it at all.
struct SpawnMask {
    SpawnMask() {
        sigset_t deferrable;
        sigemptyset(&deferrable);
        add_deferrable_signals(deferrable);
        ::sigprocmask(SIG_BLOCK, &deferrable, &before);
    }
    ~SpawnMask() { ::sigprocmask(SIG_SETMASK, &before, nullptr); }
    sigset_t before;
};

struct SpawnAttributes {
    explicit SpawnAttributes(const sigset_t& child_mask) {
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setsigmask(&attributes, &child_mask);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes); }
    posix_spawnattr_t attributes;
};

// The child runs the opened file through its descriptor's name in /proc, so
// that nothing put in the file's place since it was checked can run. The
// descriptor is close-on-exec here; duplicating it onto itself clears that
// in the child alone, where a script's interpreter still has to read it by
// that name. (execveat with AT_EMPTY_PATH would run it as well, but only
// after a fork of this whole program, and a script from a close-on-exec
// descriptor would reach its interpreter closed.)
struct SpawnActions {
    explicit SpawnActions(int kept_open) {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, kept_open, kept_open);
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions); }
    posix_spawn_file_actions_t actions;
};

pid_t start_child(const ProgramFile& program, const std::vector<std::string>& argv,
                  const std::vector<std::string>& environment) {
    std::vector<char*> arguments = c_strings(argv);
    std::vector<char*> entries = c_strings(environment);
    const std::string opened = "/proc/self/fd/" + std::to_string(program.descriptor());
    const SpawnActions actions(program.descriptor());
    const SpawnMask mask;
    if (deferred_signal() != 0) return 0;
    const SpawnAttributes spawn(mask.before);
    pid_t child = 0;
    int failure =
        ::posix_spawn(&child, opened.c_str(), &actions.actions, &spawn.attributes, arguments.data(), entries.data());
    if (failure != 0) {
        int number = (failure == ENOMEM || failure == EAGAIN) ? dos_error::out_of_memory : dos_error::file_not_found;
        throw PlatformError(number, "cannot start " + program.path().string() + ": " + std::strerror(failure));
    }
    set_signal_child(child);
    return child;
}

}  // namespace

int spawn_and_wait(const ProgramFile& program, const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment) {
    const pid_t child = start_child(program, argv, environment);
    if (child == 0) return signalled_status_base + deferred_signal();
    int status = 0;
    int failure = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            failure = errno;
            break;
        }
    }
    set_signal_child(0);
    if (failure != 0)
        throw PlatformError(dos_error::illegal_function_call, "lost the child " + program.path().string());
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return signalled_status_base + WTERMSIG(status);
}

}  // namespace platform
