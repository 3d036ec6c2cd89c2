// git as a child process: an argument vector through posix_spawnp, its own process group (so that a
// stuck git goes with everything it started), standard output read within a time limit and a size limit.
#include "model/desktop/git_show.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <csignal>
#include <system_error>
#include <thread>
#include <utility>

#include "model/desktop/opener.hpp"
#include "model/desktop/worker.hpp"

namespace korvel::app {
namespace {

using GitClock = std::chrono::steady_clock;

// The name becomes the tail of a "HEAD:./" argument, so refusing ".", ".." and any slash keeps it
// to an entry directly in the maps folder. A NUL would end the argument early once it is passed on
// as a C string.
bool git_is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Compares only the part before "=". An entry without one counts as a key in full, because substr
// with npos takes the whole string. The numbered config entries go whatever their index, since the
// count is set anew.
bool git_env_is_replaced(std::string_view entry, bool replace_path) {
    const std::size_t eq = entry.find('=');
    const std::string_view key = entry.substr(0, eq);
    if (key == "GIT_TERMINAL_PROMPT" || key == "GIT_OPTIONAL_LOCKS" || key == "GIT_PAGER" ||
        key == "GIT_CONFIG_COUNT" || key.starts_with("GIT_CONFIG_KEY_") || key.starts_with("GIT_CONFIG_VALUE_"))
        return true;
    // The inherited PATH stays unless a new one is appended later; keeping both would leave two
    // entries of the same name.
    return replace_path && key == "PATH";
}

// The program to start: "git" for posix_spawnp to find along this process's PATH, or, with a PATH of
// the child's own, the first executable "git" along that one (posix_spawnp searches the caller's).
std::optional<std::string> git_program(const std::optional<std::string>& path) {
    if (!path) return std::string("git");
    std::string_view rest = *path;
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty element of a PATH stands for the current directory: "/usr/bin::/bin" tries
        // /usr/bin, then ".", then /bin.
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/git";
        struct stat st {};
        // The regular-file test is needed because a directory named "git" can have its execute bit
        // set too.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // Tested only after the candidate, so the last element, which has no colon behind it, is
        // tried as well.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// The negative pid addresses the whole process group, the plain one the child itself. Call this
// only before the child is reaped: afterwards the number may belong to another process.
void git_kill(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Blocks until the child is collected, so that no zombie stays behind; a signal that interrupts
// the wait only repeats it. The caller kills first, which keeps the wait short.
void git_reap(pid_t pid, int& status) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Rounds up, so 0.4 ms left still gives poll 1 ms rather than 0. A passed deadline gives 0 and not
// a negative number, which poll would take as no limit at all.
int git_remaining_ms(GitClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - GitClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Reads the child's output to its end; false when the deadline or the size limit came first.
bool git_read_output(int fd, GitClock::time_point deadline, std::size_t limit, std::string& out) {
    char buf[65536];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, git_remaining_ms(deadline));
        if (ready < 0) {
            // The next round computes the time left anew, so signals do not stretch the deadline.
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) return false;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        // End of file: no process holds the writing end of the pipe any more.
        if (n == 0) return true;
        // Checked before appending, so `out` never exceeds the limit. With a limit of 10 and 8
        // bytes held, 2 more are accepted and 3 more are refused.
        if (out.size() + static_cast<std::size_t>(n) > limit) return false;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Waits for the child's end until the deadline; false when it is still running then.
bool git_wait_until(pid_t pid, GitClock::time_point deadline, int& status) {
    // waitpid has no time limit of its own, hence the short sleeps between non-blocking calls. The
    // child is asked before the clock, so one that has already ended counts even when the deadline
    // has just passed.
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true;  // nothing to wait for: counts as a failure below
        if (GitClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

// The "./" makes git resolve the name from the folder given with -C; without it the path would
// start at the root of the repository.
std::vector<std::string> git_show_arguments(const std::filesystem::path& maps_folder, std::string_view file_name) {
    return {"-C", maps_folder.native(), "show", "HEAD:./" + std::string(file_name)};
}

std::vector<std::string> git_show_environment(const std::vector<std::string>& base,
                                              const std::optional<std::string>& path) {
    std::vector<std::string> env;
    // Room for the six fixed entries and the optional PATH.
    env.reserve(base.size() + 7);
    for (const std::string& e : base)
        if (!git_env_is_replaced(e, path.has_value())) env.push_back(e);
    env.emplace_back("GIT_TERMINAL_PROMPT=0");
    env.emplace_back("GIT_OPTIONAL_LOCKS=0");
    env.emplace_back("GIT_PAGER=cat");
    // git reads as many numbered pairs as this says. A second setting needs a count of 2 and its
    // own _1 pair.
    env.emplace_back("GIT_CONFIG_COUNT=1");
    env.emplace_back("GIT_CONFIG_KEY_0=core.fsmonitor");
    env.emplace_back("GIT_CONFIG_VALUE_0=false");
    if (path) env.push_back("PATH=" + *path);
    return env;
}

namespace {

// Runs git with the arguments after its name and waits for it, within the options' limits: its
// standard output, or none when it could not start, ended other than with code 0 or went past a limit.
std::optional<std::string> git_output(std::vector<std::string> args, const GitShowOptions& options) {
    const std::optional<std::string> program = git_program(options.path);
    if (!program) return std::nullopt;
    const std::vector<std::string> base = child_environment();

    // One deadline covers the start, the reading and the wait for the exit; they do not get the
    // time-out each.
    const GitClock::time_point deadline = GitClock::now() + options.timeout;
    args.insert(args.begin(), *program);
    const std::vector<std::string> env = git_show_environment(base, options.path);
    // git_kill relies on the child having its own process group. `env` is passed by pointer and
    // must outlive this call.
    const auto child = spawn_program(
        args, SpawnOptions{.capture_stdout = true, .quiet = true, .own_process_group = true, .environment = &env});
    if (!child) return std::nullopt;

    std::string out;
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
    // would never exit.
    const bool complete = git_read_output(child->stdout_fd, deadline, options.max_output, out);
    ::close(child->stdout_fd);
    int status = 0;
    // When reading failed, git_wait_until is skipped, and when it returns false the child is not
    // yet reaped. Either way the pid still belongs to the child when it is killed.
    if (!complete || !git_wait_until(child->pid, deadline, status)) {
        git_kill(child->pid);
        git_reap(child->pid, status);
        return std::nullopt;
    }
    // Output of a failed run is dropped, even if some arrived; git ends with a code other than 0
    // when the file is not in HEAD, for example.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// Without a newline, find gives npos and the whole text is the line.
std::string_view git_first_line(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

std::optional<std::string> fetch_committed_text(const std::filesystem::path& maps_folder,
                                                std::string_view file_name, const GitShowOptions& options) {
    if (!git_is_plain_name(file_name)) return std::nullopt;
    auto out = git_output(git_show_arguments(maps_folder, file_name), options);
    if (!out) return std::nullopt;
    return utf8_lossy(*out);
}

std::vector<GitWatchedFile> git_head_watch(const std::filesystem::path& maps_folder, const GitShowOptions& options) {
    GitShowOptions small = options;
    // Two paths are all that is expected here, so the limit for a map's text is not needed; the
    // time-out and PATH stay as given.
    small.max_output = 64u << 10;
    const auto dirs = git_output({"-C", maps_folder.native(), "rev-parse", "--path-format=absolute", "--git-dir",
                                  "--git-common-dir"},
                                 small);
    if (!dirs) return {};
    std::string_view rest = *dirs;
    const std::filesystem::path git_dir(std::string(git_first_line(rest)));
    // Drops the first line and its newline: for "/r/.git" that is 7 + 1 bytes. The min keeps
    // remove_prefix within the text when the newline is absent.
    rest.remove_prefix(std::min(rest.size(), git_first_line(rest).size() + 1));
    std::filesystem::path common_dir(std::string(git_first_line(rest)));
    if (git_dir.empty() || !git_dir.is_absolute()) return {};
    // In a linked worktree HEAD and the index lie in the worktree's own git directory, while
    // branches and packed refs lie in the common one. Without a usable second line both are taken
    // to be the same.
    if (common_dir.empty() || !common_dir.is_absolute()) common_dir = git_dir;

    std::vector<std::filesystem::path> files = {git_dir / "HEAD", git_dir / "index", git_dir / "logs" / "HEAD",
                                                common_dir / "packed-refs"};
    // The branch HEAD names moves with every commit, also where no log of HEAD is kept.
    std::ifstream head(git_dir / "HEAD", std::ios::binary);
    std::string line;
    if (head && std::getline(head, line) && line.starts_with("ref: ")) {
        // "ref: refs/heads/main" leaves "refs/heads/main". A detached HEAD holds a commit id
        // instead and adds no file here.
        const std::string ref = line.substr(5);
        // The name is joined to a path, so it must start in refs/ and must not climb out with
        // "..".
        if (ref.starts_with("refs/") && ref.find("..") == std::string::npos) files.push_back(common_dir / ref);
    }
    std::vector<GitWatchedFile> watch;
    watch.reserve(files.size());
    for (auto& f : files) {
        // Stamped before the path is moved from in the next line.
        const FileStamp stamp = file_stamp(f);
        watch.push_back(GitWatchedFile{std::move(f), stamp});
    }
    return watch;
}

// An empty list, as from a folder outside a repository, never reports a change.
bool git_watch_moved(const std::vector<GitWatchedFile>& watch) {
    for (const GitWatchedFile& f : watch)
        if (file_stamp(f.path) != f.stamp) return true;
    return false;
}

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    // Enough for valid text only; each stray byte grows to the three bytes of the replacement.
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    const auto at = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned char b = at(i);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Stays 0 for bytes that cannot start a sequence: 80 to C1, and F5 upwards.
        std::size_t width = 0;
        // These bounds hold for the second byte only. They are narrowed after E0 and F0 to refuse
        // overlong forms, after ED to refuse surrogates, and after F4 to refuse values above
        // U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            width = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            width = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            width = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        }
        if (width == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t k = i + 1;
        bool ok = k < n && at(k) >= lo && at(k) <= hi;
        if (ok) {
            for (++k; k < i + width; ++k) {
                if (k >= n || at(k) < 0x80 || at(k) > 0xBF) {
                    ok = false;
                    break;
                }
            }
        }
        if (ok) {
            out.append(bytes.substr(i, width));
            i += width;
        } else {
            // The valid start of a sequence is replaced as one; the byte that broke it starts anew.
            out += kReplacement;
            // k is the first byte that did not fit and at least i + 1, so the loop advances. E2 82
            // 41 gives one replacement, then "A"; ED A0 80 gives three, because A0 is already
            // refused as the second byte.
            i = std::min(k, n);
        }
    }
    return out;
}

std::optional<CommittedTextReceiver> start_committed_text_fetch(std::filesystem::path maps_folder,
                                                                std::string file_name,
                                                                std::function<void()> wake,
                                                                GitShowOptions options) {
    auto [sender, receiver] = make_report_channel<CommittedTextReport>();
    // The worker owns everything it uses by move, so the caller's objects may go away while it
    // runs.
    const auto failed = start_worker(
        "korvel-git-show", [sender = std::move(sender), maps_folder = std::move(maps_folder),
                            file_name = std::move(file_name), wake = std::move(wake), options = std::move(options)]() mutable {
            // Stamped before git reads HEAD: a commit in between asks again rather than going unseen.
            std::vector<GitWatchedFile> watch = git_head_watch(maps_folder, options);
            // Both git runs have the time-out to themselves, so with 5 s the worker can take about
            // 10 s.
            sender.send(CommittedTextReport{fetch_committed_text(maps_folder, file_name, options), std::move(watch)});
            // Called after the send, so that whoever is woken finds the report waiting.
            if (wake) wake();
        });
    if (failed) return std::nullopt;
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(receiver);
}

}  // namespace korvel::app
