#pragma once
// The only state the engine publishes. Engine tasks write it under its write lock; the interface reads it
// under the shared lock every time a view draws.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/channel.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/scan.hpp"
#include "korvel/engine/sim.hpp"
#include "korvel/engine/stats.hpp"
#include "korvel/engine/transport.hpp"

namespace korvel::engine {

using Clock = std::chrono::steady_clock;

// The process-wide monotonic origin of every engine and interface timestamp, taken on first use.
Clock::time_point time_base();
// Microseconds from `base` to `t`; 0 when `t` is earlier.
std::uint64_t micros_since(Clock::time_point base, Clock::time_point t);
// One second in those timestamps.
inline constexpr std::uint64_t micros_per_second = 1'000'000;

// One register's latest reading.
struct ValueSlot {
    bool present = false;
    std::uint8_t count = 0;  // words used, at most 16
    std::array<std::uint16_t, 16> words{};
    std::uint64_t at_us = 0;
};

inline constexpr std::size_t history_capacity = 300;

// The chart samples of one register, oldest first; capacity 0 for registers that are not charted
// (only core::is_numeric_register ones are).

struct History {
    std::size_t capacity = 0;
    std::deque<float> samples;
    void push(float v) {
        if (capacity == 0) return;
        if (samples.size() >= capacity) samples.pop_front();
        samples.push_back(v);
    }
};

namespace unit_state {
struct Waiting {
    bool operator==(const Waiting&) const = default;
};
struct Polled {
    bool operator==(const Polled&) const = default;
};
struct BackingOff {
    std::uint32_t failures = 0;
    std::uint64_t next_attempt_us = 0;
    bool operator==(const BackingOff&) const = default;
};
struct Exception {
    std::uint8_t code = 0;
    bool operator==(const Exception&) const = default;
};
struct Disabled {
    bool operator==(const Disabled&) const = default;
};
}  // namespace unit_state
// Tags 0 waiting, 1 last cycle complete, 2 no reply (backing off), 3 exception reply, 4 disabled.
using UnitState = std::variant<unit_state::Waiting, unit_state::Polled, unit_state::BackingOff,
                               unit_state::Exception, unit_state::Disabled>;

struct PollStats {
    std::uint64_t ok = 0;
    std::uint64_t failed = 0;
    std::uint32_t last_us = 0;
    std::uint32_t avg_us = 0;
    std::uint32_t p95_us = 0;
};

struct UnitStatus {
    std::string name;
    std::string map_file;
    std::vector<ValueSlot> values;
    std::vector<History> histories;
    std::optional<std::string> map_error;
    std::optional<std::string> last_error;
    UnitState state;
    std::shared_ptr<const core::Map> map;
    PollStats stats;
    std::uint32_t interval = 0;  // ms
    bool enabled = true;
    std::uint8_t unit = 0;
    // The state revision of the unit's last change (mark_changed); 0 for a row no engine write stamped,
    // which readers treat as changed every time.
    std::uint64_t revision = 0;
};

namespace link_state {
struct Disconnected {
    bool operator==(const Disconnected&) const = default;
};
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
struct Connected {
    bool operator==(const Connected&) const = default;
};
struct Failed {
    std::string text;
    std::optional<std::string> hint;
    std::uint64_t at = 0;
    bool operator==(const Failed&) const = default;
};
struct Serving {
    std::optional<std::string> pty;
    std::optional<std::string> tcp;
    bool operator==(const Serving&) const = default;
};
}  // namespace link_state
using LinkState = std::variant<link_state::Disconnected, link_state::Connecting, link_state::Connected,
                               link_state::Failed, link_state::Serving>;

// The state of one write as the interface sees it.
namespace write_outcome {
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct Written {
    std::optional<std::vector<std::uint16_t>> read_back;
    std::uint32_t latency_us = 0;
    bool operator==(const Written&) const = default;
};
struct NotWritten {
    std::string text;
    bool operator==(const NotWritten&) const = default;
};
}  // namespace write_outcome
using WriteOutcome = std::variant<write_outcome::Pending, write_outcome::Written, write_outcome::NotWritten>;

inline constexpr std::size_t write_outcome_capacity = 500;

struct WriteOutcomeEntry {
    std::vector<std::uint16_t> words;
    WriteOutcome outcome;
    std::uint64_t request_id = 0;
    std::uint64_t at_us = 0;
    std::uint16_t address = 0;
    std::uint8_t unit = 0;
    // The function code of the request: 5 a coil, 6 one holding register, 16 several; 0 when the write was
    // refused before its register was known (or the register cannot be written at all).
    std::uint8_t function_code = 0;
};

struct ConnStatus {
    ConnectionProfile profile;
    std::vector<UnitStatus> units;
    BusStats statistics;
    FrameRing frames;
    std::deque<WriteOutcomeEntry> write_outcomes;  // at most 500, oldest first
    LinkState link;
    std::uint64_t exchanges = 0;
    bool polling = true;
    // The state revision of the connection's last change, its units' included (mark_changed); 0 for a
    // status no engine write stamped, which readers treat as changed every time.
    std::uint64_t revision = 0;

    // Appends an outcome entry, dropping the oldest when the list is full.
    void push_write_outcome(WriteOutcomeEntry e);
};

struct RecordingInfo {
    std::string connection_id;
    std::string folder;  // as displayed
    std::uint64_t start_us = 0;
    std::uint64_t readings_written = 0;
    std::uint64_t exchanges_written = 0;
};

// The fields under the reader-writer lock.
struct SharedState {
    std::vector<ConnStatus> connections;
    std::vector<SimStatus> simulators;
    std::vector<SimNotice> notices;
    std::optional<ScanState> scan;
    std::optional<RecordingInfo> recording;
    std::optional<std::string> recording_status;
    std::uint64_t revision = 0;
    std::uint64_t changed_at = 0;
};

// Stamp what a write under way changes with the revision that write gives the state, so that a reader
// keeping the revision it last saw of a connection or unit can tell whether it changed since. Every write
// that changes a connection's fields stamps the connection; one that changes a unit's fields stamps the
// unit and its connection.
inline void mark_changed(const SharedState& s, ConnStatus& c) {
    c.revision = s.revision + 1;
}
inline void mark_changed(const SharedState& s, ConnStatus& c, UnitStatus& u) {
    c.revision = s.revision + 1;
    u.revision = c.revision;
}
// The connection and every unit of it, for changes every unit's rows read (the link, a new status).
inline void mark_all_changed(const SharedState& s, ConnStatus& c) {
    mark_changed(s, c);
    for (UnitStatus& u : c.units) u.revision = c.revision;
}

struct Recorder;

class EngineShared {
  public:
    EngineShared();
    ~EngineShared();
    EngineShared(const EngineShared&) = delete;
    EngineShared& operator=(const EngineShared&) = delete;

    // Woken once after every change; keeps one permit for a waiter that comes later.
    Notify changed;

    // The single change rule: under the write lock run `f` on the state, add 1 to the revision and store
    // the change time; release; then wake the change notification. Returns what `f` returns.
    template <typename F>
    auto with_write(F&& f) {
        using R = decltype(f(std::declval<SharedState&>()));
        if constexpr (std::is_void_v<R>) {
            {
                std::unique_lock lock(mu_);
                f(state_);
                bump_locked();
            }
            changed.notify();
        } else {
            std::optional<R> r;
            {
                std::unique_lock lock(mu_);
                r.emplace(f(state_));
                bump_locked();
            }
            changed.notify();
            return std::move(*r);
        }
    }
    // Runs `f` on the state under the shared lock; readers never change anything.
    template <typename F>
    auto with_read(F&& f) const {
        std::shared_lock lock(mu_);
        return f(static_cast<const SharedState&>(state_));
    }

    // For readers that keep the lock while they draw.
    std::shared_lock<std::shared_mutex> read_lock() const { return std::shared_lock(mu_); }
    // Valid only while a lock from read_lock() is held.
    const SharedState& state_unlocked() const { return state_; }

    // The recorder slot; a lock of its own, never taken together with the reader-writer lock. The slot
    // is the recorder's only owner; a shared_ptr so that the state can be dropped where the recorder is
    // an incomplete type.
    std::mutex recorder_mutex;
    std::shared_ptr<Recorder> recorder;

    Clock::time_point time_base() const { return base_; }
    // Microseconds since the time base.
    std::uint64_t now_us() const;

  private:
    void bump_locked();
    mutable std::shared_mutex mu_;
    SharedState state_;
    Clock::time_point base_;
};

// The first status whose profile id equals `id`, or null. The caller holds the lock.
const ConnStatus* find_conn_status(const std::vector<ConnStatus>& list, std::string_view id);
ConnStatus* find_conn_status(std::vector<ConnStatus>& list, std::string_view id);
// The connection's row of unit `unit`, or null. The caller holds the lock.
const UnitStatus* find_unit_status(const ConnStatus& conn, std::uint8_t unit);
// Replaces the simulator row of the snapshot's connection in place, or appends it when there is none.
// The caller holds the lock.
void put_sim_status(SharedState& s, SimStatus snap);

}  // namespace korvel::engine
