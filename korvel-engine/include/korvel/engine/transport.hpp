#pragma once
// What one exchange on a link leaves behind: its record in the connection's frame ring.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvel::engine {

// Who asked for an exchange.
enum class ExchangeOrigin : std::uint8_t {
    Poll = 0,
    ReadNow = 1,
    Write = 2,
    ReadBack = 3,
    Scan = 4,
    Simulator = 5
};

// The verdict of an exchange as kept in a record (an Ok carries no reply data here).
namespace frame_outcome {
struct Ok {
    bool operator==(const Ok&) const = default;
};
struct Exception {
    std::uint8_t code = 0;
    bool operator==(const Exception&) const = default;
};
struct Timeout {
    bool operator==(const Timeout&) const = default;
};
struct CrcMismatch {
    std::uint16_t computed = 0;
    std::uint16_t received = 0;
    bool operator==(const CrcMismatch&) const = default;
};
struct Malformed {
    std::string text;
    bool operator==(const Malformed&) const = default;
};
}  // namespace frame_outcome
using FrameOutcome = std::variant<frame_outcome::Ok, frame_outcome::Exception, frame_outcome::Timeout,
                                  frame_outcome::CrcMismatch, frame_outcome::Malformed>;

// The system clock now: UTC microseconds since 1970.
inline std::int64_t wall_clock_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct FrameRecord {
    std::vector<std::uint8_t> request;
    std::optional<std::vector<std::uint8_t>> reply;
    FrameOutcome outcome;
    std::uint64_t seq = 0;
    std::uint64_t start_us = 0;
    std::uint64_t end_us = 0;
    // The system clock read with start_us (UTC microseconds since 1970); 0 when unknown. The monotonic
    // clock stops across a suspend and drifts from the wall clock: a frame's time of day comes from here.
    std::int64_t start_wall_us = 0;
    ExchangeOrigin origin = ExchangeOrigin::Poll;
    std::uint8_t unit = 0;
    std::uint8_t function = 0;
};

inline constexpr std::size_t frame_ring_capacity = 5000;

// The newest records of a connection, oldest first.
struct FrameRing {
    std::deque<FrameRecord> records;
    void push(FrameRecord r) {
        if (records.size() >= frame_ring_capacity) records.pop_front();
        records.push_back(std::move(r));
    }
    void clear() { records.clear(); }
    std::size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }
};

}  // namespace korvel::engine
