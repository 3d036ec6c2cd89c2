#pragma once
// The unit-ID scan without a frame: the three texts read and checked, the estimate, the time-out
// advice behind a slow adapter, the progress line, the table rows with their map guess and cell texts,
// what one frame draws, and what Start, Stop, the switch, Open and Add as device do.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/saved/state.hpp"
#include "model/texts/grid_text.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

inline constexpr std::uint8_t kScanFirstUnit = 1;
inline constexpr std::uint8_t kScanLastUnit = 247;
inline constexpr std::uint32_t kScanLeastTimeoutMs = 10;
inline constexpr std::uint32_t kScanMostTimeoutMs = 5000;

// The probes a unit scan may send to each unit, as the selector names them, and the table each reads;
// a choice out of range reads holding register 0.
inline constexpr std::array<std::string_view, 3> kUnitScanProbeLabels{
    "FC03 holding 0 \xC3\x97 1", "FC04 input 0 \xC3\x97 1", "FC01 coil 0 \xC3\x97 1"};
core::RegisterKind unit_scan_probe_kind(std::uint8_t choice);

// The texts read as numbers, all valid.
struct UnitScanRange {
    std::uint8_t first = 0;
    std::uint8_t last = 0;
    std::uint32_t timeout_ms = 0;
    bool operator==(const UnitScanRange&) const = default;
};
// The range, or the first failure's text.
using UnitScanReading = std::variant<UnitScanRange, std::string>;
UnitScanReading read_unit_scan_texts(std::string_view from, std::string_view to, std::string_view timeout);

// "{n} × {c} ms ≈ {s}.{d} s" with c the longest one probe keeps the link, rounded to the millisecond, and
// the seconds of n × c rounded half up to a tenth; "—" when a text fails. On a serial line (`line` set,
// `gap_us` its inter-frame gap) a probe costs its request's frame time, the time-out and the line's quiet
// after no reply; on a socket the time-out.
std::string unit_scan_estimate(const UnitScanReading& reading, const std::optional<core::LineSettings>& line = {},
                               std::uint32_t gap_us = 0);

// The scan the view shows: the engine's when it is this connection's unit scan, else none.
const engine::ScanState* shown_unit_scan(const std::optional<engine::ScanState>& scan,
                                         std::string_view connection);
// Whether a scan of any mode runs on this connection (the button then reads Stop).
bool scan_running_here(const std::optional<engine::ScanState>& scan, std::string_view connection);

// The advice on the time-out typed in `timeout_text` when the adapter's latency timer is 3 ms or more;
// none otherwise or when no unit has a reply time of 1 ms or more.
std::optional<std::string> unit_scan_timeout_advice(const std::optional<PortDescription>& port,
                                                    const engine::ConnStatus& conn,
                                                    std::string_view timeout_text);

// "Not run yet", "Probing unit {} of {}–{}", "Stopped after {} of {}" or "Finished {} ago", the age
// counted from the scan's end.
std::string unit_scan_progress_text(const engine::ScanState* scan, std::uint64_t changed_at_us);
// "the gateway reported no device at {} unit(s)" when a gateway answered 0A or 0B for units of the scan;
// empty otherwise.
std::string unit_scan_gateway_text(const engine::ScanState* scan);
// "{} s ago", "{} min ago" or "{} h ago" of an age in microseconds.
std::string unit_scan_age_text(std::uint64_t age_us);
// The faint remark after the count: per-transaction on TCP-like links, else the worst case.
std::string unit_scan_remark(const engine::TransportProfile& transport, std::string_view estimate);
// The filled part of the progress bar, 0 to 1.
float unit_scan_progress_fraction(const engine::ScanState* scan);

// The loaded map that a unit's answer looks like, with the note that says why; none when no map fits.
struct UnitMapGuess {
    std::string file;
    std::string note;
    bool operator==(const UnitMapGuess&) const = default;
};
std::optional<UnitMapGuess> guess_unit_map(const engine::UnitScanRow& row, const MapFiles& maps);

// The table rows of the engine's rows, each with the configured device's map or a guess.
std::vector<UnitScanTableRow> build_unit_scan_rows(const std::vector<engine::UnitScanRow>& rows,
                                                   const engine::ConnStatus& conn, const MapFiles& maps);
// Rebuilds the tab's cached rows when the (revision, row count) key moved; none shown clears them.
void refresh_unit_scan_rows(ScanViewState& state, const engine::ScanState* shown,
                            const engine::ConnStatus& conn, const MapFiles& maps, std::uint64_t revision);

// ---- The cells ----

enum class UnitScanColumn : std::uint8_t { Unit, Reply, Latency, Holding0, MapGuess, Action };
inline constexpr std::size_t kUnitScanColumns = 6;

// How a cell is drawn: its text in one tone, after a glyph when it has one (the text then in the note
// font); else monospace or the note font, and the guess's remark after the text.
struct UnitScanCellLook {
    Tone tone = Tone::Number;
    GlyphTone glyph;
    bool note = false;
    std::string_view remark;  // faint, 6 px after the text
    bool open = false;        // the action cell's button is Open (a configured unit), else Add as device
    bool operator==(const UnitScanCellLook&) const = default;
};
// Appends a cell's text to `text` and returns its look; the action cell's text is its button's label.
UnitScanCellLook unit_scan_cell(const UnitScanTableRow& row, UnitScanColumn column, std::string& text);

// ---- One frame ----

// What the view draws in one frame; pointers point into the published status, read-locked for it.
struct UnitScanFrame {
    bool running = false;           // a scan of any mode runs here: Stop, and the texts rest
    std::string_view button_label;  // "Start" or "Stop"
    std::string estimate;           // the estimate cell
    std::optional<std::string> advice;
    const engine::ScanState* shown = nullptr;
    std::string progress;  // the progress line
    std::string present;   // the count of units present, with a scan shown
    std::string gateway;   // the units a gateway reported as absent, when there are any
    std::string remark;
    float fraction = 0;            // the progress bar's filled part
    std::string_view empty_title;  // over a table without rows: "No scan yet" or "No unit answered"
};
// Reads the texts and brings the tab's table rows in step with the engine's scan.
UnitScanFrame unit_scan_frame(ScanViewState& state, const engine::ConnStatus& conn,
                              const engine::SharedState& status, const MapFiles& maps);

// What the view reported in one frame.
struct UnitScanInput {
    bool start_stop = false;              // the header's Start or Stop
    std::optional<bool> exceptions_count;  // the switch "Exception counts as present" flipped to this
    std::optional<std::uint8_t> probe;     // the probe picked in the selector
    std::optional<std::size_t> open_row;  // Open on a configured unit's row
    std::optional<std::size_t> add_row;   // Add as device on another unit's row
};
// Start (queues StartScan with the chosen probe, or stores the refusal), Stop (queues CancelScan), the
// probe and the switch, Open and Add as device (left in the state for the pane host).
ViewOutcome apply_unit_scan(ScanViewState& state, const UnitScanInput& input, bool running);

}  // namespace korvel::app
