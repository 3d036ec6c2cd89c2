#pragma once
// Outside programs for link tests: started with an argument vector, stopped with a bounded wait.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

extern char** environ;

namespace korvel::engine::testing {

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
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

inline std::string peers_dir() {
    return KORVEL_ENGINE_PEERS;
}

// Waits until something accepts connections on 127.0.0.1:port (bounded).
inline bool wait_listening(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    asio::io_context io;
    while (std::chrono::steady_clock::now() < end) {
        asio::ip::tcp::socket s(io);
        std::error_code ec;
        s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (!ec) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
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

// A pymodbus Modbus TCP server on a free loopback port.
inline std::vector<std::string> tcp_server_argv(std::uint16_t port, const std::string& units = "1") {
    return {"/usr/bin/python3", peers_dir() + "/modbus_server.py", "tcp", std::to_string(port), units};
}
inline std::vector<std::string> rtu_server_argv(const std::string& path, std::uint32_t baud,
                                                const std::string& units = "1") {
    return {"/usr/bin/python3", peers_dir() + "/modbus_server.py", "rtu", path, std::to_string(baud), units};
}

}  // namespace korvel::engine::testing
