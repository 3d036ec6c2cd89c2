#pragma once
// The Bus tab without a frame: the figures it keeps per engine change (planned reads, the timeouts of
// the last minute, the adapter latency), the selection, the texts and colours of the device table's
// cells, the Modbus TCP note and summary line, and what a click or double-click on a row does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/engine/shared.hpp"
#include "model/views/transport_line.hpp"
#include "model/workbench/workspace.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

bool bus_has_shared_line(const engine::TransportProfile& transport);

// The timeouts of the minute before `now_us`, per unit in the order first met walking back from the
// newest frame, each with the end of that unit's newest timeout.
std::vector<UnitTimeouts> bus_timeouts_last_minute(const engine::FrameRing& ring, std::uint64_t now_us);
// The same, reading only the frames pushed since `scan` was taken when the ring is still the one it read
// (its frames numbered one after another); else the whole ring again.
std::vector<UnitTimeouts> bus_timeouts_last_minute(const engine::FrameRing& ring, std::uint64_t now_us,
                                                   BusTimeoutScan& scan);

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

// ---- The device table ----

// The state a unit is in, 0 waiting to 4 disabled, as the engine tags it.
std::size_t bus_unit_state(const engine::UnitStatus& unit);

struct BusIcon {
    Glyph glyph = Glyph::None;
    Tone tone = Tone::Faint;
    bool operator==(const BusIcon&) const = default;
};
// The status icon before the device's name.
BusIcon bus_unit_icon(const engine::UnitStatus& unit);

// "{:.1}" of a latency in ms; none for 0, which the table shows as "—".
std::optional<std::string> bus_latency_text(std::uint32_t latency_us);

// The back-off step in seconds of a unit that is backing off: from the gap between its newest timeout
// of the last minute and its next try when that timeout ended before it, else from its count of
// failures in a row.
std::uint32_t bus_backoff_step_s(const engine::unit_state::BackingOff& backing_off,
                                 const std::vector<UnitTimeouts>& timeouts, std::uint8_t unit);

struct BusBackoffCell {
    BusIcon icon;  // none for the dash
    std::string text;
    Tone text_tone = Tone::Faint;
    bool operator==(const BusBackoffCell&) const = default;
};
// "disabled", "{step} s · next in {s} s" for a unit that does not answer (the row state the explorer
// shows), else "—".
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
BusOccupancy bus_occupancy(const engine::UnitStatus& unit, const engine::LinkState& link,
                           const engine::BusStats& stats);
// The width of the occupancy bar over a track `track` px wide: at least 2 px for any share above 0.
float bus_occupancy_bar_width(double share, float track);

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

// ---- Input ----

struct BusViewInput {
    std::optional<std::size_t> clicked;         // a row clicked or activated
    std::optional<std::size_t> double_clicked;  // a row double-clicked
};
// A click selects the row's unit; a double-click leaves the open-unit request for the pane host.
void apply_bus_view(BusViewState& state, const std::vector<engine::UnitStatus>& units, const BusViewInput& input);

}  // namespace korvel::app
