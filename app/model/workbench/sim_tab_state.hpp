#pragma once
// What the simulator tab keeps between frames for its Faults panel and its Requests list.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/engine/sim.hpp"

namespace korvel::app {

// The four numbers that have a field; the value is also the index of the field's text.
enum class FaultNumber : std::uint8_t { DelayMs = 0, DelayPercent = 1, SilenceEvery = 2, BadCrcPercent = 3 };
inline constexpr std::size_t kFaultNumbers = 4;

// What the panel keeps between frames, in the simulator tab's state.
struct SimFaultState {
    std::array<std::string, kFaultNumbers> fault_texts;  // the fields' contents, by FaultNumber
    engine::SimFaults fault_settings;                    // what the panel edits and sends
    std::optional<engine::SimFaults> fault_seen;         // the settings last taken over from the engine
};

// What the list keeps between frames, in the simulator tab's state.
struct SimRequestsState {
    std::optional<std::uint64_t> requests_revision;  // the status revision `request_rows` was built at
    std::vector<std::size_t> request_rows;           // ring positions (0 = the oldest record), newest first
};

}  // namespace korvel::app
