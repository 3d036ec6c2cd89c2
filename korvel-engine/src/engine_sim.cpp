// Start and stop of simulator connections. The simulator subsystem (its devices, RTU slave and TCP server)
// fills engine_start_simulator; until then a start publishes a failure and nothing is served.
#include <fmt/format.h>

#include "korvel/engine/engine.hpp"

namespace korvel::engine {

namespace {
ConnSession* find_entry(std::vector<ConnSession>& list, std::string_view id) {
    for (auto& e : list) {
        if (e.profile.id == id) return &e;
    }
    return nullptr;
}
}  // namespace

void set_link_state_by_id(EngineShared& shared, std::string_view conn, std::string text) {
    const std::uint64_t at = shared.now_us();
    shared.with_write([&](SharedState& s) {
        if (ConnStatus* c = find_conn_status(s.connections, conn)) {
            c->link = link_state::Failed{std::move(text), std::nullopt, at};
        }
    });
}

void engine_start_simulator(EngineState& st, const std::string& conn) {
    ConnSession* e = find_entry(st.connections, conn);
    if (!e || e->simulator) return;
    const auto* sim = std::get_if<SimulatorTransport>(&e->profile.transport);
    if (!sim) return;
    const std::string map_file = sim->map_file;
    MapOutcome map = engine_load_map(st, map_file);
    if (const auto* text = std::get_if<std::string>(&map)) {
        set_link_state_by_id(*st.shared, conn, *text);
        return;
    }
    set_link_state_by_id(*st.shared, conn,
                         fmt::format("simulator: {}", "the simulator is not available in this build"));
}

void engine_stop_simulator(EngineState& st, const std::string& conn) {
    ConnSession* e = find_entry(st.connections, conn);
    if (!e) return;
    auto handle = std::exchange(e->simulator, nullptr);
    if (!handle) return;
    handle->stop();
    TaskHandle t = std::exchange(e->sim_task, TaskHandle{});
    t.abort();
    SimStatus snap = handle->snapshot();
    snap.connection_id = conn;
    snap.running = false;
    snap.serial_endpoint.reset();
    snap.tcp_endpoint.reset();
    st.shared->with_write([&](SharedState& s) {
        if (ConnStatus* c = find_conn_status(s.connections, conn)) c->link = link_state::Disconnected{};
        for (auto& row : s.simulators) {
            if (row.connection_id == conn) row = snap;
        }
        std::erase_if(s.notices, [&](const SimNotice& n) { return n.connection_id == conn; });
    });
}

}  // namespace korvel::engine
