#pragma once
// Child processes of the desktop services, and the desktop's opener.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/result.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

struct SpawnedChild {
    int pid = -1;
    int stdout_fd = -1;  // the read end of the child's standard output, when captured
};

struct SpawnOptions {
    bool capture_stdout = false;     // standard output is a pipe to this process
    bool quiet = false;              // standard input and error are /dev/null
    bool own_process_group = false;  // the child leads a group of its own, so it can be killed whole
    const std::vector<std::string>* environment = nullptr;  // `child_environment()` when none
};

// Children start with the environment this process was given, not with what it later set for its own
// libraries. `keep_given_environment` copies the present one for them: called once at the start of the
// program, before any other thread runs. Until then children get the present environment.
void keep_given_environment();
std::vector<std::string> child_environment();
// Children get the present environment again (tests).
void forget_given_environment_for_test();

// Starts a program found through PATH with an argument vector (never a shell). Descriptors above
// 2 are closed in the child; the standard streams it does not get from `options` are this process's.
core::Result<SpawnedChild, IoError> spawn_program(const std::vector<std::string>& argv, const SpawnOptions& options);
inline core::Result<SpawnedChild, IoError> spawn_program(const std::vector<std::string>& argv, bool capture_stdout) {
    return spawn_program(argv, SpawnOptions{.capture_stdout = capture_stdout});
}

// Reaps the child on a detached thread, without waiting for it here.
void reap_in_background(int pid);

// The path as an argument that no program can read as an option: one beginning with "-" is made
// absolute.
std::string path_argument(const std::filesystem::path& path);

// Starts "xdg-open" with the path as its only argument; succeeds when the program started. Its
// exit status is not looked at.
IoResult open_with_xdg_open(const std::filesystem::path& path);

}  // namespace korvel::app
