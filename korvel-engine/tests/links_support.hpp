#pragma once
// Helpers for tests of links: a loopback port nobody listens on, and bounded waits.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <asio.hpp>

namespace korvel::engine::testing {

// A loopback TCP port that was free a moment ago; connecting to it is refused. It lies below the
// ephemeral range: a client reconnecting to it can then never be given it as its own source port (a
// connection joined to itself), which would hold the port against a server started there again.
inline std::uint16_t closed_port() {
    unsigned low = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range) range >> low;
    const unsigned first = 10000;
    const unsigned last = low > first + 1000 ? low - 1 : 30000;
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<unsigned> any(first, last);
    asio::io_context io;
    for (int tries = 0; tries < 200; ++tries) {
        const auto port = static_cast<std::uint16_t>(any(pick));
        asio::ip::tcp::acceptor a(io);
        asio::error_code ec;
        a.open(asio::ip::tcp::v4(), ec);
        if (!ec) a.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (!ec) return port;
    }
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// Calls `step` until `done` holds or the time is up; false on time-out.
inline bool step_until(const std::function<void()>& step, const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace korvel::engine::testing
