// The simulator tab as a model: what its header takes from the connection, the status line's sections,
// how much of the header fits, and what a frame's input sends and changes.
#include "model/views/simulator/sim_view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "support/tab_samples.hpp"

namespace korvel::app {
namespace {

// A status row for unit 10 whose id matches the connection "sim". An unset pty means a simulator
// without a pseudo-terminal. The TCP endpoint is filled in here, so a test about its absence has
// to reset it.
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

// The map file named by the transport wins over the map's own title, although the row still
// carries that title.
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
    // The casts give both list elements one type; a braced list of nullptr and a non-const pointer
    // would have no common type to deduce. The fallback bind is empty even though the row has a
    // TCP endpoint, because this field holds the configured address and not the live one.
    for (const engine::ConnStatus* c : {static_cast<const engine::ConnStatus*>(nullptr),
                                        static_cast<const engine::ConnStatus*>(&conn)}) {
        const SimEndpointInfo fallback = sim_endpoint_info(row, c);
        EXPECT_EQ(fallback.map_label, "Cold-room controller");
        EXPECT_EQ(fallback.bind, "");
        EXPECT_EQ(fallback.line, (core::LineSettings{19200, 8, core::Parity::Even, 1}));
    }
    // Without the transport's line the simulator serves 19200 8E1 as well.
    sim.line.reset();
    // The profile still holds the TCP transport from above, so the simulator's has to be stored
    // again after its line is cleared.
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
    // Absent parts are replaced, not dropped, so the sections keep their places: 3 is the
    // pseudo-terminal, 4 the line settings, 6 the TCP address. With the row's endpoint reset,
    // section 6 can only come from info.bind.
    const std::vector<SimTextSection> line = sim_status_line(row, info);
    EXPECT_EQ(line[3].text, "off");
    EXPECT_EQ(line[4].text, " 19200 8E1");
    EXPECT_EQ(line[6].text, "127.0.0.1:5020");
    EXPECT_EQ(sim_registers_heading(row, info),
              (std::vector<SimTextSection>{{"Unit 10 \u00b7 ", false, R::Muted},
                                           {"cold-room-controller.korvelmap.json", true, R::Text}}));
}

TEST(SimView, TheRtuNoticeIsForARunningSimulatorWithoutItsPseudoTerminal) {
    // Both conditions are needed: a stopped simulator is not expected to have a pseudo-terminal,
    // so the last case stays quiet.
    EXPECT_TRUE(sim_rtu_notice(sim_view_row(true, std::nullopt)));
    EXPECT_FALSE(sim_rtu_notice(sim_view_row(true, "/dev/pts/7")));
    EXPECT_FALSE(sim_rtu_notice(sim_view_row(false, std::nullopt)));
}

TEST(SimView, TheHeaderDropsLabelsThenTheChipsText) {
    // The full layout takes the first width, the status line's minimum, the second and the fourth
    // width, with gaps of 8 between them. The compact one leaves out the status line, takes 120 in
    // place of 300 and a fixed 28 in place of 80, which makes 70 + 8 + 120 + 8 + 28 = 234. A
    // header of exactly the needed width still fits; one less falls to the next layout.
    const SimHeaderWidths w{70, 300, 120, 80};
    const float full = 70 + 8 + kSimStatusLineMin + 8 + 300 + 8 + 80;
    const float compact = 70 + 8 + 120 + 8 + 28;
    EXPECT_EQ(sim_header_fit(full, w), SimHeaderFit::Full);
    EXPECT_EQ(sim_header_fit(full - 1, w), SimHeaderFit::Compact);
    EXPECT_EQ(sim_header_fit(compact, w), SimHeaderFit::Compact);
    EXPECT_EQ(sim_header_fit(compact - 1, w), SimHeaderFit::Narrowest);
}

TEST(SimViewFrame, TheHeaderTextsFollowTheSimulatorsRow) {
    SimViewState s{.connection_id = "sim"};
    engine::SharedState status = testing::sim_status_sample(true);
    status.simulators[0].faults.delay_on = true;
    status.simulators[0].faults.bad_crc_on = true;
    SimViewFrame f = sim_view_frame(s, status, core::AddressNotation::Protocol);
    // The frame points into status and has no row of its own, so status must outlive it, and f has
    // to be built anew once status is replaced, as happens below.
    ASSERT_EQ(f.row, &status.simulators[0]);
    EXPECT_EQ(f.conn, &status.connections[0]);
    EXPECT_EQ(f.state_text, "Running");
    EXPECT_EQ(f.button_label, "Stop");
    EXPECT_EQ(f.faults_on, 2);
    EXPECT_TRUE(s.faults.fault_settings.delay_on) << "the published faults are taken over";
    EXPECT_FALSE(f.rtu_notice);
    EXPECT_EQ(f.rows.row_count(), 1u);
    EXPECT_FALSE(s.requests.requests_revision) << "the requests are listed only on their sub-tab";

    status = testing::sim_status_sample(false);
    // Without this endpoint a running simulator would raise the RTU notice; here only the stopped
    // state keeps it down.
    status.simulators[0].serial_endpoint.reset();
    // The sub-tab is read while the frame is built: with Requests picked, sim_view_frame fills the
    // request list, whose revision was still unset after the first frame.
    s.tab = SimTab::Requests;
    f = sim_view_frame(s, status, core::AddressNotation::Protocol);
    EXPECT_EQ(f.state_text, "Stopped");
    EXPECT_EQ(f.button_label, "Start");
    EXPECT_EQ(f.faults_on, 0);
    EXPECT_FALSE(f.rtu_notice) << "a stopped simulator serves nothing";
    EXPECT_TRUE(s.requests.requests_revision);

    s.connection_id = "other";
    f = sim_view_frame(s, status, core::AddressNotation::Protocol);
    EXPECT_EQ(f.row, nullptr);
}

TEST(SimViewStep, WhatAFramesInputSendsAndChanges) {
    using Check = void (*)(const SimViewState&, const SimViewStep&);
    struct Case {
        const char* name;
        bool running;
        SimViewInput in;
        Check check;
    };
    const Case cases[] = {
        {"nothing done", true, {},
         [](const SimViewState& s, const SimViewStep& step) {
             EXPECT_TRUE(step.outcome.commands.empty());
             EXPECT_FALSE(step.redraw);
             EXPECT_EQ(s.tab, SimTab::Registers);
         }},
        {"Start while stopped", false, {.start_stop_clicked = true},
         [](const SimViewState&, const SimViewStep& step) {
             ASSERT_EQ(step.outcome.commands.size(), 1u);
             EXPECT_EQ(std::get<engine::cmd::StartSimulator>(step.outcome.commands[0]).conn, "sim");
         }},
        {"Stop while running", true, {.start_stop_clicked = true},
         [](const SimViewState&, const SimViewStep& step) {
             ASSERT_EQ(step.outcome.commands.size(), 1u);
             EXPECT_EQ(std::get<engine::cmd::StopSimulator>(step.outcome.commands[0]).conn, "sim");
         }},
        {"a sub-tab picked", true, {.tab_picked = SimTab::Faults},
         [](const SimViewState& s, const SimViewStep& step) {
             EXPECT_EQ(s.tab, SimTab::Faults);
             EXPECT_TRUE(step.redraw);
             EXPECT_TRUE(step.outcome.commands.empty());
         }},
        {"a row clicked", true, {.row_clicked = 0},
         [](const SimViewState& s, const SimViewStep& step) {
             EXPECT_EQ(s.selected_row, 0u);
             EXPECT_TRUE(step.redraw);
         }},
        {"a value typed", true, {.cell = CellEdited{0, std::size_t(SimColumn::Value), "\u221212.5"}},
         [](const SimViewState& s, const SimViewStep& step) {
             ASSERT_EQ(step.outcome.commands.size(), 1u);
             const auto& set = std::get<engine::cmd::SimSetNumber>(step.outcome.commands[0]);
             EXPECT_EQ(set.conn, "sim");
             EXPECT_EQ(set.reg, 0u);
             EXPECT_DOUBLE_EQ(set.number, -12.5);
             EXPECT_FALSE(s.cell_edit);
         }},
        {"a value refused", true, {.cell = CellEdited{0, std::size_t(SimColumn::Value), "warm"}},
         [](const SimViewState& s, const SimViewStep& step) {
             EXPECT_TRUE(step.outcome.commands.empty());
             ASSERT_TRUE(s.cell_edit);
             EXPECT_EQ(*s.cell_edit, (CellEdit{0, std::size_t(SimColumn::Value), "warm", true, true}));
             EXPECT_TRUE(step.redraw);
         }},
        {"a fault switched on", true, {.faults = {FaultRow::Silence, {}}},
         [](const SimViewState& s, const SimViewStep& step) {
             ASSERT_EQ(step.outcome.commands.size(), 1u);
             const auto& set = std::get<engine::cmd::SimSetFaults>(step.outcome.commands[0]);
             EXPECT_EQ(set.conn, "sim");
             EXPECT_TRUE(set.faults.silence_on);
             EXPECT_EQ(set.faults.silence_every, 5u);
             EXPECT_EQ(set.faults, s.faults.fault_settings);
         }},
        {"a field left with the number it held", true, {.faults = {std::nullopt, {FaultNumber::DelayMs}}},
         [](const SimViewState&, const SimViewStep& step) {
             EXPECT_TRUE(step.outcome.commands.empty());
             EXPECT_TRUE(step.redraw);  // the text is written back
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimViewState s{.connection_id = "sim"};
        const engine::SharedState status = testing::sim_status_sample(c.running);
        // The frame has to come first: it finds the row the step acts on and takes the published
        // faults into the state. A new state per case keeps a picked tab or an open cell edit from
        // reaching the next one.
        const SimViewFrame f = sim_view_frame(s, status, core::AddressNotation::Protocol);
        const SimViewStep step = sim_view_step(s, f, c.in);
        c.check(s, step);
    }
}

// Both the click and the tab pick would have an effect if the row existed. Without it the step
// drops the whole input, changes to the view included.
TEST(SimViewStep, NothingWithoutTheSimulatorsRow) {
    SimViewState s{.connection_id = "sim"};
    const engine::SharedState status;
    const SimViewFrame f = sim_view_frame(s, status, core::AddressNotation::Protocol);
    const SimViewStep step =
        sim_view_step(s, f, SimViewInput{.start_stop_clicked = true, .tab_picked = SimTab::Faults});
    EXPECT_TRUE(step.outcome.commands.empty());
    EXPECT_EQ(s.tab, SimTab::Registers);
}

TEST(SimView, TheRowIsFoundByItsConnectionIdByteForByte) {
    std::vector<engine::SimStatus> rows{sim_view_row(true, std::nullopt)};
    // The result points into the vector that was searched, so it is good only as long as that
    // element stays in place. Letter case and a trailing space both count in the comparison.
    EXPECT_EQ(find_sim_status(rows, "sim"), &rows[0]);
    EXPECT_EQ(find_sim_status(rows, "Sim"), nullptr);
    EXPECT_EQ(find_sim_status(rows, "sim "), nullptr);
}

}  // namespace
}  // namespace korvel::app
