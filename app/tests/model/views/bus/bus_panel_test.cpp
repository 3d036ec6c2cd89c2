// The bus panel's figures, its unit notices with their cost text, the adapter-latency notice and the
// frame they make.
#include "model/views/bus/bus_panel.hpp"

#include "model/views/bus/bus_inspector.hpp"
#include "model/views/bus/bus_view.hpp"

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

namespace eng = korvel::engine;
namespace us = korvel::engine::unit_state;

// Only baud and parity are set, so data and stop bits keep the defaults of LineSettings; the
// expected texts read 8E1 with the even default and 8N1 with Parity::None. Even parity makes a
// character 11 bits long, which the gap figures below depend on.
core::LineSettings bp_line(std::uint32_t baud, core::Parity parity = core::Parity::Even) {
    core::LineSettings l;
    l.baud = baud;
    l.parity = parity;
    return l;
}

// The 300 ms timeout and 1000 ms interval come back in expected texts: the first as the price of
// one timeout in the notices, the second as "every 1000 ms" in the cycle figure. Changing either
// here means changing those strings too.
eng::ConnStatus bp_conn(eng::TransportProfile transport) {
    eng::ConnStatus c;
    c.profile.id = "bench";
    c.profile.transport = std::move(transport);
    c.profile.timeout_ms = 300;
    c.profile.interval_ms = 1000;
    return c;
}

// The long by-id path must not reach the panel: with a port description set, the port figure shows
// the description's name and not this path.
eng::ConnStatus bp_serial() {
    return bp_conn(eng::RtuTransport{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0", bp_line(19200)});
}

// The unit is polled unless a state is passed, and its enabled flag keeps its default. A test that
// wants the other way of being off clears the flag itself, as FigureTextsOfASerialLine does for
// unit 41.
eng::UnitStatus bp_unit(std::uint8_t unit, std::string name, eng::UnitState state = us::Polled{}) {
    eng::UnitStatus u;
    u.unit = unit;
    u.name = std::move(name);
    u.state = std::move(state);
    return u;
}

// The argument is the latency timer in milliseconds. It is the one value the latency tests vary,
// while the name ttyUSB0 and the FTDI label stay fixed because they appear in the expected texts
// and in the shell command.
PortDescription bp_ftdi(std::uint32_t ms) {
    return PortDescription{"ttyUSB0", "FTDI FT232R", true, ms, false};
}

// Widths sit on both sides of the 136 px steps. One column is the floor, even at width 0, and six
// the ceiling, one for each figure. The rows are six divided by the columns, rounded up, at 60 px
// a row: 815 px gives five columns, so two rows and 120 px, and one pixel more gives a single row.
TEST(BusPanel, StripColumnsByWidth) {
    const struct {
        float width;
        BusStripGrid want;
    } cases[] = {
        {0, {1, 6, 360}},   {135, {1, 6, 360}}, {136, {1, 6, 360}}, {271, {1, 6, 360}},
        {272, {2, 3, 180}}, {408, {3, 2, 120}}, {815, {5, 2, 120}}, {816, {6, 1, 60}},
        {4000, {6, 1, 60}},
    };
    for (const auto& c : cases) EXPECT_EQ(bus_strip_grid(c.width), c.want) << c.width;
}

TEST(BusPanel, FigureTextsOfASerialLine) {
    eng::ConnStatus c = bp_serial();
    // Two units are off in different ways, unit 30 by its state and unit 41 by its enabled flag,
    // so that both exclusions from the read count are covered.
    c.units = {bp_unit(10, "a"), bp_unit(21, "b"), bp_unit(30, "c", us::Disabled{}), bp_unit(41, "d")};
    c.units[3].enabled = false;
    // 86.5 and 1234.5 are exact in binary floating point, so both are true ties. The cycle figure
    // rounds its tie down to 86 and the lost-time figure rounds its tie up to 1,235, which pins
    // two different rounding rules in one strip.
    c.statistics.cycle_ms = 86.5f;
    c.statistics.occupancy_percent = 10.4f;
    c.statistics.timed_out_ms = 1234.5f;
    c.statistics.timeouts = 1;
    BusViewState s{"bench"};
    s.port_description = bp_ftdi(16);
    // Just the number of blocks per unit matters, so the blocks are left at their defaults. Units
    // 10 and 21 give 2 + 3 = 5 reads; letting unit 30 in would give 10, letting unit 41 in would
    // give 12.
    s.reads_per_unit = {{10, std::vector<core::ReadBlock>(2)},
                        {21, std::vector<core::ReadBlock>(3)},
                        {30, std::vector<core::ReadBlock>(5)},
                        {41, std::vector<core::ReadBlock>(7)}};
    // The figures come back in a fixed order and are checked by index: port, cycle, busy share,
    // inter-frame gap, adapter latency, time lost to timeouts. Reordering them breaks the other
    // tests that pick one by number.
    const auto f = bus_figures(c, s);
    // Port
    EXPECT_EQ(f[0].label, "Port");
    EXPECT_EQ(f[0].value, "ttyUSB0");
    EXPECT_EQ(f[0].sub, "19200 8E1 \xc2\xb7 FTDI FT232R");
    EXPECT_EQ(f[0].icon, "\xee\x8d\x96");
    // Cycle: halves to even; the reads of enabled units that are not disabled.
    EXPECT_EQ(f[1].value, "86 ms");
    EXPECT_EQ(f[1].sub, "every 1000 ms \xc2\xb7 5 reads");
    EXPECT_EQ(f[2].value, "10%");
    EXPECT_EQ(f[2].sub, "of the last 10 s");
    EXPECT_EQ(f[3].label, "t3.5");
    // 3.5 characters of 11 bits are 38.5 bits, and 38.5 / 19200 s is 2.005 ms.
    EXPECT_EQ(f[3].value, "2.005 ms");
    EXPECT_EQ(f[3].sub, "3.5 chars at 19200 Bd");
    EXPECT_EQ(f[4].value, "16 ms");
    EXPECT_EQ(f[4].sub, "FTDI latency timer \xc2\xb7 1 ms is safe");
    // 16 ms is above the 2 ms that the figure still accepts, so the value is tinted and the hint
    // about 1 ms is added to its second line.
    EXPECT_EQ(f[4].value_tone, ui::Tone::Warning);
    // Half away from zero, grouped; one timeout is singular and turns the value red.
    EXPECT_EQ(f[5].value, "1,235 ms");
    EXPECT_EQ(f[5].sub, "1 timeout \xc2\xb7 last minute");
    EXPECT_EQ(f[5].value_tone, ui::Tone::Danger);
}

// The value names the far end of the link, and the second line gives the line settings plus what
// kind of link it is. A description's shown text wins over its kernel name: the pseudo-terminal
// reads "/dev/pts/3", not "3". A simulator with no TCP address set reads "pty", and one with
// default line settings still shows 19200 8E1.
TEST(BusPanel, PortFigureByTransport) {
    eng::SimulatorTransport sim;
    sim.line = bp_line(57600, core::Parity::None);
    const struct {
        const char* what;
        eng::TransportProfile transport;
        std::optional<PortDescription> port;
        std::string value, sub, icon;
    } cases[] = {
        {"serial without a label", eng::RtuTransport{"/dev/ttyS0", bp_line(9600, core::Parity::None)},
         PortDescription{"ttyS0"}, "ttyS0", "9600 8N1", "\xee\x8d\x96"},
        {"a pseudo-terminal", eng::RtuTransport{"/tmp/bridge/ttyV0", bp_line(9600, core::Parity::None)},
         PortDescription{.kernel_name = "3", .shown = "/dev/pts/3"}, "/dev/pts/3", "9600 8N1", "\xee\x8d\x96"},
        {"RTU over TCP", eng::RtuOverTcpTransport{"10.20.4.15", 4001, bp_line(19200)}, std::nullopt,
         "10.20.4.15:4001", "19200 8E1 \xc2\xb7 RTU over TCP", "\xee\x98\xa0"},
        {"simulator", sim, std::nullopt, "pty", "57600 8N1 \xc2\xb7 simulator", "\xee\x8d\x96"},
        {"simulator without a line", eng::SimulatorTransport{}, std::nullopt, "pty",
         "19200 8E1 \xc2\xb7 simulator", "\xee\x8d\x96"},
    };
    for (const auto& c : cases) {
        BusViewState s{"bench"};
        s.port_description = c.port;
        // Taken as a copy, so the figure stays valid after the temporaries of this statement are
        // gone.
        const BusFigure f = bus_figures(bp_conn(c.transport), s)[0];
        EXPECT_EQ(f.value, c.value) << c.what;
        EXPECT_EQ(f.sub, c.sub) << c.what;
        EXPECT_EQ(f.icon, c.icon) << c.what;
    }
}

// The busy limit is exclusive: 60.0 % stays untinted and 60.1 % warns. For timeouts a nonzero
// count is enough for the danger tone, and a count of zero takes the plural form.
TEST(BusPanel, BusyAndTimeoutColours) {
    const struct {
        float busy;
        std::uint32_t timeouts;
        std::optional<ui::Tone> busy_tone, lost_tone;
        std::string lost_sub;
    } cases[] = {
        {60.0f, 0, std::nullopt, std::nullopt, "0 timeouts \xc2\xb7 last minute"},
        {60.1f, 2, ui::Tone::Warning, ui::Tone::Danger, "2 timeouts \xc2\xb7 last minute"},
    };
    for (const auto& c : cases) {
        eng::ConnStatus conn = bp_serial();
        conn.statistics.occupancy_percent = c.busy;
        conn.statistics.timeouts = c.timeouts;
        const auto f = bus_figures(conn, BusViewState{"bench"});
        EXPECT_EQ(f[2].value_tone, c.busy_tone) << c.busy;
        EXPECT_EQ(f[5].value_tone, c.lost_tone) << c.busy;
        EXPECT_EQ(f[5].sub, c.lost_sub) << c.busy;
    }
}

// Up to and including 19200 Bd the gap is computed from the character time. Above that it is fixed
// at 1.75 ms, with the computed value in brackets: 8N1 has 10 bits a character, so 35 / 115200 s
// is 0.30 ms. A configured delay overrides both; without it, 9600 Bd 8E1 would give 4.010 ms
// instead of 5.000 ms.
TEST(BusPanel, InterFrameGapTexts) {
    const struct {
        core::LineSettings line;
        std::optional<std::uint32_t> configured;
        InterFrameDelay want;
    } cases[] = {
        {bp_line(19200), std::nullopt, {"2.005 ms", "3.5 chars at 19200 Bd"}},
        {bp_line(115200, core::Parity::None), std::nullopt,
         {"1.75 ms", "fixed above 19200 Bd (3.5 chars = 0.30 ms)"}},
        {bp_line(9600), 5000u, {"5.000 ms", "configured inter-frame delay"}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_inter_frame_delay(c.line, c.configured), c.want) << c.line.baud;
}

// A known latency timer beats an estimate: at 1 ms the 4000 µs estimate is ignored. Without a
// timer the estimate is shown in whole milliseconds, with the 2500 µs tie going to the even 2, and
// with neither there is a dash. The tint and the hint start above 2 ms.
TEST(BusPanel, LatencyFigure) {
    eng::RtuOverTcpTransport tunnel{"h", 4001, bp_line(19200)};
    const struct {
        const char* what;
        eng::TransportProfile transport;
        std::optional<PortDescription> port;
        std::optional<double> estimate;
        std::string value, sub;
        std::optional<ui::Tone> tone;
    } cases[] = {
        {"FTDI at 2 ms", eng::RtuTransport{"/dev/x", {}}, bp_ftdi(2), std::nullopt, "2 ms", "FTDI latency timer",
         std::nullopt},
        {"FTDI at 1 ms", eng::RtuTransport{"/dev/x", {}}, bp_ftdi(1), 4000.0, "1 ms", "FTDI latency timer",
         std::nullopt},
        {"FTDI at 3 ms", eng::RtuTransport{"/dev/x", {}}, bp_ftdi(3), std::nullopt, "3 ms",
         "FTDI latency timer \xc2\xb7 1 ms is safe", ui::Tone::Warning},
        {"serial, timer unknown, estimate", eng::RtuTransport{"/dev/x", {}}, PortDescription{"ttyS0"}, 2500.0,
         "2 ms", "adapter + turnaround", std::nullopt},
        {"serial, nothing known", eng::RtuTransport{"/dev/x", {}}, PortDescription{"ttyS0"}, std::nullopt,
         "\xe2\x80\x94", "adapter + turnaround", std::nullopt},
        {"RTU over TCP", tunnel, std::nullopt, 3600.0, "4 ms", "converter + network + turnaround", std::nullopt},
    };
    for (const auto& c : cases) {
        BusViewState s{"bench"};
        s.port_description = c.port;
        s.adapter_latency_us = c.estimate;
        const BusFigure f = bus_figures(bp_conn(c.transport), s)[4];
        EXPECT_EQ(f.value, c.value) << c.what;
        EXPECT_EQ(f.sub, c.sub) << c.what;
        EXPECT_EQ(f.value_tone, c.tone) << c.what;
    }
}

TEST(BusPanel, BackoffSteps) {
    const struct {
        std::optional<UnitTimeouts> entry;
        std::uint64_t next_try;
        std::uint32_t failures;
        std::uint32_t want;
    } cases[] = {
        {UnitTimeouts{3, 41, 10'000'000}, 12'100'000, 9, 2},  // d = 1.85
        {UnitTimeouts{3, 41, 10'000'000}, 11'250'000, 9, 1},  // d = 1.0
        {UnitTimeouts{3, 41, 10'000'000}, 12'500'000, 0, 4},  // d = 2.25
        {UnitTimeouts{3, 41, 10'000'000}, 20'000'000, 0, 8},
        // A timeout that ended after the next try tells nothing: the failures decide.
        {UnitTimeouts{3, 41, 30'000'000}, 20'000'000, 3, 4},
        {std::nullopt, 0, 0, 1},
        {std::nullopt, 0, 1, 1},
        {std::nullopt, 0, 2, 2},
        {std::nullopt, 0, 3, 4},
        {std::nullopt, 0, 4, 8},
        {std::nullopt, 0, 4'000'000'000u, 8},
    };
    for (const auto& c : cases) {
        std::vector<UnitTimeouts> timeouts;
        if (c.entry) timeouts.push_back(*c.entry);
        // The last argument is the unit number, which matches the second field of the entries
        // above.
        EXPECT_EQ(bus_backoff_step_s(engine::unit_state::BackingOff{c.failures, c.next_try}, timeouts, 41), c.want)
            << c.next_try << " " << c.failures;
    }
}

TEST(BusPanel, UnitNotices) {
    eng::ConnStatus c = bp_serial();
    // Unit 21 is polled normally and must yield no notice, hence two notices for three units, in
    // the order the units are listed.
    c.units = {bp_unit(10, "Cold room", us::Disabled{}), bp_unit(21, "Meter"),
               bp_unit(41, "EEV controller", us::BackingOff{3, 905'000'000})};
    c.statistics.timeouts = 8;
    BusViewState s{"bench"};
    const auto n = bus_unit_notices(c, s, 900'000'000);
    // Fatal on a mismatch, because the lines below index both notices.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0], (BusUnitNotice{BusNoticeKind::Disabled, 10, "Unit 10 \xc2\xb7 Cold room is disabled.",
                                   "The scheduler skips it; the other devices get the bus back."}));
    // The only silent unit takes the connection's count; no timeout entry: the failures decide (3 → 4 s).
    EXPECT_EQ(n[1].kind, BusNoticeKind::NoReply);
    EXPECT_EQ(n[1].title, "Unit 41 \xc2\xb7 EEV controller does not answer.");
    // 8 × 300 ms is 2,400 ms, and the next try at 905 s is 5 s after the 900 s passed as the
    // current time. The 4 s step and the 5 s countdown are separate figures and need not agree.
    EXPECT_EQ(n[1].body,
              "8 timeouts \xc3\x97 300 ms cost the other devices 2,400 ms of bus time in the last minute; backing "
              "off 4 s, next try in 5 s.");
}

// The order of the buttons is part of the contract, as is the pairing of label, action and glyph.
// A disabled unit offers a single way back and has no "Try now".
TEST(BusPanel, NoticeButtonsByKind) {
    const auto silent = bus_notice_buttons(BusNoticeKind::NoReply);
    ASSERT_EQ(silent.size(), 2u);
    EXPECT_EQ(silent[0].label, "Disable unit");
    EXPECT_EQ(silent[0].action, BusNoticeAction::Disable);
    EXPECT_EQ(silent[0].glyph, ui::Glyph::Ban);
    EXPECT_EQ(silent[1].label, "Try now");
    EXPECT_EQ(silent[1].action, BusNoticeAction::Retry);
    EXPECT_EQ(silent[1].glyph, ui::Glyph::RefreshCw);
    const auto disabled = bus_notice_buttons(BusNoticeKind::Disabled);
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(disabled[0].label, "Enable unit");
    EXPECT_EQ(disabled[0].action, BusNoticeAction::Enable);
    EXPECT_EQ(disabled[0].glyph, ui::Glyph::None);
}

// Which count is charged depends on how many units are silent. With two of them the connection's 9
// timeouts cannot be assigned to one, so unit 41 uses its own entry, 3 × 300 = 900 ms, or 0 when
// it has none. With one silent unit and a connection count of 0, the entry's count of 1 is used. A
// next try that is due or already past reads "0 s".
TEST(BusPanel, CostTextCounts) {
    const struct {
        const char* what;
        int silent;
        std::uint32_t conn_timeouts;
        std::optional<UnitTimeouts> entry;
        std::uint64_t next_try;
        std::string want;
    } cases[] = {
        {"own entry, one silent unit but no connection count", 1, 0, UnitTimeouts{1, 41, 897'900'000},
         900'000'000,
         "1 timeout \xc3\x97 300 ms cost the other devices 300 ms of bus time in the last minute; backing off 2 s, "
         "next try in 0 s."},
        {"two silent units each use their own count", 2, 9, UnitTimeouts{3, 41, 899'000'000}, 901'500'001,
         "3 timeouts \xc3\x97 300 ms cost the other devices 900 ms of bus time in the last minute; backing off 4 "
         "s, next try in 2 s."},
        {"no entry and two silent units", 2, 9, std::nullopt, 899'000'000,
         "0 timeouts \xc3\x97 300 ms cost the other devices 0 ms of bus time in the last minute; backing off 4 s, "
         "next try in 0 s."},
    };
    for (const auto& c : cases) {
        eng::ConnStatus conn = bp_serial();
        // Three failures alone would give a 4 s step. The first case expects 2 s because its entry
        // ends 2.1 s before the next try, so the entry must decide there.
        conn.units = {bp_unit(41, "EEV", us::BackingOff{3, c.next_try})};
        if (c.silent == 2) conn.units.push_back(bp_unit(42, "Other", us::BackingOff{1, 0}));
        conn.statistics.timeouts = c.conn_timeouts;
        BusViewState s{"bench"};
        if (c.entry) s.timeouts_per_unit = {*c.entry};
        // Unit 41 is listed first, so its notice is the first one even when unit 42 is silent too.
        const auto n = bus_unit_notices(conn, s, 900'000'000);
        ASSERT_FALSE(n.empty()) << c.what;
        EXPECT_EQ(n[0].body, c.want) << c.what;
    }
}

// The notice uses the same limit as the latency figure: 3 ms shows it, 2 ms does not. It also
// needs a serial transport, so an FTDI description on a TCP link gives nothing. The kernel name
// goes into a shell command and a device path, so a name with a semicolon or one that is ".."
// suppresses the notice altogether.
TEST(BusPanel, LatencyNoticeAndCommand) {
    const struct {
        const char* what;
        eng::TransportProfile transport;
        std::optional<PortDescription> port;
        bool shown;
    } cases[] = {
        {"FTDI at 16 ms", eng::RtuTransport{"/dev/x", {}}, bp_ftdi(16), true},
        {"FTDI at 3 ms", eng::RtuTransport{"/dev/x", {}}, bp_ftdi(3), true},
        {"FTDI at 2 ms", eng::RtuTransport{"/dev/x", {}}, bp_ftdi(2), false},
        {"timer unknown", eng::RtuTransport{"/dev/x", {}}, PortDescription{"ttyUSB0"}, false},
        {"not described yet", eng::RtuTransport{"/dev/x", {}}, std::nullopt, false},
        {"not a serial port", eng::RtuOverTcpTransport{"h", 1, {}}, bp_ftdi(16), false},
        {"a name unfit for a shell", eng::RtuTransport{"/dev/x", {}},
         PortDescription{"ttyUSB0;reboot", "FTDI FT232R", true, 16, false}, false},
        {"a path for a name", eng::RtuTransport{"/dev/x", {}},
         PortDescription{"..", "FTDI FT232R", true, 16, false}, false},
    };
    for (const auto& c : cases) {
        const auto n = bus_latency_notice(bp_conn(c.transport), c.port);
        EXPECT_EQ(n.has_value(), c.shown) << c.what;
    }
    const auto n = bus_latency_notice(bp_serial(), bp_ftdi(16));
    // Fatal when empty, since the lines below dereference the optional.
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, "Adapter latency timer at 16 ms.");
    EXPECT_EQ(n->body,
              "The FTDI holds every short reply up to 16 ms before the host sees it, about half of each read here. "
              "Set it to 1 ms:");
    // The write goes through tee because a plain redirection would be opened by the user's own
    // shell, without the rights that sudo gives.
    EXPECT_EQ(n->command, "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
}

// The frame is compared with direct calls of the functions tested above, given the same inputs.
// That checks the wiring and leaves the content to their own tests.
TEST(BusPanel, FrameOfTheTabsFiguresAndPort) {
    eng::ConnStatus c = bp_serial();
    c.units = {bp_unit(10, "Cold room", us::Disabled{}),
               bp_unit(41, "EEV controller", us::BackingOff{3, 905'000'000})};
    BusViewState s{"bench"};
    s.port_description = bp_ftdi(16);
    s.full_cycle = true;
    const BusPanelFrame f = bus_panel_frame(s, c, 900'000'000, core::AddressNotation::Modicon);
    EXPECT_EQ(f.figures, bus_figures(c, s));
    EXPECT_EQ(f.notices, bus_unit_notices(c, s, 900'000'000));
    EXPECT_EQ(f.latency, bus_latency_notice(c, s.port_description));
    // The frame holds a pointer to the connection and not a copy, so the connection must outlive
    // the frame.
    EXPECT_EQ(f.timeline.conn, &c);
    EXPECT_EQ(f.timeline.notation, core::AddressNotation::Modicon);
    EXPECT_TRUE(f.timeline.full_cycle);
    EXPECT_EQ(f.timeline.subtitle, "last full cycle \xc2\xb7 ttyUSB0 \xc2\xb7 19200 8E1");
    // No exchange has been recorded here, so the window falls back to the two seconds before the
    // current time, while the flag and the subtitle still say full cycle.
    EXPECT_EQ(f.timeline.window, bus_timeline_window(c, true, 900'000'000));
    // One lane for the whole bus and one for each of the two units; the disabled unit keeps its
    // lane.
    EXPECT_EQ(f.timeline.lanes.size(), 3u);
    EXPECT_EQ(f.timeline.ticks, bus_timeline_ticks(f.timeline.window));
    EXPECT_EQ(f.timeline.line, bp_line(19200));
}

}  // namespace
}  // namespace korvel::app
