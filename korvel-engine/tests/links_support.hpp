#pragma once
// Helpers for tests of links: a loopback port nobody listens on, and bounded waits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include <asio.hpp>

namespace korvel::engine::testing {

// A loopback TCP port that was free a moment ago; connecting to it is refused.
inline std::uint16_t closed_port() {
    asio::io_context io;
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
