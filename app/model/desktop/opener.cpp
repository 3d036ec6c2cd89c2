// Child processes: posix_spawnp with an argument vector, inherited descriptors closed, reaped.
#include "model/desktop/opener.hpp"

#include <cerrno>
#include <csignal>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The list is read through this global as it stands at the time of the call, so a later setenv
// shows up in the next reading.
extern char** environ;

namespace korvel::app {

namespace {

// Written once before other threads start, read only afterwards.
std::optional<std::vector<std::string>>& given_environment() {
    // An empty optional means nothing was kept yet, which differs from having kept an environment
    // with no entries.
    static std::optional<std::vector<std::string>> kept;
    return kept;
}

// Copies each "NAME=value" string, so the result outlives later changes to the process's own
// variables. A null list gives an empty vector.
std::vector<std::string> present_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    return env;
}

}  // namespace

void keep_given_environment() {
    given_environment() = present_environment();
}

void forget_given_environment_for_test() {
    given_environment().reset();
}

// The test is on the optional, not on the list: a kept environment that is empty is still handed
// out instead of the present one.
std::vector<std::string> child_environment() {
    return given_environment() ? *given_environment() : present_environment();
}

// Prepares file actions, attributes and two null-terminated pointer arrays, then spawns. On
// success the caller owns the pid, which must be reaped, and the pipe's read end, which must be
// closed.
core::Result<SpawnedChild, IoError> spawn_program(const std::vector<std::string>& argv, const SpawnOptions& options) {
    if (argv.empty()) return core::err(IoError{EINVAL, io_error_from_errno(EINVAL).text});
    const bool capture = options.capture_stdout;
    int pipe_fds[2] = {-1, -1};
    // Close-on-exec keeps both ends out of children that other threads start meanwhile. The copy
    // made by dup2 lacks the flag, so this child keeps its standard output.
    if (capture && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return core::err(io_error_from_errno(errno));

    posix_spawn_file_actions_t actions;
    // The child runs these actions in the order they are added. Closing from 3 upward comes last,
    // because the dup2 still needs the pipe's write end.
    posix_spawn_file_actions_init(&actions);
    if (options.quiet) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (capture) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    if (options.quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Serial ports, sockets and pseudo-terminals of this process must not live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A signal mask and ignored signals survive exec. The child therefore starts with nothing
    // blocked and with SIGPIPE at its default, whatever the calling thread has set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.own_process_group) {
        // Group 0 means a new group whose id is the child's own pid, so a signal to the negative
        // pid reaches the whole group.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer into the caller's strings, which must stay unchanged until the spawn
    // returns; the cast only fits the C signature.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Declared outside the condition because the pointers in envp refer into its strings until the
    // spawn is done.
    std::vector<std::string> inherited;
    if (!options.environment) inherited = child_environment();
    const std::vector<std::string>& environment = options.environment ? *options.environment : inherited;
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While this process held a write end, a reader of the pipe would never see end of file after
    // the child exits.
    if (capture) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (capture) ::close(pipe_fds[0]);
        return core::err(io_error_from_errno(rc));
    }
    return SpawnedChild{pid, capture ? pipe_fds[0] : -1};
}

void reap_in_background(int pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread: reap whatever has ended already; the rest is left to the process's end.
        int status = 0;
        ::waitpid(pid, &status, WNOHANG);
    }
}

std::string path_argument(const std::filesystem::path& path) {
    const std::string& s = path.native();
    // For example, "-a.txt" in /tmp becomes "/tmp/-a.txt", or "./-a.txt" when the current folder
    // can't be determined.
    if (!s.empty() && s[0] == '-') {
        std::error_code ec;
        auto abs = std::filesystem::absolute(path, ec);
        if (!ec) return abs.native();
        return "./" + s;
    }
    return s;
}

IoResult open_with_xdg_open(const std::filesystem::path& path) {
    auto child = spawn_program({"xdg-open", path_argument(path)}, false);
    if (!child) return core::err(std::move(child).error());
    reap_in_background(child->pid);
    return io_ok();
}

}  // namespace korvel::app
