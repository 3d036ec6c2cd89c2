#pragma once
// The map as committed at git HEAD: "git -C <maps folder> show HEAD:./<file>" run as a child process
// (never through a shell), on a short worker thread so that no frame waits for it.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/desktop/report_channel.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

struct GitShowOptions {
    // How long git may take; then it is killed and there is no committed version.
    std::chrono::milliseconds timeout{5000};
    // Output beyond this many bytes is no map this program reads: git is stopped, no committed version.
    std::size_t max_output = kMapFileLimit;
    // The PATH the child gets and git is looked up along; the process's own when none.
    std::optional<std::string> path;
};

// The four arguments after the program's name, in this order.
std::vector<std::string> git_show_arguments(const std::filesystem::path& maps_folder, std::string_view file_name);

// The child's environment: this process's, with git kept from prompting, taking optional locks, paging
// and starting a file-system monitor (GIT_CONFIG_COUNT, _KEY_0 and _VALUE_0 replace any given), and
// with PATH replaced when `path` is given.
std::vector<std::string> git_show_environment(const std::vector<std::string>& base,
                                              const std::optional<std::string>& path);

// Runs git and waits for it, on the calling thread. The committed text, read as UTF-8 with every
// invalid sequence replaced by U+FFFD; none when git could not start, ended other than with code 0,
// ran past the time-out or wrote more than the limit. Standard input and error are /dev/null.
std::optional<std::string> fetch_committed_text(const std::filesystem::path& maps_folder,
                                                std::string_view file_name, const GitShowOptions& options = {});

// A file of a repository that moves when HEAD or the index does, with its stamp when git was asked.
struct GitWatchedFile {
    std::filesystem::path path;
    FileStamp stamp;
    bool operator==(const GitWatchedFile&) const = default;
};

// The files of the repository the maps folder lies in whose change means that HEAD or the index may
// have moved (HEAD, its log, the index, the branch HEAD names and the packed refs), stamped now; none
// outside a repository or when git cannot say where it keeps them.
std::vector<GitWatchedFile> git_head_watch(const std::filesystem::path& maps_folder, const GitShowOptions& options = {});
// Whether any of the files changed since it was stamped.
bool git_watch_moved(const std::vector<GitWatchedFile>& watch);

// `bytes` as UTF-8, each invalid sequence (its maximal valid prefix) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// What the worker reports: the committed text, or none; and the files to watch for a new commit.
struct CommittedTextReport {
    std::optional<std::string> text;
    std::vector<GitWatchedFile> watch;
};
using CommittedTextReceiver = ReportReceiver<CommittedTextReport>;

// Starts git_head_watch and fetch_committed_text on a detached worker thread "korvel-git-show"; `wake` (when set) is
// called after the report is sent, from the worker. None when no thread could be started.
std::optional<CommittedTextReceiver> start_committed_text_fetch(std::filesystem::path maps_folder,
                                                                std::string file_name,
                                                                std::function<void()> wake,
                                                                GitShowOptions options = {});

}  // namespace korvel::app
