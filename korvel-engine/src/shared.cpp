/*
 * Holds the engine's shared state and a queue of changes that could not be written at once. A
 * change is queued under a small mutex of its own; later the queue is emptied under the state
 * lock, in order, with one revision step per change. Listeners are notified after that lock is
 * released, so they do not wake up only to wait for it.
 */
#include "korvel/engine/shared.hpp"

namespace korvel::engine {

Clock::time_point time_base() {
    // The base is fixed by the first call, so all callers measure from the same instant.
    static const Clock::time_point base = Clock::now();
    return base;
}

std::uint64_t micros_since(Clock::time_point base, Clock::time_point t) {
    if (t <= base) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(t - base).count());
}

void ConnStatus::push_write_outcome(WriteOutcomeEntry e) {
    // A full list loses its oldest entry before the new one goes in.
    if (write_outcomes.size() >= write_outcome_capacity) write_outcomes.pop_front();
    write_outcomes.push_back(std::move(e));
}

EngineShared::EngineShared() : base_(engine::time_base()) {}
EngineShared::~EngineShared() = default;

std::uint64_t EngineShared::now_us() const {
    return micros_since(base_, Clock::now());
}

void EngineShared::push_kept(std::unique_ptr<KeptChange> change) {
    {
        std::lock_guard lock(kept_mu_);
        kept_.push_back(std::move(change));
        kept_count_.store(kept_.size(), std::memory_order_release);
    }
    kept.notify();
}

void EngineShared::apply_kept_slow_locked() {
    // The caller must hold the state lock. Swapping the queue out frees its mutex early, so
    // push_kept can go on while the changes are applied.
    std::vector<std::unique_ptr<KeptChange>> taken;
    {
        std::lock_guard lock(kept_mu_);
        taken.swap(kept_);
        kept_count_.store(0, std::memory_order_release);
    }
    for (auto& change : taken) {
        change->apply(state_);
        bump_locked();
    }
}

bool EngineShared::try_apply_kept() {
    if (!has_kept()) return true;
    {
        std::unique_lock lock(mu_, std::try_to_lock);
        // False means the changes are still queued; an empty queue counts as success.
        if (!lock.owns_lock()) return false;
        apply_kept_slow_locked();
    }
    changed.notify();
    return true;
}

void EngineShared::apply_kept() {
    if (!has_kept()) return;
    {
        std::unique_lock lock(mu_);
        apply_kept_slow_locked();
    }
    changed.notify();
}

void EngineShared::bump_locked() {
    state_.revision += 1;
    state_.changed_at = now_us();
}

const ConnStatus* find_conn_status(const std::vector<ConnStatus>& list, std::string_view id) {
    for (const auto& c : list) {
        if (c.profile.id == id) return &c;
    }
    return nullptr;
}

ConnStatus* find_conn_status(std::vector<ConnStatus>& list, std::string_view id) {
    for (auto& c : list) {
        if (c.profile.id == id) return &c;
    }
    return nullptr;
}

const UnitStatus* find_unit_status(const ConnStatus& conn, std::uint8_t unit) {
    for (const auto& u : conn.units) {
        if (u.unit == unit) return &u;
    }
    return nullptr;
}

void put_sim_status(SharedState& s, SimStatus snap) {
    for (auto& row : s.simulators) {
        if (row.connection_id == snap.connection_id) {
            row = std::move(snap);
            return;
        }
    }
    s.simulators.push_back(std::move(snap));
}

}  // namespace korvel::engine
