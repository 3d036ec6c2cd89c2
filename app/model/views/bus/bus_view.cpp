#include "model/views/bus/bus_view.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/planner.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {

namespace {

namespace us = engine::unit_state;

constexpr std::uint64_t kBusMinuteUs = 60'000'000;
constexpr std::uint64_t kBusLatencyWindowUs = 10'000'000;
constexpr std::uint32_t kBusStepCapS = 8;

// The start of a window `span` long that ends at `now`, not before the time base.
std::uint64_t bus_window_start(std::uint64_t now, std::uint64_t span) {
    return now > span ? now - span : 0;
}

// ⌈bytes × bits × 1,000,000 / baud⌉: the time the bytes take on the line.
std::uint64_t bus_line_time_us(std::size_t bytes, std::uint32_t bits, std::uint32_t baud) {
    const std::uint64_t b = std::max<std::uint32_t>(baud, 1);
    const std::uint64_t n = std::uint64_t(bytes) * bits * 1'000'000u;
    return (n + b - 1) / b;
}

const std::vector<core::ReadBlock> kBusNoReads;

}  // namespace

bool bus_has_shared_line(const engine::TransportProfile& transport) {
    return transport_line(transport).has_value();
}

std::vector<UnitTimeouts> bus_timeouts_last_minute(const engine::FrameRing& ring, std::uint64_t now_us) {
    std::vector<UnitTimeouts> out;
    const std::uint64_t from = bus_window_start(now_us, kBusMinuteUs);
    for (auto it = ring.records.rbegin(); it != ring.records.rend(); ++it) {
        if (it->start_us < from) break;
        if (!std::holds_alternative<engine::frame_outcome::Timeout>(it->outcome)) continue;
        auto found = std::find_if(out.begin(), out.end(), [&](const UnitTimeouts& t) { return t.unit == it->unit; });
        if (found != out.end())
            ++found->count;
        else
            out.push_back(UnitTimeouts{1, it->unit, it->end_us});
    }
    return out;
}

std::vector<UnitTimeouts> bus_timeouts_last_minute(const engine::FrameRing& ring, std::uint64_t now_us,
                                                   BusTimeoutScan& scan) {
    const auto& records = ring.records;
    // Frames are numbered one after another within a ring; a ring whose numbers do not run so (built by
    // hand, or replaced) is read whole each time.
    const bool numbered = !records.empty() && records.back().seq >= records.front().seq &&
                          records.back().seq - records.front().seq == records.size() - 1;
    if (!numbered) {
        scan = {};
        return bus_timeouts_last_minute(ring, now_us);
    }
    const std::uint64_t first = records.front().seq;
    std::size_t begin = 0;
    if (scan.last_seq && *scan.last_seq >= first && *scan.last_seq - first < records.size() &&
        records[std::size_t(*scan.last_seq - first)].start_us == scan.last_start_us) {
        begin = std::size_t(*scan.last_seq - first) + 1;
    } else {
        scan.marks.clear();
    }
    while (!scan.marks.empty() && scan.marks.front().seq < first) scan.marks.pop_front();
    for (std::size_t i = begin; i < records.size(); ++i) {
        const engine::FrameRecord& r = records[i];
        if (std::holds_alternative<engine::frame_outcome::Timeout>(r.outcome))
            scan.marks.push_back(BusTimeoutScan::Mark{r.seq, r.start_us, r.end_us, r.unit});
    }
    scan.last_seq = records.back().seq;
    scan.last_start_us = records.back().start_us;

    // Frames run in time order: the minute's timeouts are the newest marks.
    const std::uint64_t from = bus_window_start(now_us, kBusMinuteUs);
    std::vector<UnitTimeouts> out;
    for (auto it = scan.marks.rbegin(); it != scan.marks.rend() && it->start_us >= from; ++it) {
        auto found =
            std::find_if(out.begin(), out.end(), [&](const UnitTimeouts& t) { return t.unit == it->unit; });
        if (found != out.end())
            ++found->count;
        else
            out.push_back(UnitTimeouts{1, it->unit, it->end_us});
    }
    return out;
}

std::optional<double> bus_adapter_latency_us(const engine::FrameRing& ring, const core::LineSettings& line,
                                             std::uint64_t now_us) {
    const std::uint32_t bits = core::bits_per_character(line);
    const std::uint64_t from = bus_window_start(now_us, kBusLatencyWindowUs);
    double sum = 0;
    std::size_t count = 0;
    for (auto it = ring.records.rbegin(); it != ring.records.rend(); ++it) {
        if (it->start_us < from) break;
        if (!std::holds_alternative<engine::frame_outcome::Ok>(it->outcome)) continue;
        // Every step is held at 0: clocks of the two ends can disagree by a little.
        std::uint64_t overhead = it->end_us > it->start_us ? it->end_us - it->start_us : 0;
        const std::uint64_t tx = bus_line_time_us(it->request.size(), bits, line.baud);
        overhead = overhead > tx ? overhead - tx : 0;
        const std::uint64_t rx = it->reply ? bus_line_time_us(it->reply->size(), bits, line.baud) : 0;
        overhead = overhead > rx ? overhead - rx : 0;
        sum += double(overhead);
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / double(count);
}

void refresh_bus_figures(BusViewState& state, const engine::ConnStatus& conn, std::uint64_t revision,
                         std::uint64_t now_us) {
    const std::uint64_t second = now_us / 1'000'000;
    if (revision != 0 && revision == state.seen_revision && second == state.seen_second) return;
    state.seen_revision = revision;
    state.seen_second = second;
    // Planning a unit's reads sorts its whole map: done again only for a unit whose map changed.
    const std::size_t n = conn.units.size();
    state.reads_per_unit.resize(n);
    state.planned_maps.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const engine::UnitStatus& u = conn.units[i];
        auto& [unit, reads] = state.reads_per_unit[i];
        if (state.planned_maps[i] != u.map || !u.map) {
            reads = u.map ? core::plan_read_blocks(*u.map) : std::vector<core::ReadBlock>{};
            state.planned_maps[i] = u.map;
        }
        unit = u.unit;
    }
    state.timeouts_per_unit = bus_timeouts_last_minute(conn.frames, now_us, state.timeout_scan);
    const std::optional<core::LineSettings> line = transport_line(conn.profile.transport);
    state.adapter_latency_us = line ? bus_adapter_latency_us(conn.frames, *line, now_us) : std::nullopt;
}

void follow_bus_selection(BusViewState& state, const std::vector<engine::UnitStatus>& units) {
    if (units.empty()) return;
    if (state.selected_unit) {
        const bool present = std::any_of(units.begin(), units.end(),
                                         [&](const engine::UnitStatus& u) { return u.unit == *state.selected_unit; });
        if (present) return;
    }
    auto silent = std::find_if(units.begin(), units.end(), [](const engine::UnitStatus& u) {
        return std::holds_alternative<us::BackingOff>(u.state);
    });
    state.selected_unit = (silent != units.end() ? *silent : units.front()).unit;
}

const std::vector<core::ReadBlock>& bus_reads_of(const BusViewState& state, std::uint8_t unit) {
    for (const auto& [u, reads] : state.reads_per_unit)
        if (u == unit) return reads;
    return kBusNoReads;
}

std::size_t bus_unit_state(const engine::UnitStatus& unit) {
    return unit.state.index();
}

BusIcon bus_unit_icon(const engine::UnitStatus& unit) {
    if (!unit.enabled) return {Glyph::Ban, Tone::Faint};
    switch (bus_unit_state(unit)) {
        case 0: return {Glyph::Clock, Tone::Faint};
        case 1: return {Glyph::CircleCheck, Tone::Success};
        case 2: return {Glyph::CircleX, Tone::Danger};
        case 3: return {Glyph::TriangleAlert, Tone::Warning};
        default: return {Glyph::Ban, Tone::Faint};
    }
}

std::optional<std::string> bus_latency_text(std::uint32_t latency_us) {
    if (latency_us == 0) return std::nullopt;
    return fmt::format("{:.1f}", double(latency_us) / 1000.0);
}

std::uint32_t bus_backoff_step_s(const us::BackingOff& backing_off, const std::vector<UnitTimeouts>& timeouts,
                                 std::uint8_t unit) {
    auto entry = std::find_if(timeouts.begin(), timeouts.end(), [&](const UnitTimeouts& t) { return t.unit == unit; });
    if (entry != timeouts.end() && entry->end_us < backing_off.next_attempt_us) {
        // The scheduler waits the step after the timeout's end, give or take its own tick.
        const double gap = double(backing_off.next_attempt_us - entry->end_us) / 1e6 - 0.25;
        if (gap <= 1) return 1;
        if (gap <= 2) return 2;
        if (gap <= 4) return 4;
        return kBusStepCapS;
    }
    const std::uint32_t n = backing_off.failures;
    const std::uint32_t exponent = std::min<std::uint32_t>(n > 0 ? n - 1 : 0, 3);
    return 1u << exponent;
}

BusBackoffCell bus_backoff_cell(const engine::UnitStatus& unit, const engine::LinkState& link,
                                const std::vector<UnitTimeouts>& timeouts, std::uint64_t now_us) {
    if (!unit.enabled || std::holds_alternative<us::Disabled>(unit.state))
        return {{Glyph::Ban, Tone::Faint}, "disabled", Tone::Faint};
    const auto* backing_off = std::get_if<us::BackingOff>(&unit.state);
    if (backing_off && unit_row(unit, link, false).state == UnitRowState::NoReply) {
        const std::uint64_t next = backing_off->next_attempt_us;
        const std::uint64_t wait = next > now_us ? (next - now_us + 999'999) / 1'000'000 : 0;
        return {{Glyph::Timer, Tone::Danger},
                fmt::format("{} s \xC2\xB7 next in {} s", bus_backoff_step_s(*backing_off, timeouts, unit.unit), wait),
                Tone::Text};
    }
    return {{}, "\xE2\x80\x94", Tone::Faint};
}

BusOccupancy bus_occupancy(const engine::UnitStatus& unit, const engine::LinkState& link,
                           const engine::BusStats& stats) {
    BusOccupancy out;
    double sum = 0;
    const engine::UnitBusShare* own = nullptr;
    for (const engine::UnitBusShare& s : stats.units) {
        sum += double(s.busy_ms);
        if (s.unit == unit.unit && own == nullptr) own = &s;
    }
    if (own != nullptr) {
        out.percent = double(own->share_percent);
        if (sum > 0) out.share = double(own->busy_ms) / sum * 100.0;
    }
    if (!std::isfinite(out.share)) out.share = 0;
    if (!std::isfinite(out.percent)) out.percent = 0;
    if (unit_row(unit, link, false).state == UnitRowState::NoReply)
        out.tone = Tone::Danger;
    else if (out.share > 50)
        out.tone = Tone::Warning;
    out.percent_text = fmt::format("{:.1f}%", out.percent);
    out.share_text = fmt::format(" \xC2\xB7 {:.0f}% of bus", out.share);
    return out;
}

float bus_occupancy_bar_width(double share, float track) {
    if (!(share > 0)) return 0;
    const float w = float(std::clamp(share / 100.0, 0.0, 1.0)) * track;
    return std::max(w, 2.0f);
}

std::string bus_tcp_note_body(const engine::TransportProfile& transport) {
    std::string endpoint;
    if (const auto* tcp = std::get_if<engine::TcpTransport>(&transport))
        endpoint = fmt::format("{}:{}", tcp->host, tcp->port);
    else if (const auto* sim = std::get_if<engine::SimulatorTransport>(&transport))
        endpoint = sim->tcp_bind;
    return fmt::format(
        "Each unit is its own socket transaction to {}, matched by MBAP transaction id; no t3.5, no line to "
        "share.",
        endpoint);
}

std::string bus_seconds_text(std::uint32_t ms) {
    return fmt::format("{}", double(ms) / 1000.0);
}

BusSummary bus_summary(const engine::ConnStatus& conn) {
    const std::size_t n = conn.units.size();
    return BusSummary{fmt::format("{}", n), n == 1 ? " unit" : " units",
                      fmt::format("polled every {} s \xC2\xB7 timeout {} ms", bus_seconds_text(conn.profile.interval_ms),
                                  conn.profile.timeout_ms)};
}

void apply_bus_view(BusViewState& state, const std::vector<engine::UnitStatus>& units, const BusViewInput& input) {
    if (input.clicked && *input.clicked < units.size()) state.selected_unit = units[*input.clicked].unit;
    if (input.double_clicked && *input.double_clicked < units.size()) {
        state.selected_unit = units[*input.double_clicked].unit;
        state.open_unit = units[*input.double_clicked].unit;
    }
}

}  // namespace korvel::app
