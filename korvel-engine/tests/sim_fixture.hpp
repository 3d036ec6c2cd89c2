#pragma once
// Simulator test helpers: a simulator running on its own io_context thread, a raw TCP client and a raw
// client on the pseudo-terminal path. Every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "korvel/core/frame.hpp"
#include "korvel/core/sample_maps.hpp"
#include "sim/sim.hpp"

namespace korvel::sim::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline std::shared_ptr<const core::Map> shared_map(core::Map m) {
    return std::make_shared<const core::Map>(std::move(m));
}

// A simulator on a private runtime thread; everything that touches the handle runs on that thread.
class SimRunner {
  public:
    template <typename F>
    auto on_io(F&& f) {
        using R = decltype(f());
        std::packaged_task<R()> task(std::forward<F>(f));
        auto fut = task.get_future();
        asio::post(io_, [&task] { task(); });
        return fut.get();
    }

    SimRunner() : guard_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
    ~SimRunner() {
        on_io([this] {
            if (handle_) handle_->stop();
            handle_.reset();
        });
        guard_.reset();
        io_.stop();
        thread_.join();
    }
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    // Starts the simulator; the error text when it could not start.
    std::optional<std::string> start(std::shared_ptr<const core::Map> map, std::string bind = "127.0.0.1:0",
                                     bool rtu = false, std::uint8_t unit = 1, std::uint32_t baud = 19200) {
        return on_io([&]() -> std::optional<std::string> {
            engine::SimStartParams p;
            p.connection_id = "sim";
            p.map = std::move(map);
            p.unit = unit;
            p.tcp_bind = bind;
            p.rtu = rtu;
            p.line.baud = baud;
            auto r = start_sim_device(io_.get_executor(), p, [this] { ++changes_; });
            if (!r.ok()) return r.error();
            handle_ = r.value();
            return std::nullopt;
        });
    }
    void stop() {
        on_io([this] { handle_->stop(); });
    }
    template <typename F>
    auto with_device(F&& f) {
        std::lock_guard lock(handle_->shared()->mu);
        return f(handle_->shared()->device);
    }
    void set_faults(const SimFaults& f) {
        on_io([&] { handle_->set_faults(f); });
    }
    engine::SimStatus snapshot() {
        return on_io([&] { return handle_->snapshot(); });
    }
    std::vector<FrameRecord> take_log() { return sim_take_log(*handle_->shared()); }
    // The log once it holds at least `n` records (or what it holds after the time-out).
    std::vector<FrameRecord> wait_log(std::size_t n, std::chrono::milliseconds timeout = 3s) {
        std::vector<FrameRecord> got;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            for (auto& r : take_log()) got.push_back(std::move(r));
            if (got.size() >= n) break;
            std::this_thread::sleep_for(5ms);
        }
        return got;
    }
    std::uint16_t tcp_port() {
        auto ep = snapshot().tcp_endpoint.value_or("");
        return static_cast<std::uint16_t>(std::stoi(ep.substr(ep.rfind(':') + 1)));
    }
    std::string pty_path() { return snapshot().serial_endpoint.value_or(""); }

    asio::io_context& io() { return io_; }

  private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
    std::shared_ptr<SimRunning> handle_;
    std::atomic<int> changes_{0};
};

// Waits for readable data at most `timeout`; appends what it reads. False on time-out or end.
inline bool read_some_for(int fd, Bytes& out, std::chrono::milliseconds timeout, std::size_t max = 512) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    std::uint8_t buf[512];
    const ssize_t n = ::read(fd, buf, std::min(max, sizeof buf));
    if (n <= 0) return false;
    out.insert(out.end(), buf, buf + n);
    return true;
}

// Reads until `want` bytes arrived or the time-out passed.
inline Bytes read_exactly(int fd, std::size_t want, std::chrono::milliseconds timeout = 2s) {
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (out.size() < want) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (!read_some_for(fd, out, left, want - out.size())) break;
    }
    return out;
}

inline bool write_all(int fd, const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A blocking loopback TCP client.
class TcpClient {
  public:
    // A `receive_buffer` of bytes other than 0 bounds what the system holds for us before we read.
    explicit TcpClient(std::uint16_t port, int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer != 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~TcpClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;
    bool connected() const { return connected_; }
    bool send(const Bytes& b) { return write_all(fd_, b); }
    Bytes recv(std::size_t n, std::chrono::milliseconds timeout = 2s) {
        return read_exactly(fd_, n, timeout);
    }
    // The reply to one request: MBAP header, then as many bytes as its length says.
    Bytes request(std::uint16_t tid, std::uint8_t unit, const Bytes& pdu) {
        send(core::build_tcp_frame(tid, unit, pdu));
        return recv_reply();
    }
    Bytes recv_reply(std::chrono::milliseconds timeout = 2s) {
        Bytes h = recv(7, timeout);
        if (h.size() < 7) return h;
        const std::size_t len = static_cast<std::size_t>(h[4] << 8 | h[5]);
        Bytes rest = recv(len - 1, timeout);
        h.insert(h.end(), rest.begin(), rest.end());
        return h;
    }
    // True when the peer closed the connection within the time-out.
    bool closed_by_peer(std::chrono::milliseconds timeout = 2s) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
        std::uint8_t b;
        return ::read(fd_, &b, 1) == 0;
    }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

// The master end of the simulator's RTU side: the pty slave path opened raw.
class PtyClient {
  public:
    explicit PtyClient(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return;
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~PtyClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;
    bool ok() const { return fd_ >= 0; }
    bool send(const Bytes& b) { return write_all(fd_, b); }
    Bytes recv(std::size_t n, std::chrono::milliseconds timeout = 2s) {
        return read_exactly(fd_, n, timeout);
    }
    // Whatever arrives within the time-out.
    Bytes drain(std::chrono::milliseconds timeout) {
        Bytes out;
        while (read_some_for(fd_, out, timeout)) {
        }
        return out;
    }

  private:
    int fd_ = -1;
};

inline Bytes rtu(std::uint8_t unit, const Bytes& pdu) {
    return core::build_rtu_frame(unit, pdu);
}

// A read of `count` holding registers from `address`, as a request PDU.
inline Bytes fc03(std::uint16_t address, std::uint16_t count) {
    return core::encode_request_pdu(core::ReadHoldingRegisters{address, count});
}

}  // namespace korvel::sim::testing
