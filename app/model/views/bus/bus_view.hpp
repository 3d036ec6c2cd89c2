#pragma once
// The Bus tab without a frame: the figures it keeps per engine change (planned reads, the timeouts of
// the last minute, the adapter latency), the selection, the texts and colours of the device table's
// cells, and the Modbus TCP note and summary line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/engine/shared.hpp"
#include "model/texts/grid_text.hpp"
#include "model/views/transport_line.hpp"
#include "model/workbench/workspace.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The timeouts of the minute before `now_us`, per unit in the order first met walking back from the
// newest frame, each with the end of that unit's newest timeout.
std::vector<UnitTimeouts> bus_timeouts_last_minute(const engine::FrameRing& ring, std::uint64_t now_us);
// The same, reading only the frames pushed since `scan` was taken when the ring is still the one it read
// (its frames numbered one after another); else the whole ring again.
std::vector<UnitTimeouts> bus_timeouts_last_minute(const engine::FrameRing& ring, std::uint64_t now_us,
                                                   BusTimeoutScan& scan);

// ⌈bytes × bits × 1,000,000 / baud⌉: the time `bytes` characters of `bits` take on the line, baud 0
// taken as 1.
std::uint64_t bus_line_time_us(std::size_t bytes, std::uint32_t bits, std::uint32_t baud);

// The mean time the adapter and the peer add to the line time of the answered exchanges of the 10 s
// before `now_us`; none when no exchange of that window was answered.
std::optional<double> bus_adapter_latency_us(const engine::FrameRing& ring, const core::LineSettings& line,
                                             std::uint64_t now_us);

// Rebuilds the three figures when `revision` (the connection's) is 0 or differs from the one they were
// built for, or `now_us` is in another second.
void refresh_bus_figures(BusViewState& state, const engine::ConnStatus& conn, std::uint64_t revision,
                         std::uint64_t now_us);

// Keeps the selected unit while it has a row; else selects the first unit that does not answer, else
// the first unit. Without rows the selection stays as it is.
void follow_bus_selection(BusViewState& state, const std::vector<engine::UnitStatus>& units);

// The unit's planned reads in the figures; empty when it has none.
const std::vector<core::ReadBlock>& bus_reads_of(const BusViewState& state, std::uint8_t unit);
// The unit's timeouts of the last minute; none when it had none.
const UnitTimeouts* bus_timeouts_of(const std::vector<UnitTimeouts>& timeouts, std::uint8_t unit);

// ---- The device table ----

// A unit that does not answer over a live link, as the explorer shows it: backing off, enabled and not
// disabled. Over a link that is down its last state no longer holds.
bool bus_unit_no_reply(const engine::UnitStatus& unit, const engine::LinkState& link);

// The status icon before the device's name, by the unit's state: not polled yet, answering, no reply,
// exception reply, disabled; a unit that is not enabled shows as disabled.
GlyphTone bus_unit_icon(const engine::UnitStatus& unit);

// The back-off step in seconds of a unit that is backing off: from the gap between its newest timeout
// of the last minute and its next try when that timeout ended before it, else from its count of
// failures in a row.
std::uint32_t bus_backoff_step_s(const engine::unit_state::BackingOff& backing_off,
                                 const std::vector<UnitTimeouts>& timeouts, std::uint8_t unit);

struct BusBackoffCell {
    GlyphTone icon;  // none for the dash
    std::string text;
    Tone text_tone = Tone::Faint;
    bool operator==(const BusBackoffCell&) const = default;
};
// "disabled", "{step} s · next in {s} s" for a unit that does not answer, else "—".
BusBackoffCell bus_backoff_cell(const engine::UnitStatus& unit, const engine::LinkState& link,
                                const std::vector<UnitTimeouts>& timeouts, std::uint64_t now_us);

struct BusOccupancy {
    double share = 0;     // the unit's part of the summed busy time of all units, in percent
    double percent = 0;   // the same as the engine computed it
    Tone tone = Tone::Success;
    std::string percent_text;  // "{:.1}%"
    std::string share_text;    // " · {:.0}% of bus"
    bool operator==(const BusOccupancy&) const = default;
};
// Danger for a unit that does not answer, else warning above half the bus, else success.
BusOccupancy bus_occupancy(const engine::UnitStatus& unit, const engine::LinkState& link,
                           const engine::BusStats& stats);
// The width of the occupancy bar over a track `track` px wide: at least 2 px for any share above 0.
float bus_occupancy_bar_width(double share, float track);

// The columns in their order; the occupancy column comes last, so that a connection without a shared
// line drops it by count.
enum class BusColumn : std::uint8_t {
    Unit,
    Device,
    MapFile,
    Interval,
    Reads,
    Avg,
    P95,
    Ok,
    Fail,
    LastError,
    Backoff,
    Occupancy
};
inline constexpr std::size_t kBusColumns = 12;

// What the cells read besides their unit's row.
struct BusCellSource {
    const engine::ConnStatus& conn;
    const BusViewState& state;  // the planned reads and the timeouts of the last minute
    std::uint64_t now_us = 0;
};
// How a cell is drawn: its text in one tone, after a glyph when it has one (the text then in the note
// font); else monospace, or the note font for the last error.
struct BusCellLook {
    Tone tone = Tone::Number;
    GlyphTone glyph;
    bool note = false;
    bool operator==(const BusCellLook&) const = default;
};
// Appends a cell's text to `text` and returns its look. The occupancy column gets no text: it is drawn
// from `bus_occupancy`.
BusCellLook bus_device_cell(const BusCellSource& source, const engine::UnitStatus& unit, BusColumn column,
                            std::string& text);

// ---- Without a shared line ----

// "Each unit is its own socket transaction to {endpoint}, …".
std::string bus_tcp_note_body(const engine::TransportProfile& transport);

struct BusSummary {
    std::string count;  // the number of units
    std::string word;   // " unit" or " units"
    std::string rest;   // "polled every {} s · timeout {} ms"
    bool operator==(const BusSummary&) const = default;
};
BusSummary bus_summary(const engine::ConnStatus& conn);
// Milliseconds as seconds in the shortest form: 1000 → "1", 250 → "0.25".
std::string bus_seconds_text(std::uint32_t ms);

}  // namespace korvel::app
