/*
 * Turns published status into what the simulator tab shows, and the user's input into engine
 * commands. A frame begins with sim_view_frame, which syncs the tab's state and gathers texts and
 * rows; after the drawing, sim_view_step receives that same frame with the input. The frame holds
 * pointers into the status, so the status must outlive both calls. Simulator changes leave only as
 * commands, while the tab, selection, cell editor and fault record change directly in the state.
 */
#include "model/views/simulator/sim_view.hpp"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "model/views/simulator/sim_edits.hpp"
#include "model/views/simulator/sim_requests.hpp"

namespace korvel::app {

const engine::SimStatus* find_sim_status(std::span<const engine::SimStatus> rows, std::string_view id) {
    for (const engine::SimStatus& r : rows)
        if (r.connection_id == id) return &r;
    return nullptr;
}

SimEndpointInfo sim_endpoint_info(const engine::SimStatus& row, const engine::ConnStatus* conn) {
    // Baud rate, data bits, parity and stop bits. It also stands in for the line of a simulator
    // transport that has none set.
    const core::LineSettings fallback{19200, 8, core::Parity::Even, 1};
    if (conn != nullptr)
        if (const auto* sim = std::get_if<engine::SimulatorTransport>(&conn->profile.transport))
            return {sim->map_file, sim->tcp_bind, sim->line.value_or(fallback)};
    return {row.map ? row.map->title : std::string(), std::string(), fallback};
}

std::vector<SimTextSection> sim_status_line(const engine::SimStatus& row, const SimEndpointInfo& info) {
    using R = Tone;
    // Without a serial endpoint the RTU part reads "off", while a missing TCP endpoint falls back
    // to the configured address.
    return {
        {fmt::format("unit {} \u00b7 ", row.unit), false, R::Muted},
        {info.map_label, true, R::Text},
        {" \u00b7 RTU ", false, R::Muted},
        {row.serial_endpoint.value_or("off"), true, R::Text},
        {fmt::format(" {} {}", info.line.baud, core::format_line_settings(info.line)), false, R::Faint},
        {" \u00b7 TCP ", false, R::Muted},
        {row.tcp_endpoint.value_or(info.bind), true, R::Text},
    };
}

std::vector<SimTextSection> sim_registers_heading(const engine::SimStatus& row, const SimEndpointInfo& info) {
    return {{fmt::format("Unit {} \u00b7 ", row.unit), false, Tone::Muted},
            {info.map_label, true, Tone::Text}};
}

// Tries the widest layout first. With a chip of 80, labelled tabs of 300 and a button of 60, Full
// needs 584; with glyph tabs of 100, Compact needs 224. So 400 gives Compact and 200 gives
// Narrowest.
SimHeaderFit sim_header_fit(float available, const SimHeaderWidths& w) {
    if (available >= w.chip + 8 + kSimStatusLineMin + 8 + w.tabs_labelled + 8 + w.button_labelled)
        return SimHeaderFit::Full;
    if (available >= w.chip + 8 + w.tabs_glyphs + 8 + 28) return SimHeaderFit::Compact;
    return SimHeaderFit::Narrowest;
}

bool sim_rtu_notice(const engine::SimStatus& row) {
    return row.running && !row.serial_endpoint;
}

SimViewFrame sim_view_frame(SimViewState& s, const engine::SharedState& status, core::AddressNotation notation) {
    SimViewFrame f;
    f.row = find_sim_status(status.simulators, s.connection_id);
    if (f.row == nullptr) return f;
    const engine::SimStatus& row = *f.row;
    f.conn = engine::find_conn_status(status.connections, s.connection_id);
    f.info = sim_endpoint_info(row, f.conn);
    // Has to come before the badge is counted, which reads the synced record and not the published
    // one.
    sync_fault_state(s.faults, row.faults);
    f.running = row.running;
    f.state_text = row.running ? "Running" : "Stopped";
    f.button_label = row.running ? "Stop" : "Start";
    f.faults_on = faults_on(s.faults.fault_settings);
    f.rtu_notice = sim_rtu_notice(row);
    f.status_line = sim_status_line(row, f.info);
    f.heading = sim_registers_heading(row, f.info);
    f.rows = sim_grid_rows(row, notation);
    // The list is left alone while another sub-tab is open; its stored revision makes it catch up
    // once Requests is shown.
    if (s.tab == SimTab::Requests && f.conn != nullptr) {
        list_sim_requests(s.requests, status, *f.conn);
    }
    return f;
}

SimViewStep sim_view_step(SimViewState& s, const SimViewFrame& frame, const SimViewInput& in) {
    SimViewStep step;
    if (frame.row == nullptr) return step;
    std::vector<engine::EngineCommand>& commands = step.outcome.commands;
    bool acted = false;
    if (in.start_stop_clicked) {
        // Decides by the same row the button's label was made from, so the command matches what
        // the user clicked. No redraw is asked for, as the running state changes only when the
        // engine publishes it.
        if (frame.row->running)
            commands.emplace_back(engine::cmd::StopSimulator{s.connection_id});
        else
            commands.emplace_back(engine::cmd::StartSimulator{s.connection_id});
    }
    // Picking the sub-tab that is already open changes nothing and asks for no redraw.
    if (in.tab_picked && *in.tab_picked != s.tab) {
        s.tab = *in.tab_picked;
        acted = true;
    }
    if (in.row_clicked) {
        s.selected_row = *in.row_clicked;
        acted = true;
    }
    if (in.cell) {
        SimEditResult result;
        if (const auto* picked = std::get_if<CellPicked>(&*in.cell))
            result = sim_generator_picked(frame.rows, s.connection_id, picked->row, picked->index);
        else if (const auto* edited = std::get_if<CellEdited>(&*in.cell))
            result = sim_cell_edited(frame.rows, s.connection_id, edited->row, edited->col, edited->text);
        for (engine::EngineCommand& c : result.commands) commands.push_back(std::move(c));
        // The refused text is moved into the state, so the editor can show what was typed instead
        // of the old value.
        if (result.refused)
            s.cell_edit = CellEdit{result.refused->row, result.refused->col, std::move(result.refused->text), true, true};
        acted = true;
    }
    // Titles and texts drawn this frame were those from before the panel's changes.
    if (sim_faults_step(s.faults, in.faults)) commands.push_back(sim_faults_command(s.faults, s.connection_id));
    // A committed field counts even when no command was sent: a text that didn't parse has been
    // replaced by the held number, and the drawn frame still shows the old text.
    if (in.faults.switched || !in.faults.committed.empty()) acted = true;
    step.redraw = acted;
    return step;
}

}  // namespace korvel::app
