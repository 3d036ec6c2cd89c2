// Bus statistics from the timing samples of a connection's exchanges.
#include <algorithm>

#include "conn.hpp"

namespace korvel::engine {

void compute_bus_stats(const ConnTask& t, std::uint64_t now_us, BusStats& out) {
    constexpr std::uint64_t window = 10'000'000;
    const std::uint64_t w = now_us > window ? now_us - window : 0;
    std::uint64_t length = window;
    if (t.stats_start_us) {
        const std::uint64_t from = std::max(*t.stats_start_us, w);
        length = now_us > from ? now_us - from : 0;
        if (length == 0) length = 1;
    }
    const std::uint64_t cut = now_us > 60'000'000 ? now_us - 60'000'000 : 0;

    out.units.clear();
    std::uint64_t total = 0;
    std::uint64_t timed_out = 0;
    std::uint32_t timeouts = 0;
    for (const auto& s : t.samples) {
        if (s.end_us > w) {
            const std::uint64_t from = std::max(s.start_us, w);
            const std::uint64_t busy = s.end_us > from ? s.end_us - from : 0;
            total += busy;
            auto it = std::find_if(out.units.begin(), out.units.end(),
                                   [&](const UnitBusShare& u) { return u.unit == s.unit; });
            if (it == out.units.end()) {
                out.units.push_back(UnitBusShare{0.0f, 0.0f, s.unit});
                it = out.units.end() - 1;
            }
            it->busy_ms += static_cast<float>(busy) / 1000.0f;
        }
        if (s.end_us > cut && s.timed_out) {
            timeouts += 1;
            timed_out += s.end_us > s.start_us ? s.end_us - s.start_us : 0;
        }
    }
    if (!out.units.empty()) {
        const float total_ms = static_cast<float>(total) / 1000.0f;
        for (auto& u : out.units) u.share_percent = total_ms > 0 ? u.busy_ms / total_ms * 100.0f : 0.0f;
        std::sort(out.units.begin(), out.units.end(),
                  [](const UnitBusShare& a, const UnitBusShare& b) { return a.unit < b.unit; });
    }
    out.occupancy_percent = std::min(
        static_cast<float>(static_cast<double>(total) / static_cast<double>(length) * 100.0), 100.0f);
    std::uint64_t cycle = 0;
    for (const auto& [unit, us] : t.cycle_times) cycle += us;
    out.cycle_ms = static_cast<float>(cycle) / 1000.0f;
    out.timed_out_ms = static_cast<float>(timed_out) / 1000.0f;
    out.timeouts = timeouts;
    out.gap_us = t.link_template.framing == Framing::Mbap ? 0 : t.link_template.inter_frame_us;
    out.char_us = t.char_us;
}

}  // namespace korvel::engine
