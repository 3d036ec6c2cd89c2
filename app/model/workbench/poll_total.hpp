#pragma once
// The status bar's count of answered polls over every unit of every connection, kept with the status
// revision it was counted for so that an unchanged status is not walked again.
#include <cstdint>
#include <optional>
#include <vector>

#include "korvel/engine/shared.hpp"

namespace korvel::app {

struct PollTotal {
    std::uint64_t revision = 0;
    std::uint64_t total = 0;
    bool operator==(const PollTotal&) const = default;
};

// The sum of the units' answered polls (wrapping, as the counters themselves do).
std::uint64_t answered_polls_total(const std::vector<engine::ConnStatus>& connections);

// Recounts when nothing is kept or the kept total belongs to another revision; true when it recounted.
bool refresh_poll_total(std::optional<PollTotal>& kept, const engine::SharedState& status);

}  // namespace korvel::app
