// Byte streams under a link: serial ports (and any terminal) as descriptors, TCP sockets.
#include <fcntl.h>
#include <linux/major.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "korvel/core/text.hpp"

#include "serial_baud.hpp"
#include "tcp_connect.hpp"

#include "link.hpp"

namespace korvel::engine {

namespace {

template <typename S>
class AsioStream final : public ByteStream {
  public:
    // `before_close` runs once with the descriptor just before it is closed.
    explicit AsioStream(S s, std::function<void(int)> before_close = {})
        : s_(std::move(s)),
          // The only operation pending on the stream when the deadline passes is the read.
          deadline_(s_.get_executor(),
                    [this] {
                        std::error_code ignored;
                        s_.cancel(ignored);
                    }),
          before_close_(std::move(before_close)) {
        std::error_code ec;
        s_.non_blocking(true, ec);
    }
    ~AsioStream() override { close(); }

    asio::awaitable<std::optional<ReadSome>> read_some(std::span<std::uint8_t> buf,
                                                       Clock::time_point deadline) override {
        // A read that filled the buffer may have left bytes behind: those are taken without arming the
        // deadline or waiting for the reactor. Otherwise the reactor's own first attempt reads what has
        // come since, and a second attempt here would only cost a system call that finds nothing.
        if (maybe_more_) {
            if (auto ready = try_read(buf); ready.first != asio::error::would_block) co_return ready;
        }
        deadline_.arm(deadline);
        auto [ec, n] = co_await s_.async_read_some(asio::buffer(buf.data(), buf.size()), use_tuple);
        maybe_more_ = !ec && n == buf.size();
        const bool expired = deadline_.disarm();
        if (ec == asio::error::operation_aborted && expired) co_return std::nullopt;
        if (ec == asio::error::eof) co_return ReadSome{std::error_code{}, 0};
        co_return ReadSome{ec, n};
    }
    std::pair<std::error_code, std::size_t> try_read(std::span<std::uint8_t> buf) override {
        std::error_code ec;
        if (!s_.is_open()) return {asio::error::bad_descriptor, 0};
        std::size_t n = s_.read_some(asio::buffer(buf.data(), buf.size()), ec);
        maybe_more_ = !ec && n == buf.size();
        if (ec == asio::error::eof) return {std::error_code{}, 0};
        if (ec == asio::error::try_again) ec = asio::error::would_block;
        return {ec, n};
    }
    asio::awaitable<std::error_code> write_all(std::span<const std::uint8_t> bytes) override {
        co_return co_await write_all_now(s_, bytes);
    }
    void close() override {
        if (!s_.is_open()) return;
        if (before_close_) std::exchange(before_close_, {})(s_.native_handle());
        std::error_code ec;
        s_.close(ec);
    }

  private:
    S s_;
    Deadline deadline_;
    bool maybe_more_ = false;  // the last read filled its buffer
    std::function<void(int)> before_close_;
};

// The pty driver keeps every slave at 8 bits without parity. Unix 98 slaves have their own device
// majors (136-143), legacy BSD slaves major 3; the major names the driver whatever path or link led
// to it, which a name under /dev/pts/ does not.
bool is_pseudo_terminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return (m >= UNIX98_PTY_SLAVE_MAJOR && m < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT) ||
           m == PTY_SLAVE_MAJOR;
}

// The C library reports EINVAL when none of the requested changes took effect, which on a pty that
// already has the other settings is the dropped parity alone. Anything else read back is a real refusal.
bool only_parity_was_dropped(const termios& want, const termios& got) {
    constexpr auto parity = static_cast<tcflag_t>(PARENB | PARODD);
    return (want.c_cflag | parity) == (got.c_cflag | parity) && want.c_iflag == got.c_iflag &&
           want.c_oflag == got.c_oflag && want.c_lflag == got.c_lflag;
}

void release_port(int fd, bool exclusive, bool locked) {
    if (exclusive) ::ioctl(fd, TIOCNXCL);
    if (locked) ::flock(fd, LOCK_UN);
}

// A serial port held by one link: an advisory lock for the whole session, which refuses a second
// opener of this program even when the kernel's exclusive mode does not (it lets root through), and
// exclusive mode against other programs. Both are given up before the descriptor closes: exclusive
// mode outlives the descriptor while any other holder (such as a simulator's own end) keeps the
// terminal open, and a forked child's copy of the descriptor would otherwise keep the lock.
class PortHold {
  public:
    explicit PortHold(int fd) : fd_(fd) {}
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;
    ~PortHold() {
        if (fd_ < 0) return;
        release_port(fd_, exclusive_, locked_);
        ::close(fd_);
    }
    int fd() const { return fd_; }
    // 0 or the errno value; a port another link holds is EBUSY.
    int lock() {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return 0;
        }
        // Only a held lock refuses the port; a device without lock support is still guarded by
        // exclusive mode.
        return errno == EWOULDBLOCK ? EBUSY : 0;
    }
    int make_exclusive() {
        // Root may open a port another program holds exclusively; that program's mode is left alone.
        int already = 0;
        if (::ioctl(fd_, TIOCGEXCL, &already) == 0 && already != 0) return 0;
        if (::ioctl(fd_, TIOCEXCL) != 0) return errno;
        exclusive_ = true;
        return 0;
    }
    // Hands the descriptor over with what must be undone just before it closes.
    std::pair<int, std::function<void(int)>> take() {
        return {std::exchange(fd_, -1),
                [exclusive = exclusive_, locked = locked_](int fd) { release_port(fd, exclusive, locked); }};
    }

  private:
    int fd_;
    bool locked_ = false;
    bool exclusive_ = false;
};

}  // namespace

std::shared_ptr<ByteStream> make_socket_stream(asio::ip::tcp::socket socket) {
    return std::make_shared<AsioStream<asio::ip::tcp::socket>>(std::move(socket));
}

std::shared_ptr<ByteStream> make_fd_stream(const asio::any_io_executor& ex, int fd) {
    return std::make_shared<AsioStream<asio::posix::stream_descriptor>>(
        asio::posix::stream_descriptor(ex, fd));
}

core::Result<HeldSerialPort, int> open_serial_port(const std::string& path, const core::LineSettings& line) {
    // Non-blocking so a FIFO or a modem line never holds the engine thread; no controlling terminal.
    const int opened = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) return core::err(errno);
    PortHold port(opened);
    const int fd = port.fd();
    // Only a terminal device is configured and written to: a regular file, FIFO or block device is
    // refused here, before anything about it changes.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return core::err(errno);
    if (!S_ISCHR(st.st_mode)) return core::err(ENOTTY);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return core::err(errno);
    if (int e = port.lock(); e != 0) return core::err(e);
    if (int e = port.make_exclusive(); e != 0) return core::err(e);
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
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int e = errno;
        termios got{};
        if (e != EINVAL || !is_pseudo_terminal(fd) || ::tcgetattr(fd, &got) != 0 ||
            !only_parity_was_dropped(tio, got))
            return core::err(e);
    }
    if (int e = set_serial_baud(fd, line.baud); e != 0) return core::err(e);
    ::tcflush(fd, TCIOFLUSH);
    auto [held, release] = port.take();
    return HeldSerialPort{held, std::move(release)};
}

core::Result<std::shared_ptr<ByteStream>, LinkOpenError> open_serial_stream(const asio::any_io_executor& ex,
                                                                            const std::string& path,
                                                                            const core::LineSettings& line) {
    auto opened = open_serial_port(path, line);
    if (!opened.ok()) {
        const int e = opened.error();
        LinkOpenError err{fmt::format("{}: {}", path, core::errno_text(e)), std::nullopt};
        if (e == EBUSY) err.hint = "another program has the port open";
        if (e == EACCES || e == EPERM)
            err.hint = "sudo usermod -aG dialout $USER (uucp on Arch), then log out and back in";
        return core::err(std::move(err));
    }
    auto [held, release] = std::move(opened).value();
    return std::shared_ptr<ByteStream>(std::make_shared<AsioStream<asio::posix::stream_descriptor>>(
        asio::posix::stream_descriptor(ex, held), std::move(release)));
}

namespace {

using TcpResult = core::Result<std::shared_ptr<ByteStream>, LinkOpenError>;

asio::awaitable<TcpResult> connect_tcp(std::string host, std::uint16_t port, std::string label) {
    auto endpoints = co_await resolve_endpoints(host, port);
    if (!endpoints)
        co_return core::err(
            LinkOpenError{fmt::format("{}: {}", label, endpoints.error().message()), std::nullopt});
    auto connected = co_await connect_first_endpoint(std::move(endpoints).value());
    if (!connected)
        co_return core::err(
            LinkOpenError{fmt::format("{}: {}", label, connected.error().message()), std::nullopt});
    asio::ip::tcp::socket sock = std::move(connected).value();
    std::error_code ec;
    sock.set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) {
        std::error_code ignored;
        sock.close(ignored);
        co_return core::err(LinkOpenError{fmt::format("{}: {}", label, ec.message()), std::nullopt});
    }
    co_return make_socket_stream(std::move(sock));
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
