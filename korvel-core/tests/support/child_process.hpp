#pragma once
// Outside programs for tests: started with an argument vector, stopped with a bounded wait, and waited
// for until they listen on a loopback port.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace korvel::testing {

class PeerProcess {
  public:
    PeerProcess() = default;
    explicit PeerProcess(std::vector<std::string> argv) { start(std::move(argv)); }
    ~PeerProcess() { stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool start(std::vector<std::string> argv) {
        stop();
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) pid_ = -1;
        return pid_ > 0;
    }
    // SIGTERM, then SIGKILL when the program has not ended within a second.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // SIGKILL at once: the kernel closes the listener with the connections, so no peer reconnects to a
    // server that is winding down.
    void kill_now() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True once the program has ended (it is reaped then).
    bool ended() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
    }

  private:
    pid_t pid_ = -1;
};

// The inode of the socket listening on 127.0.0.1:port, from /proc/net/tcp; empty when there is none.
inline std::string listening_socket(std::uint16_t port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string sl, addr, remote, st, queues, timer, retr, uid, timeout, inode;
        ls >> sl >> addr >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
        if (addr == local && st == "0A") return inode;
    }
    return {};
}

// True when process `pid`, or with `children` one of its children (`pid` may be a wrapper such as
// timeout), holds the socket with this inode.
inline bool holds_socket(pid_t pid, const std::string& inode, bool children = true) {
    std::vector<std::string> pids = {std::to_string(pid)};
    std::ifstream listed("/proc/" + pids[0] + "/task/" + pids[0] + "/children");
    for (std::string c; children && listed >> c;) pids.push_back(c);
    const std::string want = "socket:[" + inode + "]";
    for (const auto& p : pids) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc/" + p + "/fd", ec), end; !ec && it != end;
             it.increment(ec)) {
            if (std::filesystem::read_symlink(it->path(), ec).string() == want) return true;
        }
    }
    return false;
}

// Waits until `server` listens on 127.0.0.1:port (bounded); false when it ended first. Another process
// listening on that port does not count: a port picked as free can be taken before the server binds it.
inline bool wait_listening(PeerProcess& server, std::uint16_t port,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && !server.ended()) {
        const std::string inode = listening_socket(port);
        // A socket of this process is inherited by the server, and is not the server's.
        if (!inode.empty() && holds_socket(server.pid(), inode) && !holds_socket(::getpid(), inode, false))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline bool wait_path(const std::filesystem::path& p,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code ec;
        if (std::filesystem::exists(p, ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace korvel::testing
