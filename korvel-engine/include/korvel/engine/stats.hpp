#pragma once
// A connection's bus statistics as published.
#include <cstdint>
#include <vector>

namespace korvel::engine {

struct UnitBusShare {
    float busy_ms = 0;
    float share_percent = 0;
    std::uint8_t unit = 0;
};

struct BusStats {
    std::vector<UnitBusShare> units;  // sorted by unit id
    float occupancy_percent = 0;
    float cycle_ms = 0;
    float timed_out_ms = 0;
    std::uint32_t timeouts = 0;
    std::uint32_t gap_us = 0;  // the line's inter-frame gap, fixed when the connection opens
    float char_us = 0;         // the time of one character on the line
};

}  // namespace korvel::engine
