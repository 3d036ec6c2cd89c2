#pragma once
// The only state the engine publishes. Engine tasks write it under its write lock; the interface reads it
// under the shared lock every time a view draws.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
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

// A ring of chart samples, oldest first. The storage doubles as samples come, from a small first block,
// and never grows past the bound, so a full history costs no allocation per sample and a young one holds
// little memory (a map of thousands of registers touches no history storage it has no samples for).
class SampleRing {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = float;
        using difference_type = std::ptrdiff_t;
        using pointer = const float*;
        using reference = const float&;
        const_iterator() = default;
        const_iterator(const SampleRing* r, std::size_t i) : ring_(r), i_(i) {}
        reference operator*() const { return (*ring_)[i_]; }
        pointer operator->() const { return &(*ring_)[i_]; }
        reference operator[](difference_type n) const { return (*ring_)[index_plus(n)]; }
        const_iterator& operator++() { return ++i_, *this; }
        const_iterator operator++(int) { return const_iterator(ring_, i_++); }
        const_iterator& operator--() { return --i_, *this; }
        const_iterator operator--(int) { return const_iterator(ring_, i_--); }
        const_iterator& operator+=(difference_type n) { return i_ = index_plus(n), *this; }
        const_iterator& operator-=(difference_type n) { return i_ = index_plus(-n), *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

      private:
        std::size_t index_plus(difference_type n) const {
            return static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
        }
        const SampleRing* ring_ = nullptr;
        std::size_t i_ = 0;
    };
    using value_type = float;
    using size_type = std::size_t;

    std::size_t size() const { return buf_.size(); }
    bool empty() const { return buf_.empty(); }
    // The i-th sample from the oldest.
    const float& operator[](std::size_t i) const {
        std::size_t at = head_ + i;
        if (at >= buf_.size()) at -= buf_.size();
        return buf_[at];
    }
    const float& front() const { return (*this)[0]; }
    const float& back() const { return (*this)[buf_.size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, buf_.size()); }

    // Appends a sample; once `bound` samples are held, the oldest is overwritten. A bound of 0 keeps
    // nothing.
    void push(float v, std::size_t bound) {
        // A full ring overwrites its oldest sample in place.
        if (buf_.size() == bound && bound != 0) {
            buf_[head_] = v;
            if (++head_ == bound) head_ = 0;
            return;
        }
        // A young ring with room in its storage appends in place.
        if (buf_.size() < bound && buf_.size() < buf_.capacity() && head_ == 0) {
            buf_.push_back(v);
            return;
        }
        push_growing(v, bound);
    }
    // Appends without a bound (fixtures and tests that build a history by hand).
    void push_back(float v) {
        linearize();
        buf_.push_back(v);
    }
    void clear() {
        buf_.clear();
        head_ = 0;
    }

    friend bool operator==(const SampleRing& a, const SampleRing& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i])) return false;
        }
        return true;
    }

  private:
    // The ring before it is full, or held past a bound that shrank.
    [[gnu::noinline]] void push_growing(float v, std::size_t bound) {
        if (bound == 0) return;
        if (buf_.size() < bound) {
            // A bound that grew past a full ring appends behind its newest sample.
            linearize();
            if (buf_.size() == buf_.capacity())
                buf_.reserve(std::min(bound, std::max(first_block, buf_.capacity() * 2)));
            buf_.push_back(v);
            return;
        }
        if (buf_.size() > bound) trim_to(bound);
        buf_[head_] = v;
        if (++head_ == buf_.size()) head_ = 0;
    }
    // Moves the oldest sample to the front of the storage.
    void linearize() {
        if (head_ == 0) return;
        std::rotate(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head_), buf_.end());
        head_ = 0;
    }
    // Keeps the newest `bound` samples.
    void trim_to(std::size_t bound) {
        linearize();
        buf_.erase(buf_.begin(), buf_.end() - static_cast<std::ptrdiff_t>(bound));
    }

    static constexpr std::size_t first_block = 16;
    std::vector<float> buf_;
    std::size_t head_ = 0;  // index of the oldest sample in `buf_`
};

// The chart samples of one register, oldest first; capacity 0 for registers that are not charted
// (only core::is_numeric_register ones are).
struct History {
    std::size_t capacity = 0;
    SampleRing samples;
    void push(float v) { samples.push(v, capacity); }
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
    // Woken when a change is kept because a reader held the lock (see write_or_keep).
    Notify kept;

    // The single change rule: under the write lock run `f` on the state, add 1 to the revision and store
    // the change time; release; then wake the change notification. Returns what `f` returns. Changes kept
    // by write_or_keep are applied first, each as its own change, so that nothing overtakes them.
    template <typename F>
    auto with_write(F&& f) {
        using R = decltype(f(std::declval<SharedState&>()));
        if constexpr (std::is_void_v<R>) {
            {
                std::unique_lock lock(mu_);
                apply_kept_locked();
                f(state_);
                bump_locked();
            }
            changed.notify();
        } else {
            std::optional<R> r;
            {
                std::unique_lock lock(mu_);
                apply_kept_locked();
                r.emplace(f(state_));
                bump_locked();
            }
            changed.notify();
            return std::move(*r);
        }
    }

    // The same change without waiting for a reader, for the engine's frequent publishes. When the write
    // lock is free at once, kept changes and then `now` are applied as with_write applies them. When a
    // reader holds it, `keep()` is called instead: it returns a callable `void(SharedState&)` owning
    // copies of everything it needs, which is kept, in order behind earlier kept changes, until the next
    // write of any kind or apply_kept/try_apply_kept. True when the change was applied, false when kept.
    // At most kept_limit changes are kept: past that the change waits for the lock like with_write, so
    // that a reader that never lets go slows the engine down instead of growing the kept list forever.
    template <typename Now, typename Keep>
    bool write_or_keep(Now&& now, Keep&& keep) {
        {
            std::unique_lock lock(mu_, std::try_to_lock);
            if (!lock.owns_lock()) {
                if (kept_count_.load(std::memory_order_acquire) < kept_limit) {
                    push_kept(std::make_unique<KeptChangeOf<std::decay_t<decltype(keep())>>>(keep()));
                    return false;
                }
                lock.lock();
            }
            apply_kept_locked();
            now(state_);
            bump_locked();
        }
        changed.notify();
        return true;
    }
    static constexpr std::size_t kept_limit = 2048;
    // Whether any change is kept, waiting for the lock.
    bool has_kept() const { return kept_count_.load(std::memory_order_acquire) > 0; }
    // Applies the kept changes if the write lock is free at once; true when none is left kept.
    bool try_apply_kept();
    // Applies the kept changes, waiting for the lock if a reader holds it.
    void apply_kept();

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
    struct KeptChange {
        virtual ~KeptChange() = default;
        virtual void apply(SharedState& s) = 0;
    };
    template <typename F>
    struct KeptChangeOf final : KeptChange {
        explicit KeptChangeOf(F f) : fn(std::move(f)) {}
        void apply(SharedState& s) override { fn(s); }
        F fn;
    };
    void push_kept(std::unique_ptr<KeptChange> change);
    // Under the write lock: every kept change in order, each bumping the revision.
    void apply_kept_locked() {
        if (has_kept()) apply_kept_slow_locked();
    }
    void apply_kept_slow_locked();
    void bump_locked();
    mutable std::shared_mutex mu_;
    SharedState state_;
    Clock::time_point base_;
    // Changes made while a reader held the lock, oldest first; a lock of their own, taken after mu_ or
    // alone.
    std::mutex kept_mu_;
    std::vector<std::unique_ptr<KeptChange>> kept_;
    std::atomic<std::size_t> kept_count_{0};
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
