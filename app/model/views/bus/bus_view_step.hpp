#pragma once
// The Bus tab's decisions, apart from its drawing. Before drawing, `bus_view_frame` brings the tab's
// figures and selection in step with the engine's status and builds what the frame shows: the bus panel
// of a shared line (or the Modbus TCP note and summary line), the selected row and the inspector's
// texts. The draw file fills one input record with what the user did and calls `bus_view_step` once: it
// selects and opens units, queues the notices' commands, copies the latency command, switches the
// timeline's window and describes the serial port the first time. Nothing here needs a frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/views/bus/bus_inspector.hpp"
#include "model/views/bus/bus_panel.hpp"
#include "model/views/bus/bus_view.hpp"
#include "model/views/transport_line.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// What a frame of the tab reads beside its state.
struct BusViewFacts {
    const engine::ConnStatus& conn;
    std::uint64_t revision = 0;  // the status revision; the connection's own is taken from it
    std::uint64_t now_us = 0;    // the status's time of last change
    core::AddressNotation notation = core::AddressNotation::Protocol;
};

// What the frame draws. Pointers point into the published status, read-locked for the frame, or into
// the tab's state.
struct BusViewFrame {
    const engine::ConnStatus* conn = nullptr;
    std::uint64_t now_us = 0;
    std::optional<BusPanelFrame> panel;  // a shared line's panel
    std::string tcp_note;                // without a shared line: the note's body and the summary line
    BusSummary summary;
    std::optional<std::size_t> selected_row;       // the selected unit's row of the device table
    std::string inspector_title;                   // "Unit {}"
    const BusInspectorTexts* inspector = nullptr;  // the selected unit's texts
    std::string_view inspector_note;               // the inspector's footer: how units share the link
};

// Rebuilds the figures when the engine changed, keeps the selection on a unit of the connection and
// builds what the frame shows.
BusViewFrame bus_view_frame(BusViewState& s, const BusViewFacts& facts);

// What the user did in one frame, as the draw file saw it.
struct BusViewInput {
    std::optional<std::size_t> clicked;         // a row of the device table clicked or activated
    std::optional<std::size_t> double_clicked;  // a row double-clicked
    bool open = false;                          // the inspector's Open
    BusPanelInput panel;
};

// Where the step reaches beyond the tab's state.
struct BusViewPorts {
    PortDescriber describe = {};  // empty: `describe_serial_port`, which reads the file system
};

// What one frame's input comes to, besides the changes to the tab's state.
struct BusViewStep {
    ViewOutcome outcome;
    std::optional<std::string> clipboard;  // the text to put on the clipboard
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
};

// The end of a frame: a click selects the row's unit; a double-click, or Open in the inspector, leaves
// the open-unit request for the pane host; the notices' buttons queue SetUnitEnabled or RetryUnitNow, "Copy" puts the latency
// command on the clipboard with its toast; the mode switch sets the timeline's window; a Serial RTU
// port is described once per tab.
BusViewStep bus_view_step(BusViewState& s, const BusViewFrame& f, const BusViewPorts& ports,
                          const BusViewInput& in);

}  // namespace korvel::app
