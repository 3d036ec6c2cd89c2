#pragma once
// The Scan tab's decisions, apart from its drawing. Before drawing, `scan_view_frame` builds what the
// frame shows: the header's summary of the line and the open mode's body, the unit-ID scan or the
// address-range probe, with their caches brought in step with the engine's scan. The draw file fills one
// input record with what the user did and calls `scan_view_step` once: it switches the mode, starts and
// stops scans, leaves Open and Add as device for the pane host, picks the probe's device, writes Add to
// map into the map file and describes the serial port the first time. Nothing here needs a frame.
#include <optional>
#include <string>

#include "korvel/core/address.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/saved/state.hpp"
#include "model/views/scan/range_probe.hpp"
#include "model/views/scan/unit_scan.hpp"
#include "model/views/transport_line.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// What a frame of the tab reads beside its state.
struct ScanViewFacts {
    const engine::ConnStatus& conn;
    const engine::SharedState& status;  // the engine's scan, its revision and time of last change
    const Store& store;                 // the loaded maps: the guesses and the probe's comparison
    core::AddressNotation notation = core::AddressNotation::Protocol;
};

// What the frame draws; pointers point into the published status, read-locked for the frame.
struct ScanViewFrame {
    const engine::ConnStatus* conn = nullptr;
    std::string summary;                   // the header's "ttyUSB0 · 19200 8E1"
    std::optional<UnitScanFrame> units;    // in the Unit IDs mode
    std::optional<RangeProbeFrame> probe;  // in the Address ranges mode
};
ScanViewFrame scan_view_frame(ScanViewState& s, const ScanViewFacts& facts);

// What the user did in one frame, as the draw file saw it.
struct ScanViewInput {
    std::optional<ScanMode> mode_picked;  // a mode chip
    UnitScanInput units;
    RangeProbeInput probe;
};

// Where the step reaches beyond the tab's state.
struct ScanViewPorts {
    Store& store;                 // Add to map writes the map file and its cache entry
    PortDescriber describe = {};  // empty: `describe_serial_port`, which reads the file system
};

// What one frame's input comes to, besides the changes to the tab's state.
struct ScanViewStep {
    ViewOutcome outcome;
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
};

// The end of a frame: the mode chip; in the Unit IDs mode Start or Stop, the switch, Open and Add as
// device; in the Address ranges mode Add to map on the drawn device's row, then the device picked, then
// Probe of the device it shows now; a Serial RTU port is described once per tab.
ScanViewStep scan_view_step(ScanViewState& s, const ScanViewFrame& f, const ScanViewPorts& ports,
                            const ScanViewInput& in);

}  // namespace korvel::app
