/*
 * Adds up the ok counter of each unit and skips that walk while the caller's kept slot still
 * matches the status.
 */
#include "model/workbench/poll_total.hpp"

namespace korvel::app {

std::uint64_t answered_polls_total(const std::vector<engine::ConnStatus>& connections) {
    std::uint64_t total = 0;
    for (const engine::ConnStatus& c : connections)
        for (const engine::UnitStatus& u : c.units) total += u.stats.ok;
    return total;
}

bool refresh_poll_total(std::optional<PollTotal>& kept, const engine::SharedState& status) {
    // Tests for equality, so a lower revision also causes a recount.
    if (kept && kept->revision == status.revision) return false;
    kept = PollTotal{status.revision, answered_polls_total(status.connections)};
    return true;
}

}  // namespace korvel::app
