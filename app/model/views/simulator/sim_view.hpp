#pragma once
// The simulator tab's decisions, apart from its drawing. Before drawing, `sim_view_frame` takes over the
// published fault settings and builds what the frame shows: the header's texts (the chip, the status
// line, Start or Stop, the sub-tabs, with how much of it fits), the notice about a missing RTU side and
// the open sub-tab's rows. The draw file fills one input record with what the user did and calls
// `sim_view_step` once, which turns it into engine commands. Nothing here needs a frame.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/shared.hpp"
#include "korvel/engine/sim.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/views/simulator/sim_columns.hpp"
#include "model/views/simulator/sim_faults.hpp"
#include "model/workbench/workspace.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The simulator row of a connection, by its id byte for byte; none before its simulator first ran.
const engine::SimStatus* find_sim_status(std::span<const engine::SimStatus> rows, std::string_view id);

// What the header takes from the connection's simulator transport: the map's file, the TCP address as
// configured and the line. Without a simulator transport: the map's title, no address and 19200 8E1.
struct SimEndpointInfo {
    std::string map_label;
    std::string bind;
    core::LineSettings line;
    bool operator==(const SimEndpointInfo&) const = default;
};
SimEndpointInfo sim_endpoint_info(const engine::SimStatus& row, const engine::ConnStatus* conn);

// A piece of a one-line text, in its own font family and tone.
struct SimTextSection {
    std::string text;
    bool mono = false;
    Tone tone = Tone::Text;
    bool operator==(const SimTextSection&) const = default;
};
// "unit {} · {map} · RTU {pty or off} {baud} {framing} · TCP {address}".
std::vector<SimTextSection> sim_status_line(const engine::SimStatus& row, const SimEndpointInfo& info);
// "Unit {} · {map}" over the registers.
std::vector<SimTextSection> sim_registers_heading(const engine::SimStatus& row, const SimEndpointInfo& info);

// How much of the header fits: the chip's text, the sub-tabs' labels and the button's label, or the
// chip's text alone, or neither.
enum class SimHeaderFit : std::uint8_t { Full, Compact, Narrowest };
struct SimHeaderWidths {
    float chip = 0;            // the chip with its text
    float tabs_labelled = 0;   // the sub-tab control with labels
    float tabs_glyphs = 0;     // the same with glyphs only
    float button_labelled = 0; // Start or Stop with its label
};
// `available` is the header's width less its 18 px of insets.
SimHeaderFit sim_header_fit(float available, const SimHeaderWidths& widths);
// The room left for the status line beside the chip; it is drawn only from 120 px on.
inline constexpr float kSimStatusLineMin = 120;

// Running without a pseudo-terminal: TCP serves alone.
bool sim_rtu_notice(const engine::SimStatus& row);

// What the frame draws. Pointers point into the published status, read-locked for the frame.
struct SimViewFrame {
    const engine::SimStatus* row = nullptr;   // none: "Simulator not available", and nothing else
    const engine::ConnStatus* conn = nullptr;  // the connection's status, when the engine has one
    SimEndpointInfo info;
    bool running = false;
    std::string_view state_text;    // the chip's "Running" or "Stopped"
    std::string_view button_label;  // "Stop" while running, else "Start"
    int faults_on = 0;              // the Faults sub-tab's badge
    bool rtu_notice = false;
    std::vector<SimTextSection> status_line;  // beside the chip
    std::vector<SimTextSection> heading;      // over the registers
    SimGridRows rows;                         // the register grid's
};

// Takes the published fault settings over (see sync_fault_state) and, with the Requests sub-tab open,
// the served requests since the revision they were listed at; then builds what the frame shows.
SimViewFrame sim_view_frame(SimViewState& s, const engine::SharedState& status, core::AddressNotation notation);

// What the user did in one frame, as the draw file saw it.
struct SimViewInput {
    bool start_stop_clicked = false;
    std::optional<SimTab> tab_picked;
    std::optional<std::size_t> row_clicked;  // the register grid
    std::optional<CellOutcome> cell;         // the register grid's committed value or params, or picked generator
    SimFaultsInput faults;                   // the Faults panel's switches and fields
};

// What one frame's input comes to, besides the changes to the tab's state.
struct SimViewStep {
    ViewOutcome outcome;
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
};

// The end of a frame: Start while the simulator is stopped, Stop while it runs; the sub-tab and the
// row picked; a committed cell as its commands, or a refusal that reopens the editor; the Faults panel's
// changes as one SimSetFaults with the whole record. Nothing without the simulator's row.
SimViewStep sim_view_step(SimViewState& s, const SimViewFrame& frame, const SimViewInput& in);

}  // namespace korvel::app
