// The Bus tab's frame and step without a frame: what the frame shows for a shared line and for Modbus
// TCP, the selected row and its inspector, and what one frame's input comes to.
#include "model/views/bus/bus_view_step.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvel::app {
namespace {

namespace eng = korvel::engine;
namespace us = korvel::engine::unit_state;

// The enabled flag keeps its default here whatever the state, so a caller that wants a
// switched-off unit has to clear it as well. The built name is what the inspector title shows,
// "Unit 41" for unit 41.
eng::UnitStatus bs_unit(std::uint8_t unit, eng::UnitState state = us::Polled{}) {
    eng::UnitStatus u;
    u.unit = unit;
    u.name = "Unit " + std::to_string(unit);
    u.state = std::move(state);
    return u;
}

// "bench" on a serial line: unit 10 disabled, unit 21 answering, unit 41 backing off.
eng::ConnStatus bs_serial() {
    eng::ConnStatus c;
    c.profile.id = "bench";
    c.profile.transport = eng::RtuTransport{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0",
                                            core::LineSettings{19200, 8, core::Parity::Even, 1}};
    c.profile.timeout_ms = 300;
    c.profile.interval_ms = 1000;
    c.link = eng::link_state::Connected{};
    // The order matters: clicks in the step tests are row indexes into this list, so 0 is unit 10,
    // 1 is unit 21 and 2 is unit 41. Unit 41 has failed 3 times in a row, and its next try at 905
    // s lies 5 s after the time bs_frame passes.
    c.units = {bs_unit(10, us::Disabled{}), bs_unit(21), bs_unit(41, us::BackingOff{3, 905'000'000})};
    c.units[0].enabled = false;
    return c;
}

// The 16 is what gives the panel a latency notice; the copy test further down describes a port
// with 2 there and expects none.
PortDescription bs_ftdi() {
    return PortDescription{"ttyUSB0", "FTDI FT232R", true, 16, false};
}

// The commands as "{kind} {connection} {unit}" lines.
std::string bs_commands(const std::vector<eng::EngineCommand>& commands) {
    // Comparing one string checks kind, connection, unit and order together. A command of another
    // kind becomes "other", so an unexpected one fails the comparison instead of passing unseen.
    std::string out;
    for (const eng::EngineCommand& c : commands) {
        if (const auto* e = std::get_if<eng::cmd::SetUnitEnabled>(&c))
            out += (e->enabled ? "enable " : "disable ") + e->conn + " " + std::to_string(e->unit) + "\n";
        else if (const auto* r = std::get_if<eng::cmd::RetryUnitNow>(&c))
            out += "retry " + r->conn + " " + std::to_string(r->unit) + "\n";
        else
            out += "other\n";
    }
    return out;
}

BusViewFrame bs_frame(BusViewState& s, const eng::ConnStatus& c) {
    // The frame points into both arguments, to the status through conn and to the cached inspector
    // texts in the state, so both must outlive it. Revision 3 and a time of 900 s are fixed for
    // all callers.
    return bus_view_frame(s, BusViewFacts{c, 3, 900'000'000, core::AddressNotation::Protocol});
}

TEST(BusViewFrame, ASharedLineShowsThePanelAndTheSilentUnit) {
    const eng::ConnStatus c = bs_serial();
    BusViewState s{"bench"};
    s.port_description = bs_ftdi();
    const BusViewFrame f = bs_frame(s, c);
    // Comparing addresses shows that the frame refers to the caller's status and holds no copy of
    // it.
    EXPECT_EQ(f.conn, &c);
    EXPECT_EQ(s.seen_revision, 3u) << "the figures follow the engine";
    ASSERT_TRUE(f.panel);
    EXPECT_EQ(f.panel->notices.size(), 2u);
    ASSERT_TRUE(f.panel->latency);
    EXPECT_EQ(f.tcp_note, "");
    // The unit that does not answer is selected first, and its inspector built.
    EXPECT_EQ(s.selected_unit, 41);
    // Building the frame writes the selection into the state, which began with none. The row is
    // the unit's index in the connection's list: unit 41 is third, so 2.
    EXPECT_EQ(f.selected_row, 2u);
    EXPECT_EQ(f.inspector_title, "Unit 41");
    ASSERT_NE(f.inspector, nullptr);
    ASSERT_FALSE(f.inspector->live.empty());
    EXPECT_EQ(f.inspector->live[0].value, "no reply \xC2\xB7 3 in a row");
    ASSERT_TRUE(s.inspector.cache);
    EXPECT_EQ(f.inspector, &s.inspector.cache->texts) << "the texts are the tab's, kept between frames";
    EXPECT_EQ(f.inspector_note, "Units share one line: one transaction at a time");
}

TEST(BusViewFrame, ModbusTcpShowsTheNoteAndTheSummary) {
    eng::ConnStatus c = bs_serial();
    // Only the transport changes; the units and timings stay those of the serial line, so the
    // missing panel and the new note come from the transport alone.
    c.profile.transport = eng::TcpTransport{"192.168.50.10", 502, std::nullopt};
    BusViewState s{"bench"};
    const BusViewFrame f = bs_frame(s, c);
    EXPECT_FALSE(f.panel);
    EXPECT_EQ(f.tcp_note,
              "Each unit is its own socket transaction to 192.168.50.10:502, matched by MBAP transaction id; "
              "no t3.5, no line to share.");
    EXPECT_EQ(f.summary, (BusSummary{"3", " units", "polled every 1 s \xC2\xB7 timeout 300 ms"}));
    ASSERT_NE(f.inspector, nullptr);
    EXPECT_EQ(f.inspector->scheduler[2].value, "n/a on TCP");
    EXPECT_EQ(f.inspector_note, "Each unit is its own socket transaction");

    // Without units nothing is selected and no inspector shows.
    c.units.clear();
    // A fresh state is needed here: with no rows the selection is left as it was, so the state
    // used above would still name unit 41.
    BusViewState empty{"bench"};
    const BusViewFrame none = bs_frame(empty, c);
    EXPECT_FALSE(none.selected_row);
    EXPECT_EQ(none.inspector, nullptr);
}

TEST(BusViewStep, WhatOneFramesInputComesTo) {
    // The last six fields are what the step must leave behind: the commands, the selected and
    // opened units in the state, the cycle switch, whether something was copied and whether
    // another frame is needed.
    struct Case {
        const char* what;
        BusViewInput in;
        std::string commands;
        std::optional<std::uint8_t> selected;
        std::optional<std::uint8_t> open;
        bool full_cycle = false;
        bool copied = false;
        bool redraw = false;
    };
    constexpr auto Enable = BusNoticeAction::Enable, Disable = BusNoticeAction::Disable,
                   Retry = BusNoticeAction::Retry;
    // Building the frame has already selected unit 41, row 2, so that is the selection wherever
    // the input does not move it. Redraw is expected when the input changes what is shown:
    // clicking row 1 moves 41 to 21 and redraws, clicking row 2 changes nothing. With Open and a
    // click on row 0 together, unit 41 opens because the frame was built before the click, while
    // the selection moves on to unit 10. Enable, Disable and Retry only send a command.
    const Case cases[] = {
        {"nothing", {}, {}, 41, {}, false, false, false},
        {"a click selects", {.clicked = 1}, {}, 21, {}, false, false, true},
        {"a click on the selected row", {.clicked = 2}, {}, 41, {}, false, false, false},
        {"a click past the rows", {.clicked = 5}, {}, 41, {}, false, false, false},
        {"a double-click asks to open", {.double_clicked = 0}, {}, 10, 10, false, false, true},
        {"a double-click past the rows", {.double_clicked = 3}, {}, 41, {}, false, false, false},
        {"Open opens the inspected unit", {.open = true}, {}, 41, 41, false, false, false},
        {"Open follows the row shown, not a click of the same frame", {.clicked = 0, .open = true}, {}, 10, 41,
         false, false, true},
        {"Enable unit", {.panel = {.notice = {{10, Enable}}}}, "enable bench 10\n", 41, {}, false, false, false},
        {"Disable unit", {.panel = {.notice = {{41, Disable}}}}, "disable bench 41\n", 41, {}, false, false,
         false},
        {"Try now", {.panel = {.notice = {{41, Retry}}}}, "retry bench 41\n", 41, {}, false, false, false},
        {"Copy", {.panel = {.copy_command = true}}, {}, 41, {}, false, true, false},
        {"Last cycle", {.panel = {.full_cycle = true}}, {}, 41, {}, true, false, true},
        {"2 s while it shows", {.panel = {.full_cycle = false}}, {}, 41, {}, false, false, false},
    };
    for (const Case& c : cases) {
        const eng::ConnStatus conn = bs_serial();
        BusViewState s{"bench"};
        // With a description already in the state the step has no port to look up, so empty ports
        // will do and redraw reflects the case's input alone.
        s.port_description = bs_ftdi();
        const BusViewFrame f = bs_frame(s, conn);
        const BusViewStep step = bus_view_step(s, f, {}, c.in);
        EXPECT_EQ(bs_commands(step.outcome.commands), c.commands) << c.what;
        EXPECT_EQ(s.selected_unit, c.selected) << c.what;
        EXPECT_EQ(s.open_unit, c.open) << c.what;
        EXPECT_EQ(s.full_cycle, c.full_cycle) << c.what;
        EXPECT_EQ(step.redraw, c.redraw) << c.what;
        if (c.copied) {
            // The path is built from the kernel name in the port description, not from the by-id
            // path in the profile.
            EXPECT_EQ(step.clipboard, "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
            ASSERT_TRUE(step.outcome.toast);
            EXPECT_EQ(step.outcome.toast->title, "Command copied");
            EXPECT_EQ(step.outcome.toast->body, "Paste it in a terminal");
            EXPECT_EQ(step.outcome.toast->icon, ui::Glyph::Copy);
        } else {
            EXPECT_FALSE(step.clipboard) << c.what;
            EXPECT_FALSE(step.outcome.toast) << c.what;
        }
        EXPECT_TRUE(step.outcome.actions.empty()) << c.what;
    }
}

TEST(BusViewStep, CopyWithoutTheLatencyNoticeCopiesNothing) {
    const eng::ConnStatus conn = bs_serial();
    BusViewState s{"bench"};
    // The copy input can arrive without a notice to copy from. The step then has no command text
    // and must leave both the clipboard and the toast empty.
    s.port_description = PortDescription{"ttyUSB0", std::nullopt, true, 2, false};
    const BusViewFrame f = bs_frame(s, conn);
    ASSERT_FALSE(f.panel->latency);
    const BusViewStep step = bus_view_step(s, f, {}, BusViewInput{.panel = {.copy_command = true}});
    EXPECT_FALSE(step.clipboard);
    EXPECT_FALSE(step.outcome.toast);
}

TEST(BusViewStep, DescribesTheSerialPortOnceAndDrawsAgain) {
    int calls = 0;
    // The counter is shared by both halves of the test, so it also shows that the tunnel adds no
    // call. The lookup gets the device path exactly as the profile holds it.
    const BusViewPorts ports{[&](std::string_view path) {
        ++calls;
        EXPECT_EQ(path, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
        return PortDescription{"ttyUSB3"};
    }};
    const eng::ConnStatus conn = bs_serial();
    BusViewState s{"bench"};
    BusViewFrame f = bs_frame(s, conn);
    EXPECT_EQ(f.panel->figures[0].value, "") << "not described yet";
    // The frame is built before the step fills in the description, so the name can appear in the
    // next frame at the earliest. That is why this step asks for a redraw, while the second one,
    // finding the description in place, neither calls the port again nor redraws.
    EXPECT_TRUE(bus_view_step(s, f, ports, {}).redraw);
    EXPECT_EQ(s.port_description->kernel_name, "ttyUSB3");
    f = bs_frame(s, conn);
    EXPECT_EQ(f.panel->figures[0].value, "ttyUSB3");
    EXPECT_FALSE(bus_view_step(s, f, ports, {}).redraw);
    EXPECT_EQ(calls, 1);

    // A tunnel has no port of this computer to describe.
    eng::ConnStatus tunnel = bs_serial();
    // RTU over TCP still counts as a shared line, so having a line is not enough to trigger the
    // lookup; it takes a serial device.
    tunnel.profile.transport = eng::RtuOverTcpTransport{"10.0.0.9", 4001, {}};
    BusViewState t{"bench"};
    EXPECT_FALSE(bus_view_step(t, bs_frame(t, tunnel), ports, {}).redraw);
    EXPECT_FALSE(t.port_description);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace korvel::app
