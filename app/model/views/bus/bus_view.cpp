/*
 * Turns a connection's status into the figures, cell texts, tones and selection of the bus tab.
 * The costlier figures, which are planned reads, recent timeouts and adapter latency, are built by
 * `refresh_bus_figures` and kept in the `BusViewState`. The cell functions then read them from
 * there, so a refresh has to come first or the cells show the previous figures. Occupancy, icons
 * and the summary need no refresh, since they are worked out from the status passed in. The frame
 * ring is taken to be in time order throughout, which lets the walks from its newest record stop
 * at the first one that is too old.
 */
#include "model/views/bus/bus_view.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/planner.hpp"
#include "model/texts/register_text.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {

namespace {

namespace us = engine::unit_state;

// Both spans are in µs, like the start and end times of the frame records.
constexpr std::uint64_t kBusMinuteUs = 60'000'000;
constexpr std::uint64_t kBusLatencyWindowUs = 10'000'000;

// The start of a window `span` long that ends at `now`, not before the time base.
std::uint64_t bus_window_start(std::uint64_t now, std::uint64_t span) {
    // The subtraction is unsigned: 5 s after the time base, a 60 s window would wrap round to a
    // huge start and shut out every record.
    return now > span ? now - span : 0;
}

// Counts a timeout of `unit` that ended at `end_us` into `out`, walking from the newest frame back: the
// first one met keeps its end.
void bus_count_timeout(std::vector<UnitTimeouts>& out, std::uint8_t unit, std::uint64_t end_us) {
    // New units go to the back, so `out` is ordered by how recent each unit's newest timeout is.
    // The walk has to run from newest to oldest, or the kept end would be that of an older
    // timeout.
    const auto found = std::find_if(out.begin(), out.end(), [&](const UnitTimeouts& t) { return t.unit == unit; });
    if (found != out.end())
        ++found->count;
    else
        out.push_back(UnitTimeouts{1, unit, end_us});
}

// `bus_reads_of` returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<core::ReadBlock> kBusNoReads;

}  // namespace

std::vector<UnitTimeouts> bus_timeouts_last_minute(const engine::FrameRing& ring, std::uint64_t now_us) {
    std::vector<UnitTimeouts> out;
    const std::uint64_t from = bus_window_start(now_us, kBusMinuteUs);
    for (auto it = ring.records.rbegin(); it != ring.records.rend(); ++it) {
        // The start time decides: a timeout that began before the window but ended inside it is
        // not counted, and one that began exactly at `from` is.
        if (it->start_us < from) break;
        if (std::holds_alternative<engine::frame_outcome::Timeout>(it->outcome))
            bus_count_timeout(out, it->unit, it->end_us);
    }
    return out;
}

std::vector<UnitTimeouts> bus_timeouts_last_minute(const engine::FrameRing& ring, std::uint64_t now_us,
                                                   BusTimeoutScan& scan) {
    // `scan.marks` holds the timeouts still in the ring, oldest first; `last_seq` and
    // `last_start_us` identify the last frame read, so that the next call can tell whether it may
    // resume there.
    const auto& records = ring.records;
    // Frames are numbered one after another within a ring; a ring whose numbers do not run so (built by
    // hand, or replaced) is read whole each time.
    const bool numbered = !records.empty() && records.back().seq >= records.front().seq &&
                          records.back().seq - records.front().seq == records.size() - 1;
    // An empty ring ends up here too. The scan is emptied so that no mark of an earlier ring
    // survives into the next numbered one.
    if (!numbered) {
        scan = {};
        return bus_timeouts_last_minute(ring, now_us);
    }
    const std::uint64_t first = records.front().seq;
    std::size_t begin = 0;
    // With frames 100 to 149 in the ring and 139 read last, the index is 39 and reading resumes at
    // 40, so ten frames are read. The start time is compared as well because a replaced ring can
    // hold the same number for another frame. If the last frame read has already left the ring,
    // the condition fails and everything is read again.
    if (scan.last_seq && *scan.last_seq >= first && *scan.last_seq - first < records.size() &&
        records[std::size_t(*scan.last_seq - first)].start_us == scan.last_start_us) {
        begin = std::size_t(*scan.last_seq - first) + 1;
    } else {
        // Reading restarts at the first record, so marks left in place would be counted twice.
        scan.marks.clear();
    }
    while (!scan.marks.empty() && scan.marks.front().seq < first) scan.marks.pop_front();
    // Marks of frames that have left the ring are gone by now; this adds the new ones, which keeps
    // the marks in ring order.
    for (std::size_t i = begin; i < records.size(); ++i) {
        const engine::FrameRecord& r = records[i];
        if (std::holds_alternative<engine::frame_outcome::Timeout>(r.outcome))
            scan.marks.push_back(BusTimeoutScan::Mark{r.seq, r.start_us, r.end_us, r.unit});
    }
    // `back()` is valid because a numbered ring has at least one record.
    scan.last_seq = records.back().seq;
    scan.last_start_us = records.back().start_us;

    // Frames run in time order: the minute's timeouts are the newest marks.
    const std::uint64_t from = bus_window_start(now_us, kBusMinuteUs);
    std::vector<UnitTimeouts> out;
    // The window is applied on each call and not when marks are stored, so timeouts age out of the
    // count even when no new frame arrives. Older marks stay until their frame leaves the ring.
    for (auto it = scan.marks.rbegin(); it != scan.marks.rend() && it->start_us >= from; ++it)
        bus_count_timeout(out, it->unit, it->end_us);
    return out;
}

std::uint64_t bus_line_time_us(std::size_t bytes, std::uint32_t bits, std::uint32_t baud) {
    const std::uint64_t b = std::max<std::uint32_t>(baud, 1);
    // Widened to 64 bits before multiplying, since anything above 4294 bits would overflow 32 bits
    // once scaled to µs.
    const std::uint64_t n = std::uint64_t(bytes) * bits * 1'000'000u;
    // Adding b - 1 rounds up: 8 characters of 11 bits at 19200 baud are 88,000,000 / 19200 =
    // 4583.3, which gives 4584 µs.
    return (n + b - 1) / b;
}

// Takes the line time of request and reply off each exchange's duration and averages the rest. At
// 19200 baud and 11 bits, an exchange of 20,000 µs with 8 bytes out and 9 back leaves 20,000 -
// 4584 - 5157 = 10,259 µs.
std::optional<double> bus_adapter_latency_us(const engine::FrameRing& ring, const core::LineSettings& line,
                                             std::uint64_t now_us) {
    const std::uint32_t bits = core::bits_per_character(line);
    const std::uint64_t from = bus_window_start(now_us, kBusLatencyWindowUs);
    double sum = 0;
    std::size_t count = 0;
    for (auto it = ring.records.rbegin(); it != ring.records.rend(); ++it) {
        if (it->start_us < from) break;
        // Other outcomes are left out of both the sum and the count, so a timeout's long wait does
        // not raise the mean.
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
    // None is kept apart from a mean of 0, and the division by zero is avoided.
    if (count == 0) return std::nullopt;
    return sum / double(count);
}

void refresh_bus_figures(BusViewState& state, const engine::ConnStatus& conn, std::uint64_t revision,
                         std::uint64_t now_us) {
    const std::uint64_t second = now_us / 1'000'000;
    // The second is part of the key because the time windows move on even when the revision stays
    // the same.
    if (revision != 0 && revision == state.seen_revision && second == state.seen_second) return;
    state.seen_revision = revision;
    state.seen_second = second;
    // Planning a unit's reads sorts its whole map: done again only for a unit whose map changed.
    const std::size_t n = conn.units.size();
    // Both lists run parallel to `conn.units` by position. When a unit is removed, the rows behind
    // it move up and are planned again wherever the map at their position differs.
    state.reads_per_unit.resize(n);
    state.planned_maps.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const engine::UnitStatus& u = conn.units[i];
        auto& [unit, reads] = state.reads_per_unit[i];
        if (state.planned_maps[i] != u.map || !u.map) {
            reads = u.map ? core::plan_read_blocks(*u.map) : std::vector<core::ReadBlock>{};
            state.planned_maps[i] = u.map;
        }
        // Written on every refresh: the unit at this position can change while the map stays
        // equal, and then the reads are kept but belong to another number.
        unit = u.unit;
    }
    state.timeouts_per_unit = bus_timeouts_last_minute(conn.frames, now_us, state.timeout_scan);
    const std::optional<core::LineSettings> line = transport_line(conn.profile.transport);
    // A transport without line settings has no line time to subtract, so the latency is cleared
    // and does not linger from an earlier profile.
    state.adapter_latency_us = line ? bus_adapter_latency_us(conn.frames, *line, now_us) : std::nullopt;
}

void follow_bus_selection(BusViewState& state, const std::vector<engine::UnitStatus>& units) {
    if (units.empty()) return;
    if (state.selected_unit) {
        // Matched by unit number, so the selection survives a change in the order of the rows.
        const bool present = std::any_of(units.begin(), units.end(),
                                         [&](const engine::UnitStatus& u) { return u.unit == *state.selected_unit; });
        if (present) return;
    }
    auto silent = std::find_if(units.begin(), units.end(), [](const engine::UnitStatus& u) {
        return std::holds_alternative<us::BackingOff>(u.state);
    });
    // `front()` is valid because an empty list returned at the top.
    state.selected_unit = (silent != units.end() ? *silent : units.front()).unit;
}

// The reference points into `state` and must not be held across a refresh, which can resize the
// list or replace the reads.
const std::vector<core::ReadBlock>& bus_reads_of(const BusViewState& state, std::uint8_t unit) {
    for (const auto& [u, reads] : state.reads_per_unit)
        if (u == unit) return reads;
    return kBusNoReads;
}

const UnitTimeouts* bus_timeouts_of(const std::vector<UnitTimeouts>& timeouts, std::uint8_t unit) {
    const auto it =
        std::find_if(timeouts.begin(), timeouts.end(), [&](const UnitTimeouts& t) { return t.unit == unit; });
    // Points into the caller's vector, so it lasts only as long as that vector is left unchanged.
    return it != timeouts.end() ? &*it : nullptr;
}

bool bus_unit_no_reply(const engine::UnitStatus& unit, const engine::LinkState& link) {
    if (!unit.enabled || std::holds_alternative<us::Disabled>(unit.state)) return false;
    // Asks the same `unit_row` that decides the row state elsewhere, so the two views cannot
    // disagree about a silent unit.
    return unit_row(unit, link, false).state == UnitRowState::NoReply;
}

GlyphTone bus_unit_icon(const engine::UnitStatus& unit) {
    // Tested before the other states, so a unit that was switched off does not keep showing its
    // last result.
    if (!unit.enabled || std::holds_alternative<us::Disabled>(unit.state)) return {Glyph::Ban, Tone::Faint};
    if (std::holds_alternative<us::Polled>(unit.state)) return {Glyph::CircleCheck, Tone::Success};
    if (std::holds_alternative<us::BackingOff>(unit.state)) return {Glyph::CircleX, Tone::Danger};
    if (std::holds_alternative<us::Exception>(unit.state)) return {Glyph::TriangleAlert, Tone::Warning};
    return {Glyph::Clock, Tone::Faint};
}

std::uint32_t bus_backoff_step_s(const us::BackingOff& backing_off, const std::vector<UnitTimeouts>& timeouts,
                                 std::uint8_t unit) {
    const UnitTimeouts* entry = bus_timeouts_of(timeouts, unit);
    // A unit can be backing off with no timeout in the last minute; the start is then unknown and
    // `backoff_seconds` has to go by the failure count.
    const std::optional<std::uint64_t> began =
        entry != nullptr ? std::optional<std::uint64_t>(entry->end_us) : std::nullopt;
    return backoff_seconds(backing_off.failures, began, backing_off.next_attempt_us);
}

BusBackoffCell bus_backoff_cell(const engine::UnitStatus& unit, const engine::LinkState& link,
                                const std::vector<UnitTimeouts>& timeouts, std::uint64_t now_us) {
    if (!unit.enabled || std::holds_alternative<us::Disabled>(unit.state))
        return {{Glyph::Ban, Tone::Faint}, "disabled", Tone::Faint};
    if (bus_unit_no_reply(unit, link)) {
        // `std::get` throws for any other state, so this relies on `bus_unit_no_reply` being true
        // only for a unit that is backing off.
        const auto& backing_off = std::get<us::BackingOff>(unit.state);
        return {
            {Glyph::Timer, Tone::Danger},
            fmt::format("{} s \xC2\xB7 next in {} s", bus_backoff_step_s(backing_off, timeouts, unit.unit),
                        next_try_in_seconds(backing_off.next_attempt_us, now_us)),
            Tone::Text};
    }
    // Also reached by a unit that is backing off while the link is down, as no next try is
    // announced then.
    return {{}, std::string(kMissingNumber), Tone::Faint};
}

BusOccupancy bus_occupancy(const engine::UnitStatus& unit, const engine::LinkState& link,
                           const engine::BusStats& stats) {
    BusOccupancy out;
    double sum = 0;
    const engine::UnitBusShare* own = nullptr;
    for (const engine::UnitBusShare& s : stats.units) {
        sum += double(s.busy_ms);
        // The sum takes in every entry, while the unit's own figures come from its first one. With
        // busy times of 300, 500 and 200 ms, the first unit's share is 30%.
        if (s.unit == unit.unit && own == nullptr) own = &s;
    }
    if (own != nullptr) {
        out.percent = double(own->share_percent);
        if (sum > 0) out.share = double(own->busy_ms) / sum * 100.0;
    }
    // Guards the texts and the bar against NaN or infinity coming in with the engine's numbers.
    if (!std::isfinite(out.share)) out.share = 0;
    if (!std::isfinite(out.percent)) out.percent = 0;
    // Silence outranks load: a unit that fills 60% of the bus with timeouts is shown as danger,
    // not warning. A share of exactly 50 keeps the default tone.
    if (bus_unit_no_reply(unit, link))
        out.tone = Tone::Danger;
    else if (out.share > 50)
        out.tone = Tone::Warning;
    out.percent_text = fmt::format("{:.1f}%", out.percent);
    out.share_text = fmt::format(" \xC2\xB7 {:.0f}% of bus", out.share);
    return out;
}

float bus_occupancy_bar_width(double share, float track) {
    // Written as a negation so that NaN gives no bar either, as every comparison with NaN is
    // false.
    if (!(share > 0)) return 0;
    // On a 120 px track, 25% gives 30 px, 0.5% gives 0.6 px and is raised to 2, and anything above
    // 100% stops at the full track.
    const float w = float(std::clamp(share / 100.0, 0.0, 1.0)) * track;
    return std::max(w, 2.0f);
}

namespace {

// Mean or 95th-percentile latency in ms with one decimal, or "—" in the faint colour when it is 0.
BusCellLook bus_latency_cell(std::uint32_t latency_us, std::string& text) {
    if (latency_us == 0) {
        text += kMissingNumber;
        return {.tone = Tone::Faint};
    }
    fmt::format_to(std::back_inserter(text), "{:.1f}", double(latency_us) / 1000.0);
    return {.tone = Tone::Number};
}

}  // namespace

// Only ever appends, so a caller that reuses one buffer has to clear it between cells.
BusCellLook bus_device_cell(const BusCellSource& source, const engine::UnitStatus& unit, BusColumn column,
                            std::string& text) {
    switch (column) {
        case BusColumn::Unit:
            fmt::format_to(std::back_inserter(text), "{}", unit.unit);
            return {.tone = Tone::Number};
        case BusColumn::Device:
            text += unit.name;
            return {.tone = Tone::Text, .glyph = bus_unit_icon(unit)};
        case BusColumn::MapFile:
            text += unit.map_file;
            return {.tone = Tone::Muted};
        case BusColumn::Interval:
            fmt::format_to(std::back_inserter(text), "{} ms", unit.interval);
            return {.tone = Tone::Number};
        case BusColumn::Reads:
            // The count comes from the kept figures; a unit added since the last refresh shows 0.
            fmt::format_to(std::back_inserter(text), "{}", bus_reads_of(source.state, unit.unit).size());
            return {.tone = Tone::Number};
        case BusColumn::Avg:
            return bus_latency_cell(unit.stats.avg_us, text);
        case BusColumn::P95:
            return bus_latency_cell(unit.stats.p95_us, text);
        case BusColumn::Ok:
            text += format_thousands(unit.stats.ok);
            return {.tone = Tone::Number};
        case BusColumn::Fail:
            text += format_thousands(unit.stats.failed);
            return {.tone = unit.stats.failed == 0 ? Tone::Number : Tone::Danger};
        case BusColumn::LastError:
            if (unit.last_error) {
                text += *unit.last_error;
                return {.tone = Tone::Warning, .note = true};
            }
            text += "none";
            return {.tone = Tone::Faint, .note = true};
        case BusColumn::Backoff: {
            BusBackoffCell b =
                bus_backoff_cell(unit, source.conn.link, source.state.timeouts_per_unit, source.now_us);
            text += b.text;
            return {.tone = b.text_tone, .glyph = b.icon};
        }
        case BusColumn::Occupancy:
            break;
    }
    // Reached for the occupancy column, with `text` left as it was.
    return {};
}

std::string bus_tcp_note_body(const engine::TransportProfile& transport) {
    std::string endpoint;
    // `get_if` gives null when the transport is of another kind, so at most one branch fills the
    // endpoint.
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
    // Dividing as a double keeps the fraction, where integers would turn 250 ms into 0; `{}` then
    // prints no trailing zeros, so 1500 reads "1.5".
    return fmt::format("{}", double(ms) / 1000.0);
}

BusSummary bus_summary(const engine::ConnStatus& conn) {
    const std::size_t n = conn.units.size();
    // Only exactly one unit takes the singular; an empty connection reads "0 units".
    return BusSummary{fmt::format("{}", n), n == 1 ? " unit" : " units",
                      fmt::format("polled every {} s \xC2\xB7 timeout {} ms", bus_seconds_text(conn.profile.interval_ms),
                                  conn.profile.timeout_ms)};
}

}  // namespace korvel::app
