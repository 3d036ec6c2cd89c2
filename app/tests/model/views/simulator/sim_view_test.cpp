// The simulator tab's header as a model: what it takes from the connection, the status line's
// sections, how much of the header fits, and Start or Stop.
#include "model/views/simulator/sim_view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

namespace korvel::app {
namespace {

engine::SimStatus sim_view_row(bool running, std::optional<std::string> pty) {
    engine::SimStatus row;
    row.connection_id = "sim";
    row.running = running;
    row.unit = 10;
    row.serial_endpoint = std::move(pty);
    row.tcp_endpoint = "127.0.0.1:5020";
    auto map = std::make_shared<core::Map>();
    map->title = "Cold-room controller";
    row.map = map;
    return row;
}

TEST(SimView, TheEndpointsComeFromTheSimulatorTransportOrFallBack) {
    const engine::SimStatus row = sim_view_row(true, "/dev/pts/7");
    engine::ConnStatus conn;
    conn.profile.id = "sim";
    engine::SimulatorTransport sim;
    sim.map_file = "cold-room-controller.korvelmap.json";
    sim.tcp_bind = "127.0.0.1:5020";
    sim.line = core::LineSettings{57600, 8, core::Parity::None, 1};
    conn.profile.transport = sim;
    const SimEndpointInfo info = sim_endpoint_info(row, &conn);
    EXPECT_EQ(info.map_label, "cold-room-controller.korvelmap.json");
    EXPECT_EQ(info.bind, "127.0.0.1:5020");
    EXPECT_EQ(info.line.baud, 57600u);

    // No connection, or one of another transport: the map's title, no address, 19200 8E1.
    conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    for (const engine::ConnStatus* c : {static_cast<const engine::ConnStatus*>(nullptr),
                                        static_cast<const engine::ConnStatus*>(&conn)}) {
        const SimEndpointInfo fallback = sim_endpoint_info(row, c);
        EXPECT_EQ(fallback.map_label, "Cold-room controller");
        EXPECT_EQ(fallback.bind, "");
        EXPECT_EQ(fallback.line, (core::LineSettings{19200, 8, core::Parity::Even, 1}));
    }
    // Without the transport's line the simulator serves 19200 8E1 as well.
    sim.line.reset();
    conn.profile.transport = sim;
    EXPECT_EQ(sim_endpoint_info(row, &conn).line, (core::LineSettings{19200, 8, core::Parity::Even, 1}));
}

TEST(SimView, TheStatusLineNamesWhatTheSimulatorServes) {
    using R = Tone;
    const SimEndpointInfo info{"cold-room-controller.korvelmap.json", "127.0.0.1:5020",
                               core::LineSettings{19200, 8, core::Parity::Even, 1}};
    EXPECT_EQ(sim_status_line(sim_view_row(true, "/dev/pts/7"), info),
              (std::vector<SimTextSection>{{"unit 10 \u00b7 ", false, R::Muted},
                                           {"cold-room-controller.korvelmap.json", true, R::Text},
                                           {" \u00b7 RTU ", false, R::Muted},
                                           {"/dev/pts/7", true, R::Text},
                                           {" 19200 8E1", false, R::Faint},
                                           {" \u00b7 TCP ", false, R::Muted},
                                           {"127.0.0.1:5020", true, R::Text}}));
    // No pseudo-terminal: "off", still followed by the line; no TCP address: the configured one.
    engine::SimStatus row = sim_view_row(true, std::nullopt);
    row.tcp_endpoint.reset();
    const std::vector<SimTextSection> line = sim_status_line(row, info);
    EXPECT_EQ(line[3].text, "off");
    EXPECT_EQ(line[4].text, " 19200 8E1");
    EXPECT_EQ(line[6].text, "127.0.0.1:5020");
    EXPECT_EQ(sim_registers_heading(row, info),
              (std::vector<SimTextSection>{{"Unit 10 \u00b7 ", false, R::Muted},
                                           {"cold-room-controller.korvelmap.json", true, R::Text}}));
}

TEST(SimView, TheRtuNoticeIsForARunningSimulatorWithoutItsPseudoTerminal) {
    EXPECT_TRUE(sim_rtu_notice(sim_view_row(true, std::nullopt)));
    EXPECT_FALSE(sim_rtu_notice(sim_view_row(true, "/dev/pts/7")));
    EXPECT_FALSE(sim_rtu_notice(sim_view_row(false, std::nullopt)));
}

TEST(SimView, TheHeaderDropsLabelsThenTheChipsText) {
    const SimHeaderWidths w{70, 300, 120, 80};
    const float full = 70 + 8 + kSimStatusLineMin + 8 + 300 + 8 + 80;
    const float compact = 70 + 8 + 120 + 8 + 28;
    EXPECT_EQ(sim_header_fit(full, w), SimHeaderFit::Full);
    EXPECT_EQ(sim_header_fit(full - 1, w), SimHeaderFit::Compact);
    EXPECT_EQ(sim_header_fit(compact, w), SimHeaderFit::Compact);
    EXPECT_EQ(sim_header_fit(compact - 1, w), SimHeaderFit::Narrowest);
}

TEST(SimView, StartWhileStoppedAndStopWhileRunning) {
    const engine::EngineCommand start = sim_start_stop(sim_view_row(false, std::nullopt), "sim");
    ASSERT_TRUE(std::holds_alternative<engine::cmd::StartSimulator>(start));
    EXPECT_EQ(std::get<engine::cmd::StartSimulator>(start).conn, "sim");
    const engine::EngineCommand stop = sim_start_stop(sim_view_row(true, std::nullopt), "sim");
    ASSERT_TRUE(std::holds_alternative<engine::cmd::StopSimulator>(stop));
    EXPECT_EQ(std::get<engine::cmd::StopSimulator>(stop).conn, "sim");
}

TEST(SimView, TheRowIsFoundByItsConnectionIdByteForByte) {
    std::vector<engine::SimStatus> rows{sim_view_row(true, std::nullopt)};
    EXPECT_EQ(find_sim_status(rows, "sim"), &rows[0]);
    EXPECT_EQ(find_sim_status(rows, "Sim"), nullptr);
    EXPECT_EQ(find_sim_status(rows, "sim "), nullptr);
}

}  // namespace
}  // namespace korvel::app
