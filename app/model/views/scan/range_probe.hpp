#pragma once
// The address-range probe of a Scan tab without a frame: the devices it offers and the step it reads in,
// which of the engine's scans it shows, the results table with the addresses the map lacks, the coverage
// lanes, what one frame draws and what its buttons do (Probe, Add to map). Pure, except that Add to map
// writes the map file.
#include <array>
#include <memory>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/scan.hpp"
#include "korvel/engine/shared.hpp"
#include "model/saved/state.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// Every table is read from address 0 up to this count.
inline constexpr std::uint16_t kProbeAddressCount = 200;
inline constexpr std::uint16_t kProbeLargestStep = 125;

// The step as typed: trimmed, an optional "+", decimal digits, 1 to 125; else none.
std::optional<std::uint16_t> parse_probe_step(std::string_view text);
// "Probes 0–199 of each kind in blocks of {}", with the step or "?".
std::string probe_description(std::string_view step_text);

// Whether the header fits on one row, from the measured width of its fixed items (selector, step and
// Probe with the gaps between them), and how wide the description may be there: 0 hides it (on two
// rows, or with less than 40 px left for it).
struct ProbeHeaderFit {
    bool one_row = false;
    float description = 0;
    bool operator==(const ProbeHeaderFit&) const = default;
};
ProbeHeaderFit fit_probe_header(float available, float fixed, float gap, float description_width);

// "{unit} · {name}" of every device of the connection.
std::vector<std::string> probe_device_labels(const engine::ConnStatus& conn);
// The chosen device, `device_index` set back to 0 when out of range; none without devices.
const engine::UnitStatus* probe_device(ScanViewState& state, const engine::ConnStatus& conn);

// The engine's scan when it is an address-range probe of this connection's `unit`.
const engine::ScanState* shown_probe(const std::optional<engine::ScanState>& scan,
                                     std::string_view connection_id, std::uint8_t unit);

// The map the answers are compared with: the loaded map of the device's file in the store's cache, else
// the one the engine holds for the unit; none when neither is there.
std::shared_ptr<const core::Map> probe_map(const Store& store, const engine::UnitStatus& device);

// The addresses the registers of a map cover, per kind: coils and discrete inputs their own address,
// input and holding registers the words of their type (at least one).
class ProbeCoverage {
  public:
    explicit ProbeCoverage(const core::Map* map);
    bool covered(core::RegisterKind kind, std::uint16_t address) const;
    // The addresses of first..last that no register covers.
    std::uint64_t missing(core::RegisterKind kind, std::uint16_t first, std::uint16_t last) const;

  private:
    std::array<std::bitset<65536>, 4> bits_;
};

// The kinds in the order the table and the chart list them.
inline constexpr std::array<core::RegisterKind, 4> kProbeKinds{
    core::RegisterKind::Holding, core::RegisterKind::Input, core::RegisterKind::Coil,
    core::RegisterKind::Discrete};

// One row of the results table.
struct ProbeTableRow {
    bool answered = false;  // else the one row of a kind that gave no normal answer
    std::uint16_t first = 0, last = 0;
    bool is_exception = false;  // a row that gave no normal answer: its kind's first run was an exception
    std::uint8_t exception_code = 0;
    core::RegisterKind kind = core::RegisterKind::Holding;
    std::uint64_t missing = 0;
    bool operator==(const ProbeTableRow&) const = default;
};

// Per kind, each normally answered run in the engine's order, or one row that says nothing answered.
std::vector<ProbeTableRow> probe_table_rows(const std::vector<engine::RangeProbeRow>& runs,
                                            const ProbeCoverage& coverage);

// One lane of the coverage chart: the kind's name and read function, its answered rows, or the
// exception its first run gave.
struct ProbeLane {
    core::RegisterKind kind = core::RegisterKind::Holding;
    std::string_view title;  // "Holding registers"
    std::string function;    // "FC03"
    std::vector<ProbeTableRow> bars;
    std::optional<std::uint8_t> exception;  // shown only when no bar
    std::string exception_text;             // "exception 02 Illegal data address"
};
std::array<ProbeLane, 4> probe_lanes(const std::vector<ProbeTableRow>& rows);

// The table rows of a probe as last built, and what they were built from.
struct ProbeRowsCache {
    std::uint64_t revision = 0;  // of the published status
    std::uint8_t unit = 0;
    std::shared_ptr<const core::Map> map;  // by identity: a saved or reloaded map is a new object
    bool built = false;
    std::vector<ProbeTableRow> rows;
};
// The rows of `probe` of `unit` against `map`, rebuilt only when the status revision, the unit or the
// map changed since the tab's last build.
const std::vector<ProbeTableRow>& cached_probe_rows(ScanViewState& state, std::uint64_t revision,
                                                    const engine::ScanState& probe, std::uint8_t unit,
                                                    std::shared_ptr<const core::Map> map);

// The x and width of a run's bar in a bar area starting at `x` and `width` wide: first ÷ 200 to
// (last + 1) ÷ 200, at least 2 px, clipped to the area.
struct ProbeBarSpan {
    float x = 0, width = 0;
    bool operator==(const ProbeBarSpan&) const = default;
};
ProbeBarSpan probe_bar_span(std::uint16_t first, std::uint16_t last, float x, float width);

// The axis under the lanes: 0, 50, 100, 150 and 199 as holding registers in the notation.
std::array<std::string, 5> probe_axis_labels(core::AddressNotation notation);

// "protocol addresses", "1-based" or "4xxxx notation".
std::string_view probe_notation_name(core::AddressNotation notation);

// ---- The cells ----

enum class ProbeColumn : std::uint8_t { Kind, Range, Count, Function, Map, Action };
inline constexpr std::size_t kProbeColumns = 6;

// The range text of a run in the notation.
std::string probe_range_text(const ProbeTableRow& row, core::AddressNotation notation);
// How a cell is drawn: its text in one tone, after an optional glyph.
struct ProbeCellLook {
    Tone tone = Tone::Text;
    Glyph glyph = Glyph::None;
    Tone glyph_tone = Tone::Text;
    bool proportional = false;  // else monospace
    bool small = false;         // the 12 pt text of the map column
    bool operator==(const ProbeCellLook&) const = default;
};
// Appends a cell's text to `text` and returns its look; the action column gets no text (its button is
// `probe_row_wants_add`).
ProbeCellLook probe_cell(const ProbeTableRow& row, ProbeColumn column, core::AddressNotation notation,
                         std::string& text);
// The row is tinted and offers "Add to map".
bool probe_row_wants_add(const ProbeTableRow& row);

// ---- The empty states ----

struct ProbeEmptyText {
    Glyph glyph = Glyph::None;
    std::string title, body;
    bool operator==(const ProbeEmptyText&) const = default;
};
ProbeEmptyText probe_no_devices_text();
ProbeEmptyText probe_not_answering_text(std::uint8_t unit, std::uint32_t timeout_ms);
ProbeEmptyText probe_not_yet_text();
// The device backs off after giving no reply.
bool probe_device_not_answering(const engine::UnitStatus& device);

// ---- One frame ----

// What the view draws in one frame; pointers point into the published status, read-locked for it, or
// into the tab's state.
struct RangeProbeFrame {
    const engine::UnitStatus* device = nullptr;  // the chosen device; none: "No devices", and no header
    std::vector<std::string> device_labels;      // the selector's
    bool step_ok = false;                        // Probe is enabled
    std::string description;                     // "Probes 0–199 … in blocks of {}"
    std::optional<ProbeEmptyText> empty;         // in the place of the results
    // A shown probe's results.
    std::string title;  // "Unit {} · ", before the device's map file
    std::string_view notation_name;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    const std::vector<ProbeTableRow>* rows = nullptr;
    std::array<ProbeLane, 4> lanes;
    std::array<std::string, 5> axis;
};
// Brings the chosen device in range and the table rows in step with the engine's probe and the map.
RangeProbeFrame range_probe_frame(ScanViewState& state, const engine::ConnStatus& conn,
                                  const engine::SharedState& status, const Store& store,
                                  core::AddressNotation notation);

// What the view reported in one frame.
struct RangeProbeInput {
    std::optional<std::size_t> device_picked;  // the selector's new index
    bool probe_clicked = false;
    std::optional<std::size_t> add_row;  // Add to map on that row of the table
};

// ---- The buttons ----

// Probe: the address-range scan of the device in blocks of the step; nothing when the step is invalid.
ViewOutcome probe_start(const ScanViewState& state, std::string_view connection_id, std::uint8_t unit);

// A map file name Add to map may write: a plain name in the maps folder ending ".korvelmap.json".
bool probe_map_file_name_ok(std::string_view name);

// Add to map for `row`: the registers the map lacks in the run appended to the map the file holds now
// (read again first), the map sorted, saved under the device's file name; on success the engine
// reloads it. The outcome's toast says what happened.
ViewOutcome probe_add_to_map(Store& store, const engine::UnitStatus& device, const ProbeTableRow& row,
                             core::AddressNotation notation);

}  // namespace korvel::app
