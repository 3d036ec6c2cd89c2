// One-off endpoint checks for the connection window: the links' own opening code, each on a runtime of
// its own that lives for the one check.
#include "korvel/engine/probe.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "korvel/core/text.hpp"

#include "link.hpp"
#include "runtime.hpp"
#include "ssh.hpp"
#include "tcp_connect.hpp"

namespace korvel::engine {

// Runs the same opening steps as a link, so the lock, exclusive mode and line settings are tested
// as well, and then gives the port back at once. A port that a link holds fails with EBUSY.
core::Result<std::monostate, SerialProbeError> probe_serial_port(const std::string& path,
                                                                 const core::LineSettings& line) {
    auto opened = open_serial_port(path, line);
    if (!opened.ok()) return core::err(SerialProbeError{opened.error(), core::errno_text(opened.error())});
    auto [fd, release] = std::move(opened).value();
    // Must come before the close: it needs the open descriptor, and exclusive mode would outlast
    // the close while another holder keeps the terminal open.
    if (release) release(fd);
    ::close(fd);
    return std::monostate{};
}

namespace {

using TcpProbe = core::Result<std::monostate, TcpProbeError>;

// "[::1]" as typed in a host field is the literal ::1.
std::string unbracketed(const std::string& host) {
    // The size test keeps front() and back() off an empty string.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// Tries the resolved addresses in order and stops at the first that connects. The limit applies to
// each address, not to the whole check: three silent addresses at 2 s each take about 6 s, and
// name resolution comes on top. When all fail, only the last address's error is reported.
asio::awaitable<TcpProbe> connect_any(std::string host, std::uint16_t port, std::chrono::milliseconds per_address) {
    auto resolved = co_await resolve_endpoints(host, port);
    if (!resolved.ok())
        co_return core::err(TcpProbeError{TcpProbeError::Stage::Resolve, resolved.error().message()});
    const auto endpoints = std::move(resolved).value();
    if (endpoints.empty()) co_return core::err(TcpProbeError{TcpProbeError::Stage::Connect, "no address"});
    auto ex = co_await asio::this_coro::executor;
    std::error_code last;
    for (const auto& ep : endpoints) {
        asio::ip::tcp::socket sock(ex);
        // The coroutine reaches its captures through this closure, so the closure is a named local
        // that outlives the await below.
        auto attempt = [&sock, ep]() -> asio::awaitable<std::error_code> {
            auto [ec] = co_await sock.async_connect(ep, use_tuple);
            co_return ec;
        };
        std::optional<std::error_code> done = co_await with_deadline(attempt(), per_address);
        // An empty result means the time ran out; a present but zero error code means the
        // connection was made.
        if (done && !*done) {
            std::error_code ignored;
            sock.close(ignored);
            co_return std::monostate{};
        }
        last = done ? *done : std::make_error_code(std::errc::timed_out);
    }
    co_return core::err(TcpProbeError{TcpProbeError::Stage::Connect, last.message()});
}

}  // namespace

// Blocks the calling thread until the check ends, which keeps the arguments captured by reference
// alive for the coroutine.
core::Result<std::monostate, TcpProbeError> probe_tcp_endpoint(const std::string& host, std::uint16_t port,
                                                               std::chrono::milliseconds per_address) {
    try {
        asio::io_context io;
        std::optional<TcpProbe> out;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> { out.emplace(co_await connect_any(unbracketed(host), port, per_address)); },
            asio::detached);
        io.run();
        // The detached handler drops an exception that escapes the coroutine, so out can still be
        // empty after run() returns.
        if (out) return std::move(*out);
        return core::err(TcpProbeError{TcpProbeError::Stage::Connect, "the check did not complete"});
    } catch (const std::exception& e) {
        return core::err(TcpProbeError{TcpProbeError::Stage::Connect, e.what()});
    }
}

core::Result<std::optional<std::string>, SshProbeError> probe_ssh_tunnel(
    const SshProfile& profile, std::optional<std::string> secret, const std::string& device_host,
    std::uint16_t device_port, const std::filesystem::path& known_hosts) {
    // Declared outside the try so that the handler below can still reach the secret when something
    // throws before the request is moved on.
    SshTunnelRequest req{profile, std::move(secret), device_host, device_port, known_hosts};
    try {
        asio::io_context io;
        auto pool = std::make_shared<BlockingPool>(io.get_executor());
        std::optional<SshProbeResult> out;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { out.emplace(co_await ssh_probe_tunnel(std::move(req), pool)); },
            asio::detached);
        io.run();
        // The pool was built on this io_context's executor, so it is shut down while the context
        // still exists.
        pool->shutdown();
        if (!out) return core::err(SshProbeError{"the SSH check did not complete", std::nullopt});
        if (!out->ok()) {
            LinkOpenError e = std::move(*out).error();
            return core::err(SshProbeError{std::move(e.message), std::move(e.hint)});
        }
        // Success may still carry no string; the optional is passed on as it came.
        return std::move(*out).value();
    } catch (const std::exception& e) {
        // A request that never reached the set-up still holds its secret.
        if (req.secret) std::fill(req.secret->begin(), req.secret->end(), '\0');
        return core::err(SshProbeError{e.what(), std::nullopt});
    }
}

}  // namespace korvel::engine
