// The bus timeline's window, ticks, lanes, bars and tip.
#include "model/views/bus/bus_timeline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "model/views/bus/bus_view.hpp"
#include "model/views/traffic/frame_summary.hpp"

namespace korvel::app {

namespace {

namespace fo = engine::frame_outcome;

constexpr double kBusTimelineRecentUs = 2'000'000;  // the "2 s" window
// Records are looked up by start time, so without this margin an exchange that began before the
// window and runs into it would be missed.
constexpr double kBusTimelineLookBackUs = 10'000'000;  // exchanges start at most this long before the window
constexpr double kBusTimelineLeastPadUs = 2000;
constexpr double kBusTimelinePadShare = 0.03;
// Least drawn width, so that a very short part stays visible at a wide zoom.
constexpr float kBusTimelineMinWidth = 0.8f;
constexpr float kBusTimelineHitSlack = 1.5f;
// Must stay in ascending order: the first step that fits is taken.
constexpr std::uint32_t kBusTimelineSteps[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000};
constexpr std::uint32_t kBusTimelineLongestStep = 10000;
// Position of the disabled state in the engine's variant; it has to follow the order of the
// alternatives there.
constexpr std::size_t kBusTimelineStateDisabled = 4;

std::string bus_timeline_ms(double us, int decimals) {
    return core::format_fixed_decimals(us / 1000.0, decimals);
}

// A transport without line settings is taken to carry Modbus TCP frames, and this decides how the
// request bytes are read for the tip.
bool bus_timeline_mbap(const engine::TransportProfile& t) {
    return !transport_line(t).has_value();
}

// Clamped at 0, so at 1.5 s after the start of the clock the window is only 1.5 s long and does
// not begin at a negative time.
BusTimelineWindow bus_timeline_recent(std::uint64_t now_us) {
    const double end = double(now_us);
    return BusTimelineWindow{std::max(0.0, end - kBusTimelineRecentUs), end, false};
}

}  // namespace

const std::array<BusLegendItem, 6> kBusLegend{{
    {BusPaint::Crc, "CRC"},
    {BusPaint::Exception, "exception"},
    {BusPaint::Timeout, "timeout"},
    {BusPaint::Rx, "RX"},
    {BusPaint::Wait, "wait"},
    {BusPaint::Tx, "TX"},
}};

// Without the full-cycle mode, or with no records, this is the last 2 s up to now. Otherwise the
// window ends at the newest record and starts at the first record of its cycle, with a margin on
// both sides; the current time plays no part, so the picture stands still between exchanges.
BusTimelineWindow bus_timeline_window(const engine::ConnStatus& conn, bool full_cycle, std::uint64_t now_us) {
    const auto& records = conn.frames.records;
    if (!full_cycle || records.empty()) return bus_timeline_recent(now_us);

    const double end = double(records.back().end_us);
    std::optional<double> start;
    const bool any_polled = std::any_of(conn.units.begin(), conn.units.end(), [](const engine::UnitStatus& u) {
        return u.enabled && u.state.index() != kBusTimelineStateDisabled;
    });
    // With no unit being polled the records do not belong to a running cycle, so the search is
    // skipped and the measured cycle time sets the length.
    if (any_polled) {
        // A start at or after the end would give an empty window; the cycle time is used then as
        // well.
        if (const auto first = bus_cycle_first_record(conn); first && double(records[*first].start_us) < end)
            start = double(records[*first].start_us);
    }
    if (!start) {
        // At least 1 ms, so that a cycle time of 0 still gives a window with some length.
        const double cycle = std::max(double(conn.statistics.cycle_ms), 1.0) * 1000.0;
        start = std::max(0.0, end - cycle);
    }
    // 3% of the length but no less than 2 ms: a cycle of 200 ms gets 6 ms on each side, one of 50
    // ms gets 2 ms instead of 1.5.
    const double pad = std::max((end - *start) * kBusTimelinePadShare, kBusTimelineLeastPadUs);
    return BusTimelineWindow{std::max(0.0, *start - pad), end + pad, true};
}

// Walks back from the newest record until one belongs to the previous cycle. With units 1 and 2
// polled every 1000 ms and starts at 0 and 20 (unit 1), 40 (unit 2), 1000 and 1020 (unit 1) and
// 1040 (unit 2), it passes 1020 and 1000 and stops at 40, because unit 2 was seen already. The
// result is the record at 1000.
std::optional<std::size_t> bus_cycle_first_record(const engine::ConnStatus& conn) {
    const auto& records = conn.frames.records;
    if (records.empty()) return std::nullopt;
    // Has a slot for every value of the 8-bit unit number, so no index needs a check. A unit
    // missing from the list keeps interval 0, and then a second record of it in a row ends the
    // walk.
    std::array<std::uint64_t, 256> interval_us{};
    for (const engine::UnitStatus& u : conn.units) interval_us[u.unit] = std::uint64_t(u.interval) * 1000;
    std::array<bool, 256> seen{};
    std::size_t first = records.size() - 1;
    std::uint8_t unit = records[first].unit;
    std::uint64_t run_newest = records[first].start_us;
    seen[unit] = true;
    while (first > 0) {
        const engine::FrameRecord& r = records[first - 1];
        if (r.unit == unit) {
            // Another block of the same poll, or the unit's previous poll.
            const std::uint64_t before = run_newest > r.start_us ? run_newest - r.start_us : 0;
            // Measured from the newest record of the run, not from the neighbour, so that several
            // blocks of one poll cannot add up past the interval. A single unit with starts at 20,
            // 1000 and 1020 and an interval of 1000 ms stops at 20.
            if (before >= interval_us[unit]) break;
        } else {
            // A unit that comes back after another one was polled already belongs to the cycle
            // before.
            if (seen[r.unit]) break;
            unit = r.unit;
            run_newest = r.start_us;
            seen[unit] = true;
        }
        --first;
    }
    return first;
}

// Never below 1 us, as positions are divided by this span.
double bus_timeline_span(const BusTimelineWindow& w) {
    return std::max(w.end - w.start, 1.0);
}

// Takes the smallest step that cuts the span into at most 9 parts. For 2 s, 200 ms would give 10,
// so the step is 250 ms with 8 parts. Spans above 45 s get 10 s steps, however many that makes.
std::uint32_t bus_tick_step_ms(double span_us) {
    for (std::uint32_t step : kBusTimelineSteps)
        if (span_us / 1000.0 / double(step) <= 9.0) return step;
    return kBusTimelineLongestStep;
}

std::vector<BusTick> bus_timeline_ticks(const BusTimelineWindow& w) {
    const double span = bus_timeline_span(w);
    const std::int64_t step = bus_tick_step_ms(span);
    std::vector<BusTick> ticks;
    if (w.forward) {
        // A cycle counts up from the window's left edge, which includes the margin, so "+0 ms"
        // lies slightly before the first exchange.
        for (std::int64_t off = 0; double(off) <= span / 1000.0; off += step)
            ticks.push_back({w.start + double(off) * 1000.0, off, fmt::format("+{} ms", off)});
        return ticks;
    }
    const auto s = std::int64_t(std::floor(span / 1000.0));
    // Starts at the oldest multiple of the step so that the last tick falls exactly on "now". A
    // span of 1500 ms with a step of 200 begins at −1400.
    for (std::int64_t off = -(s - s % step); off <= 0; off += step) {
        const double at = w.end + double(off) * 1000.0;
        if (at < w.start) continue;
        ticks.push_back({at, off, off == 0 ? std::string("now") : fmt::format("\xe2\x88\x92{} ms", -off)});
    }
    return ticks;
}

// Tells that every k-th tick gets a label, so that labels keep a distance of 10. With 9 ticks over
// a width of 400 the gap is 50, and labels 60 wide need ceil(70 / 50) = 2. The negated comparison
// also catches a NaN width.
std::size_t bus_tick_label_every(std::size_t ticks, float bar_width, float label_width) {
    if (ticks < 2 || !(bar_width > 0)) return 1;
    const double gap = double(bar_width) / double(ticks - 1);
    const double k = std::ceil((double(label_width) + 10.0) / gap);
    return k < 1 ? 1 : std::size_t(k);
}

// Labels are counted from the fixed end: from the left in a cycle, from the right otherwise, so
// "+0 ms" or "now" keeps its label whatever the spacing. The test of `i` against `count` comes
// first to keep the unsigned subtraction from wrapping.
bool bus_tick_labelled(std::size_t i, std::size_t count, std::size_t every, bool forward) {
    if (every == 0) every = 1;
    if (forward) return i % every == 0;
    return i < count && (count - 1 - i) % every == 0;
}

std::vector<BusLane> bus_timeline_lanes(const engine::ConnStatus& conn) {
    std::vector<BusLane> lanes;
    lanes.reserve(conn.units.size() + 1);
    // The shared lane has to be first: the hover test relies on index 0 for it and on unit lanes
    // from 1 on.
    lanes.push_back({"bus", "all units", false, 0});
    for (const engine::UnitStatus& u : conn.units) lanes.push_back({fmt::format("unit {}", u.unit), u.name, true, u.unit});
    return lanes;
}

// Only the total time is measured; sending and receiving are computed from the byte counts and the
// wait is what remains. At 19200 8E1 a character has 11 bits, so 8 request bytes take about 4.6 ms
// and 25 reply bytes about 14.3 ms; of an exchange of 20 ms about 1.1 ms is wait. The limits keep
// the three parts equal to the total even if the computed times exceed it.
BusSplit bus_split(const engine::FrameRecord& r, const std::optional<core::LineSettings>& line) {
    const std::uint64_t d = r.end_us > r.start_us ? r.end_us - r.start_us : 0;
    // Without a line speed nothing can be computed from the bytes, so the whole exchange counts as
    // wait.
    if (!line) return BusSplit{0, d, 0};
    const std::uint32_t bits = core::bits_per_character(*line);
    const auto wire = [&](std::size_t bytes) { return bus_line_time_us(bytes, bits, line->baud); };
    const std::uint64_t tx = std::min(d, wire(r.request.size()));
    // A timeout has no receive part even if some bytes arrived; their time stays in the wait.
    const bool no_rx = std::holds_alternative<fo::Timeout>(r.outcome) || !r.reply || r.reply->empty();
    const std::uint64_t rx = no_rx ? 0 : std::min(d - tx, wire(r.reply->size()));
    return BusSplit{tx, d - tx - rx, rx};
}

// Does not clip: a time outside the window gives a position outside the bar area, and the callers
// deal with that.
float bus_x(const BusTimelineWindow& w, float left, float width, double t) {
    return left + float(double(width) * (t - w.start) / bus_timeline_span(w));
}

std::vector<BusSegment> bus_bar_segments(const engine::FrameRecord& r, const BusSplit& split,
                                         const BusTimelineWindow& w, float left, float width) {
    const bool timeout = std::holds_alternative<fo::Timeout>(r.outcome);
    // Malformed replies share the CRC colour. Each outcome is listed, so a new one does not
    // compile until it gets a colour.
    const BusPaint rx = std::visit(core::Overloaded{
                                       [](const fo::Ok&) { return BusPaint::Rx; },
                                       [](const fo::Exception&) { return BusPaint::Exception; },
                                       [](const fo::Timeout&) { return BusPaint::Timeout; },
                                       [](const fo::CrcMismatch&) { return BusPaint::Crc; },
                                       [](const fo::Malformed&) { return BusPaint::Crc; },
                                   },
                                   r.outcome);
    const double s = double(r.start_us);
    // In the order they happen on the line, since each part starts where the one before it ends.
    // On a timeout the wait itself takes the timeout colour, as there is no receive part to show
    // it.
    const std::array<std::pair<std::uint64_t, BusPaint>, 3> parts{{
        {split.tx, BusPaint::Tx},
        {split.wait, timeout ? BusPaint::Timeout : BusPaint::Wait},
        {split.rx, rx},
    }};
    std::vector<BusSegment> out;
    const float right = left + width;
    double t = s;
    for (const auto& [len, paint] : parts) {
        const double t0 = t;
        t += double(len);
        // Must be skipped here, or the least width below would draw a part that never took place.
        if (len == 0) continue;
        const float x0 = std::max(bus_x(w, left, width, t0), left);
        const float x1 = std::min(bus_x(w, left, width, t), right);
        // Drops parts outside the window. After clipping, a part left of it has its end before its
        // start by more than the least width, while a thin part inside still passes and is
        // widened.
        if (!(x1 > x0 - kBusTimelineMinWidth)) continue;
        out.push_back({x0, std::max(x1, x0 + kBusTimelineMinWidth), paint});
    }
    return out;
}

// Returns a half-open range of indices. Both binary searches need the records sorted by start
// time. The range can hold exchanges that ended before the window, which the caller has to skip.
std::pair<std::size_t, std::size_t> bus_timeline_records(const engine::FrameRing& ring, const BusTimelineWindow& w) {
    const auto& rs = ring.records;
    const double from = w.start - kBusTimelineLookBackUs;
    const auto first = std::partition_point(rs.begin(), rs.end(),
                                            [from](const engine::FrameRecord& r) { return double(r.start_us) < from; });
    const auto last = std::partition_point(first, rs.end(),
                                           [&w](const engine::FrameRecord& r) { return double(r.start_us) <= w.end; });
    return {std::size_t(first - rs.begin()), std::size_t(last - rs.begin())};
}

bool bus_bar_hit(float xs, float xe, float lane_top, Point p) {
    return p.x >= xs - kBusTimelineHitSlack && p.x <= std::max(xe, xs + kBusTimelineHitSlack) + kBusTimelineHitSlack &&
           p.y >= lane_top + kBusBarTop && p.y <= lane_top + kBusBarBottom;
}

std::optional<std::size_t> bus_timeline_hover(const engine::ConnStatus& conn, const BusTimelineWindow& w,
                                              const std::vector<BusLane>& lanes, const Rect& area,
                                              Point p) {
    if (p.x < area.x || p.y < area.y || p.x >= area.x + area.width || p.y >= area.y + area.height) return std::nullopt;
    const float left = area.x + kBusLaneLabelColumn;
    const float width = area.width - kBusLaneLabelColumn - kBusBarsRightInset;
    const auto [first, last] = bus_timeline_records(conn.frames, w);
    for (std::size_t i = first; i < last; ++i) {
        const engine::FrameRecord& r = conn.frames.records[i];
        // Picked up only through the look-back margin; it ended before the window and has no
        // visible bar.
        if (double(r.end_us) < w.start) continue;
        const float xs = bus_x(w, left, width, double(r.start_us));
        const float xe = bus_x(w, left, width, double(r.end_us));
        if (bus_bar_hit(xs, xe, area.y, p)) return i;
        // Starts at 1 because the shared lane was tested above and its unit number 0 is only a
        // filler. The search ends at the record's own lane, hit or not.
        for (std::size_t l = 1; l < lanes.size(); ++l) {
            if (lanes[l].unit != r.unit) continue;
            if (bus_bar_hit(xs, xe, area.y + kBusLaneHeight * float(l), p)) return i;
            break;
        }
    }
    return std::nullopt;
}

std::string bus_hover_text(const engine::ConnStatus& conn, const engine::FrameRecord& r,
                           core::AddressNotation notation) {
    const BusSplit split = bus_split(r, transport_line(conn.profile.transport));
    const double d = r.end_us > r.start_us ? double(r.end_us - r.start_us) : 0.0;
    std::string reply;
    // Goes into a string of its own because it belongs in the middle of the first line; the
    // request is appended directly after the line break.
    summarize_reply_frame(r.outcome, r.unit, reply);
    std::string text = fmt::format("unit {} \xc2\xb7 {} \xc2\xb7 {} ms (tx {}, wait {}, rx {})\n", r.unit, reply,
                                   bus_timeline_ms(d, 1), bus_timeline_ms(double(split.tx), 2),
                                   bus_timeline_ms(double(split.wait), 1), bus_timeline_ms(double(split.rx), 2));
    // Stays null when the unit is no longer in the list. Otherwise it borrows the map that `conn`
    // keeps alive during this call.
    const core::Map* map = nullptr;
    for (const engine::UnitStatus& u : conn.units)
        if (u.unit == r.unit) {
            map = u.map.get();
            break;
        }
    summarize_request_frame(r.request, r.unit, bus_timeline_mbap(conn.profile.transport), notation, map, text);
    return text;
}

std::string bus_timeline_subtitle(const engine::ConnStatus& conn, const std::optional<PortDescription>& port,
                                  bool full_cycle) {
    return fmt::format("{} \xc2\xb7 {}", full_cycle ? "last full cycle" : "last 2 s",
                       transport_summary_text(conn.profile.transport, port));
}

// Drops parts as the row narrows: first the legend, then the title. With a title of 100 and a
// legend of 200, the legend needs a row of 548 and the title one of 262.
BusHeaderLayout bus_header_layout(float row_width, float title_width, float legend_width) {
    constexpr float kSwitchSlot = 132, kSpacing = 6, kSubtitleLeast = 80, kInset = 24;
    const float a = row_width - kInset;
    BusHeaderLayout l;
    l.wide = a >= title_width + kSpacing + kSubtitleLeast + kSpacing + legend_width + kSwitchSlot;
    l.title = a >= title_width + kSwitchSlot + kSpacing;
    if (!l.title) return l;
    // What is left for the subtitle. At the narrowest row with a legend this comes to exactly the
    // least width of 80; at 24 or less the field keeps its default.
    const float room = (a - title_width - kSpacing) - kSwitchSlot - kSpacing - (l.wide ? legend_width : 0);
    if (room > 24) l.subtitle_room = room;
    return l;
}

BusTimelineFrame bus_timeline_frame(const engine::ConnStatus& conn,
                                    const std::optional<PortDescription>& port, bool full_cycle,
                                    std::uint64_t now_us, core::AddressNotation notation) {
    BusTimelineFrame f;
    f.conn = &conn;
    f.notation = notation;
    f.full_cycle = full_cycle;
    f.subtitle = bus_timeline_subtitle(conn, port, full_cycle);
    f.window = bus_timeline_window(conn, full_cycle, now_us);
    f.lanes = bus_timeline_lanes(conn);
    // Needs the window set above, since the ticks are derived from its span and direction.
    f.ticks = bus_timeline_ticks(f.window);
    f.line = transport_line(conn.profile.transport);
    return f;
}

}  // namespace korvel::app
