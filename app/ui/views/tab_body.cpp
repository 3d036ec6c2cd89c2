/*
 * Sends a tab to its view by the type its state variant holds. std::visit needs a matching
 * overload in Dispatch for each alternative, so a new kind of tab does not compile until it has
 * one. Bus, Traffic and Scan pass through connection_steps first, which draws a replacement and
 * returns false when their view must not draw.
 */
#include "ui/views/tab_body.hpp"

#include <variant>

#include "ui/kit/view_kit.hpp"
#include "ui/views/bus/bus_view.hpp"
#include "ui/views/connect_failure.hpp"
#include "ui/views/decoder/decoder_view.hpp"
#include "ui/views/hand_on.hpp"
#include "ui/views/device/device_view.hpp"
#include "ui/views/map/map_editor.hpp"
#include "ui/views/recordings/recordings_view.hpp"
#include "ui/views/scan/scan_view.hpp"
#include "ui/views/simulator/sim_view.hpp"
#include "ui/views/traffic/traffic_view.hpp"

namespace korvel::ui {

namespace {

// What Bus, Traffic and Scan share before their view: the connection's status, or the empty state
// when it is gone, or the panel while its last connect has failed. Returns whether the view may draw.
bool connection_steps(Ui& ui, ViewContext& ctx, const std::string& connection, bool& edit_request) {
    ui.set_spacing(0, 0);
    const engine::ConnStatus* status = engine::find_conn_status(ctx.status.connections, connection);
    if (!status) {
        show_empty_state(ui, icon::unplug, "No connection", "This tab's connection was removed.");
        return false;
    }
    app::ConnectFailureInput in;
    const bool failed = show_connect_failure(ui, ctx, *status, in);
    // Runs whether or not the panel was shown, so the step also gets edit_request while the
    // connection is fine.
    hand_on(ctx, app::connect_failure_step(connection, in, edit_request));
    return !failed;
}

struct Dispatch {
    Ui& ui;
    ViewContext& ctx;

    void operator()(app::DeviceViewState& s) const { show_device_view(ui, ctx, s); }
    void operator()(app::BusViewState& s) const {
        if (!connection_steps(ui, ctx, s.connection, s.edit_connection)) return;
        // The dereference relies on connection_steps: it returned true, so the same lookup in the
        // same status, held for the whole frame, has already succeeded.
        show_bus_view(ui, ctx, *engine::find_conn_status(ctx.status.connections, s.connection), s);
    }
    void operator()(app::TrafficViewState& s) const {
        if (!connection_steps(ui, ctx, s.connection, s.edit_connection)) return;
        show_traffic_tab(ui, ctx, s);
    }
    void operator()(app::ScanViewState& s) const {
        if (!connection_steps(ui, ctx, s.connection, s.edit_connection)) return;
        show_scan_view(ui, ctx, *engine::find_conn_status(ctx.status.connections, s.connection), s);
    }
    void operator()(app::SimViewState& s) const { show_simulator_view(ui, ctx, s); }
    void operator()(app::DecoderViewState& s) const { show_decoder(ui, ctx, s); }
    void operator()(app::MapEditorState& s) const { show_map_editor(ui, ctx, s); }
    void operator()(app::RecordingsViewState& s) const { show_recordings(ui, ctx, s); }
};

}  // namespace

// The views receive the state by reference and may change it in place.
void show_tab_body(Ui& ui, ViewContext& ctx, app::TabViewState& state) {
    std::visit(Dispatch{ui, ctx}, state);
}

}  // namespace korvel::ui
