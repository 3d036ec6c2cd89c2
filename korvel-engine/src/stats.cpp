// Bus statistics from the timing samples of a connection's exchanges.
#include "conn.hpp"

namespace korvel::engine {

void compute_bus_stats(ConnTask& t, std::uint64_t now_us, BusStats& out) {
    t.bus_window.compute(now_us, t.stats_start_us, out);
    std::uint64_t cycle = 0;
    for (const auto& [unit, us] : t.cycle_times) cycle += us;
    out.cycle_ms = static_cast<float>(cycle) / 1000.0f;
    out.gap_us = t.link_template.framing == Framing::Mbap ? 0 : t.link_template.inter_frame_us;
    out.char_us = t.char_us;
}

}  // namespace korvel::engine
