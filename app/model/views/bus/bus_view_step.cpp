/*
 * Runs one frame of the Bus tab in two halves that share `BusViewState`. The first half refreshes
 * the figures and the selection and gathers what to draw; the second applies the input collected
 * while that frame was on screen. The second half takes its rows and the latency command from the
 * frame the first one built, so both must work on the same published status. State changed in the
 * second half reaches the screen with the next frame, hence the redraw flag.
 */
#include "model/views/bus/bus_view_step.hpp"

#include <memory>
#include <utility>

#include "model/workbench/rows.hpp"

namespace korvel::app {

BusViewFrame bus_view_frame(BusViewState& s, const BusViewFacts& facts) {
    const engine::ConnStatus& conn = facts.conn;
    refresh_bus_figures(s, conn, conn_revision(facts.revision, conn), facts.now_us);
    // Comes before the row search below, which would otherwise look for a unit the connection may
    // no longer have.
    follow_bus_selection(s, conn.units);

    BusViewFrame f;
    f.conn = &conn;
    f.now_us = facts.now_us;
    const std::optional<core::LineSettings> line = transport_line(conn.profile.transport);
    if (line) {
        f.panel = bus_panel_frame(s, conn, facts.now_us, facts.notation);
    } else {
        f.tcp_note = bus_tcp_note_body(conn.profile.transport);
        f.summary = bus_summary(conn);
    }
    // The selection is a unit number, so its row is found anew in each frame: with units 3, 7 and
    // 12 and unit 7 selected, the row is 1. No match leaves the inspector's fields unset.
    for (std::size_t i = 0; i < conn.units.size(); ++i)
        if (s.selected_unit && conn.units[i].unit == *s.selected_unit) f.selected_row = i;
    if (f.selected_row) {
        const engine::UnitStatus& unit = conn.units[*f.selected_row];
        // The frame holds a pointer to the texts, so their cache lives in the tab's state and not
        // in this function.
        if (!s.inspector.cache) s.inspector.cache = std::make_shared<BusInspectorCache>();
        f.inspector = &kept_bus_inspector_texts(
            *s.inspector.cache,
            BusInspectorInput{conn, unit, line, !line, bus_reads_of(s, unit.unit), facts.notation});
        f.inspector_title = bus_inspector_title(unit.unit);
        f.inspector_note = line ? "Units share one line: one transaction at a time"
                                : "Each unit is its own socket transaction";
    }
    return f;
}

BusViewStep bus_view_step(BusViewState& s, const BusViewFrame& f, const BusViewPorts& ports,
                          const BusViewInput& in) {
    BusViewStep step;
    const engine::ConnStatus& conn = *f.conn;
    const std::vector<engine::UnitStatus>& units = conn.units;

    // Kept from before the clicks, so that clicking the row already selected asks for no redraw.
    const std::optional<std::uint8_t> selected = s.selected_unit;
    if (in.clicked && *in.clicked < units.size()) s.selected_unit = units[*in.clicked].unit;
    if (in.double_clicked && *in.double_clicked < units.size()) {
        s.selected_unit = units[*in.double_clicked].unit;
        s.open_unit = units[*in.double_clicked].unit;
    }
    // Open refers to the unit the inspector was showing, so it takes the drawn frame's row and not
    // a selection the same input may just have changed.
    if (in.open && f.selected_row) s.open_unit = units[*f.selected_row].unit;
    // The inspector follows the selection at once.
    if (s.selected_unit != selected) step.redraw = true;

    if (in.panel.notice) {
        const std::string& id = conn.profile.id;
        const std::uint8_t unit = in.panel.notice->unit;
        switch (in.panel.notice->action) {
            case BusNoticeAction::Enable:
                step.outcome.commands.push_back(engine::cmd::SetUnitEnabled{id, unit, true});
                break;
            case BusNoticeAction::Disable:
                step.outcome.commands.push_back(engine::cmd::SetUnitEnabled{id, unit, false});
                break;
            case BusNoticeAction::Retry:
                step.outcome.commands.push_back(engine::cmd::RetryUnitNow{id, unit});
                break;
        }
    }
    if (in.panel.copy_command && f.panel && f.panel->latency) {
        step.clipboard = f.panel->latency->command;
        step.outcome.toast = PendingToast{"Command copied", "Paste it in a terminal", Glyph::Copy};
    }
    if (in.panel.full_cycle && *in.panel.full_cycle != s.full_cycle) {
        s.full_cycle = *in.panel.full_cycle;
        step.redraw = true;
    }

    if (ensure_port_description(s.port_description, conn.profile.transport, ports.describe))
        step.redraw = true;
    return step;
}

}  // namespace korvel::app
