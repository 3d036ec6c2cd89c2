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

// Starts a program found through PATH with an argument vector (never a shell). Descriptors above
// 2 are closed in the child; its standard output is a pipe when capture_stdout is set, otherwise
// it shares this process's standard streams.
core::Result<SpawnedChild, IoError> spawn_program(const std::vector<std::string>& argv, bool capture_stdout);

// Reaps the child on a detached thread, without waiting for it here.
void reap_in_background(int pid);

// The path as an argument that no program can read as an option: one beginning with "-" is made
// absolute.
std::string path_argument(const std::filesystem::path& path);

// Starts "xdg-open" with the path as its only argument; succeeds when the program started. Its
// exit status is not looked at.
IoResult open_with_xdg_open(const std::filesystem::path& path);

}  // namespace korvel::app
