// Byte streams under a link: serial ports (and any terminal) as descriptors, TCP sockets.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "korvel/engine/link.hpp"
#include "serial_baud.hpp"

namespace korvel::engine {

namespace {

template <typename S>
class AsioStream final : public ByteStream {
  public:
    explicit AsioStream(S s) : s_(std::move(s)) {
        std::error_code ec;
        s_.non_blocking(true, ec);
    }
    ~AsioStream() override { close(); }

    asio::awaitable<std::pair<std::error_code, std::size_t>> read_some(std::span<std::uint8_t> buf) override {
        auto [ec, n] = co_await s_.async_read_some(asio::buffer(buf.data(), buf.size()), use_tuple);
        if (ec == asio::error::eof) co_return std::pair<std::error_code, std::size_t>{std::error_code{}, 0};
        co_return std::pair<std::error_code, std::size_t>{ec, n};
    }
    std::pair<std::error_code, std::size_t> try_read(std::span<std::uint8_t> buf) override {
        std::error_code ec;
        if (!s_.is_open()) return {asio::error::bad_descriptor, 0};
        std::size_t n = s_.read_some(asio::buffer(buf.data(), buf.size()), ec);
        if (ec == asio::error::eof) return {std::error_code{}, 0};
        if (ec == asio::error::try_again) ec = asio::error::would_block;
        return {ec, n};
    }
    asio::awaitable<std::error_code> write_all(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            auto [ec, n] = co_await s_.async_write_some(
                asio::buffer(bytes.data() + done, bytes.size() - done), use_tuple);
            if (ec) co_return ec;
            if (n == 0) co_return make_error_code(asio::error::broken_pipe);  // a write that took nothing
            done += n;
        }
        co_return std::error_code{};
    }
    void close() override {
        std::error_code ec;
        if (s_.is_open()) s_.close(ec);
    }

  private:
    S s_;
};

std::string errno_text(int e) {
    return std::system_category().message(e);
}

}  // namespace

std::shared_ptr<ByteStream> make_socket_stream(asio::ip::tcp::socket socket) {
    return std::make_shared<AsioStream<asio::ip::tcp::socket>>(std::move(socket));
}

std::shared_ptr<ByteStream> make_fd_stream(const asio::any_io_executor& ex, int fd) {
    return std::make_shared<AsioStream<asio::posix::stream_descriptor>>(
        asio::posix::stream_descriptor(ex, fd));
}

core::Result<std::shared_ptr<ByteStream>, LinkOpenError> open_serial_stream(const asio::any_io_executor& ex,
                                                                            const std::string& path,
                                                                            const core::LineSettings& line) {
    auto fail = [&](int e) -> core::Result<std::shared_ptr<ByteStream>, LinkOpenError> {
        LinkOpenError err{fmt::format("{}: {}", path, errno_text(e)), std::nullopt};
        if (e == EBUSY) err.hint = "another program has the port open";
        if (e == EACCES || e == EPERM)
            err.hint = "sudo usermod -aG dialout $USER (uucp on Arch), then log out and back in";
        return core::err(std::move(err));
    };
    // Non-blocking so a FIFO or a modem line never holds the engine thread; no controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    auto close_fail = [&](int e) {
        ::close(fd);
        return fail(e);
    };
    termios tio{};
    // Only a terminal is configured and written to: a regular file, FIFO or block device is refused here.
    if (::tcgetattr(fd, &tio) != 0) return close_fail(errno);
    if (::ioctl(fd, TIOCEXCL) != 0) return close_fail(errno);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (line.data_bits) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        default:
            tio.c_cflag |= CS8;
            break;
    }
    if (line.parity == core::Parity::Even) tio.c_cflag |= PARENB;
    if (line.parity == core::Parity::Odd) tio.c_cflag |= PARENB | PARODD;
    if (line.stop_bits == 2) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 1: with O_NONBLOCK an empty line reads as "would block", not as a 0-byte read (end of stream).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return close_fail(errno);
    if (int e = set_serial_baud(fd, line.baud); e != 0) return close_fail(e);
    ::tcflush(fd, TCIOFLUSH);
    return make_fd_stream(ex, fd);
}

namespace {

using TcpResult = core::Result<std::shared_ptr<ByteStream>, LinkOpenError>;

asio::awaitable<TcpResult> connect_tcp(std::string host, std::uint16_t port, std::string label) {
    auto ex = co_await asio::this_coro::executor;
    std::vector<asio::ip::tcp::endpoint> endpoints;
    std::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
        endpoints.emplace_back(literal, port);
    } else {
        // Asio resolves names on its own resolver thread, never on the engine thread.
        asio::ip::tcp::resolver resolver(ex);
        auto [rec, results] = co_await resolver.async_resolve(
            host, std::to_string(port), asio::ip::resolver_base::numeric_service, use_tuple);
        if (rec)
            co_return core::err(LinkOpenError{fmt::format("{}: {}", label, rec.message()), std::nullopt});
        for (const auto& r : results) endpoints.push_back(r.endpoint());
    }
    std::error_code last = asio::error::host_not_found;
    for (const auto& ep : endpoints) {
        asio::ip::tcp::socket sock(ex);
        auto [cec] = co_await sock.async_connect(ep, use_tuple);
        if (cec) {
            last = cec;
            continue;
        }
        std::error_code nec;
        sock.set_option(asio::ip::tcp::no_delay(true), nec);
        if (nec) {
            sock.close(ec);
            co_return core::err(LinkOpenError{fmt::format("{}: {}", label, nec.message()), std::nullopt});
        }
        co_return make_socket_stream(std::move(sock));
    }
    co_return core::err(LinkOpenError{fmt::format("{}: {}", label, last.message()), std::nullopt});
}

}  // namespace

asio::awaitable<TcpResult> open_tcp_stream(std::string host, std::uint16_t port, Clock::duration limit) {
    std::string label = fmt::format("{}:{}", host, port);
    auto r = co_await with_deadline(connect_tcp(host, port, label), limit);
    if (!r) {
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        co_return core::err(LinkOpenError{fmt::format("{}: no answer in {} s", label, secs), std::nullopt});
    }
    co_return std::move(*r);
}

}  // namespace korvel::engine
