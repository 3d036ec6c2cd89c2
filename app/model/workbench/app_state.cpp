/*
 * Holds the rules behind the workbench state: how explorer nodes compare, how the engine's time
 * runs on between two statuses, when a link needs connecting, and how UTC becomes local wall time.
 */
#include "model/workbench/app_state.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <tuple>

namespace korvel::app {

namespace {

// The fields that take part in the comparison: the index of every kind but Decoder, the unit only of Device.
std::tuple<TreeNodeKind, std::size_t, std::uint8_t> tree_key(const TreeNode& n) {
    // Unused fields count as 0, so a leftover value cannot split one node into two keys: a Bus
    // with index 2 and unit 5 compares as (Bus, 2, 0). Equality and order share this key, which
    // keeps them consistent in a std::set.
    return {n.kind, n.kind != TreeNodeKind::Decoder ? n.index : 0,
            n.kind == TreeNodeKind::Device ? n.unit : 0};
}

}  // namespace

bool TreeNode::operator==(const TreeNode& o) const {
    return tree_key(*this) == tree_key(o);
}
bool TreeNode::operator<(const TreeNode& o) const {
    return tree_key(*this) < tree_key(o);
}

std::uint64_t EngineClock::now(std::uint64_t changed_at, double toolkit_now) {
    // Any different status time restarts the count, an earlier one included.
    if (!started || changed_at != status_at) {
        started = true;
        status_at = changed_at;
        seen_at = toolkit_now;
    }
    const double elapsed = std::max(0.0, toolkit_now - seen_at);
    // A status of 5,000,000 first seen at 10.0 s reads 5,250,000 at 10.25 s. Should the toolkit
    // time step back, elapsed is held at 0.
    return changed_at + static_cast<std::uint64_t>(elapsed * 1e6);
}

Toast make_toast(std::string title, std::string body) {
    Toast t;
    t.title = std::move(title);
    t.body = std::move(body);
    return t;
}

bool link_needs_connect(const WorkbenchState& app, std::string_view id) {
    return with_engine_status(app, [&](const engine::SharedState& s) {
        const engine::ConnStatus* status = engine::find_conn_status(s.connections, id);
        return status == nullptr || std::holds_alternative<engine::link_state::Disconnected>(status->link) ||
               std::holds_alternative<engine::link_state::Failed>(status->link);
    });
}

std::int64_t local_wall_us(std::int64_t utc_us) {
    const std::time_t secs = static_cast<std::time_t>(utc_us / 1'000'000);
    std::tm local{};
    if (localtime_r(&secs, &local) == nullptr) return utc_us;
    // Unsigned arithmetic wraps instead of overflowing, and a negative offset still subtracts:
    // time 0 at -3600 s gives -3,600,000,000.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(utc_us) +
                                     static_cast<std::uint64_t>(local.tm_gmtoff) * 1'000'000u);
}

std::int64_t local_now_us(std::int64_t x) {
    const auto now = std::chrono::system_clock::now();
    const std::int64_t utc_us =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // Stays 0 when the conversion fails, which leaves the result in UTC.
    std::int64_t offset_us = 0;
    if (localtime_r(&secs, &local) != nullptr)
        offset_us = static_cast<std::int64_t>(local.tm_gmtoff) * 1'000'000;
    // Wrapping subtraction: x comes from the engine's clock and is never trusted to be small.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(utc_us + offset_us) -
                                     static_cast<std::uint64_t>(x));
}

}  // namespace korvel::app
