#pragma once
// The open link of a connection task: its byte stream, the exchange of one request on it, and the ways
// of opening a stream for a transport.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/core/frame.hpp"
#include "korvel/core/line.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/line_time.hpp"
#include "korvel/engine/transport.hpp"

#include "exchange_outcome.hpp"
#include "runtime.hpp"

namespace korvel::engine {

using Clock = std::chrono::steady_clock;

// One byte stream under a link: a serial port, a TCP socket or an SSH channel. All operations run on the
// engine's io_context; none of them blocks the thread.
class ByteStream {
  public:
    virtual ~ByteStream() = default;
    using ReadSome = std::pair<std::error_code, std::size_t>;
    // Reads what is there, waiting for at least one byte until `deadline`; none when the deadline passed
    // first. 0 bytes without error is the end of the stream.
    virtual asio::awaitable<std::optional<ReadSome>> read_some(std::span<std::uint8_t> buf,
                                                               Clock::time_point deadline) = 0;
    // Reads what is there without waiting; asio::error::would_block when nothing is.
    virtual std::pair<std::error_code, std::size_t> try_read(std::span<std::uint8_t> buf) = 0;
    // Writes all bytes (repeating partial writes).
    virtual asio::awaitable<std::error_code> write_all(std::span<const std::uint8_t> bytes) = 0;
    // Sockets and serial ports hand written bytes on at once; a tunnel may buffer them.
    virtual asio::awaitable<std::error_code> flush() { co_return std::error_code{}; }
    // Closes at once; idempotent. Pending operations end with an error.
    virtual void close() = 0;
};

// The failure of the link itself; any of them ends the link.
namespace link_error {
struct Closed {};
struct Text {
    std::string text;
};
struct Io {
    std::error_code ec;
};
}  // namespace link_error
using LinkError = std::variant<link_error::Closed, link_error::Text, link_error::Io>;
std::string fmt_link_error(const LinkError& e);

// The failure of opening a link: a message and an optional hint, both ready texts.
struct LinkOpenError {
    std::string message;
    std::optional<std::string> hint;
};

using core::Framing;

// Fixed when the connection opens; copied into every new link.
struct LinkTemplate {
    Framing framing = Framing::Rtu;
    bool echo = false;
    std::uint32_t inter_frame_us = 0;
    std::optional<core::LineSettings> line;
};

struct Link {
    std::vector<std::uint8_t> rx;
    Clock::time_point last_activity{};
    std::optional<Clock::time_point> drain_until;
    Framing framing{};
    bool echo = false;
    std::uint32_t inter_frame_us = 0;
    std::optional<core::LineSettings> line;
    std::shared_ptr<ByteStream> stream;
    std::uint16_t next_tid = 1;

    ~Link();
    Link() = default;
    Link(const LinkTemplate& t, std::shared_ptr<ByteStream> s);
    Link(Link&&) noexcept = default;
    Link& operator=(Link&&) noexcept = default;
};

struct ExchangeDone {
    ExchangeOutcome outcome;
    Clock::time_point start{};
    Clock::time_point end{};
};
struct LinkLost {};
using ExchangeResult = std::variant<LinkLost, ExchangeDone>;

// min(2^min(failures - 1, 5), 30) seconds, the wait before the next link attempt.
Clock::duration reconnect_backoff(std::uint32_t failures);

struct ConnTask;

// Carries one request and its reply over the task's link. Every finished exchange leaves a sample, a
// frame record, a recorded line pair when recording, and a published change; a broken link is dropped.
asio::awaitable<ExchangeResult> exchange_request(ConnTask& t, const core::Request& request, std::uint8_t unit,
                                                 ExchangeOrigin origin, Clock::duration timeout,
                                                 bool no_reply);

// A configured serial port: its descriptor and what must be undone just before it is closed.
struct HeldSerialPort {
    int fd = -1;
    std::function<void(int)> release;
};
// Opens and configures a serial device for a link: non-blocking, no controlling terminal, refused
// unless it is a terminal device, locked and held exclusively, raw, with the line settings. The errno
// value on failure (EBUSY for a port another link holds).
core::Result<HeldSerialPort, int> open_serial_port(const std::string& path, const core::LineSettings& line);

// Opens a serial device: non-blocking, no controlling terminal, refused unless it is a terminal, held
// exclusively (one link per port, root included) until the stream closes, raw, with the line settings.
core::Result<std::shared_ptr<ByteStream>, LinkOpenError> open_serial_stream(const asio::any_io_executor& ex,
                                                                            const std::string& path,
                                                                            const core::LineSettings& line);
// Connects "host:port" within the time limit; a literal address directly, a name resolved off the engine
// thread with its addresses tried in turn; TCP_NODELAY on.
asio::awaitable<core::Result<std::shared_ptr<ByteStream>, LinkOpenError>> open_tcp_stream(
    std::string host, std::uint16_t port, Clock::duration limit = std::chrono::seconds(3));

// A stream over a connected socket (tests and tunnels' own sockets).
std::shared_ptr<ByteStream> make_socket_stream(asio::ip::tcp::socket socket);
// A stream over an open non-blocking descriptor; takes ownership.
std::shared_ptr<ByteStream> make_fd_stream(const asio::any_io_executor& ex, int fd);

}  // namespace korvel::engine
