/*
 * Routes one frame of the tab to the unit scan or the address-range probe and merges what they
 * return into one step. `scan_view_frame` fills `units` or `probe` by the current mode, and
 * `scan_view_step` then branches on which of them is filled, not on the mode. The step must
 * therefore get the frame the input was made on, while the pointers in it are still valid.
 */
#include "model/views/scan/scan_view.hpp"

#include <utility>

namespace korvel::app {

ScanViewFrame scan_view_frame(ScanViewState& s, const ScanViewFacts& facts) {
    ScanViewFrame f;
    f.conn = &facts.conn;
    f.summary = transport_summary_text(facts.conn.profile.transport, s.port_description);
    if (s.mode == ScanMode::AddressRanges)
        f.probe = range_probe_frame(s, facts.conn, facts.status, facts.store, facts.notation);
    else
        f.units = unit_scan_frame(s, facts.conn, facts.status, facts.store.map_files);
    return f;
}

ScanViewStep scan_view_step(ScanViewState& s, const ScanViewFrame& f, const ScanViewPorts& ports,
                            const ScanViewInput& in) {
    ScanViewStep step;
    ViewOutcome& out = step.outcome;
    // The new mode shows in the next frame; the rest of this step still serves the mode that was
    // drawn.
    if (in.mode_picked && *in.mode_picked != s.mode) {
        s.mode = *in.mode_picked;
        step.redraw = true;
    }

    if (f.units) {
        // Copied before the call, so that a refusal that appears, changes or clears asks for a
        // redraw.
        const std::optional<std::string> refusal = s.error_text;
        const bool exceptions_count = s.exceptions_count;
        append_outcome(out, apply_unit_scan(s, in.units, f.units->running));
        if (s.error_text != refusal || s.exceptions_count != exceptions_count) step.redraw = true;
    }

    if (f.probe) {
        const RangeProbeFrame& p = *f.probe;
        // Add to map acts on the row drawn, of the device drawn.
        if (in.probe.add_row && p.device != nullptr && p.rows != nullptr &&
            *in.probe.add_row < p.rows->size()) {
            append_outcome(
                out, probe_add_to_map(ports.store, *p.device, (*p.rows)[*in.probe.add_row], p.notation));
            step.redraw = true;
        }
        if (in.probe.device_picked && *in.probe.device_picked != s.device_index) {
            s.device_index = *in.probe.device_picked;
            step.redraw = true;
        }
        if (in.probe.probe_clicked) {
            if (const engine::UnitStatus* device = probe_device(s, *f.conn))
                append_outcome(out, probe_start(s, f.conn->profile.id, device->unit));
        }
    }

    if (ensure_port_description(s.port_description, f.conn->profile.transport, ports.describe))
        step.redraw = true;
    return step;
}

}  // namespace korvel::app
