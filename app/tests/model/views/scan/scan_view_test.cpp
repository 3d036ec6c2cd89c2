// The Scan tab without a frame: the header's summary of the line, its one description of a serial port,
// what a frame shows in each mode, and what one frame's input comes to.
#include "model/views/scan/scan_view.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "support/scan_samples.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

namespace eng = korvel::engine;

// Checks the Scan tab's model without drawing: the header texts, the frame built for each mode,
// and what a frame's input changes. ScanWorld holds the store, engine status and view state that
// one tab needs. Its step() first builds a frame and then applies the input to it, so row and
// device picks refer to what that frame showed. Results come back as engine commands, a toast, a
// redraw flag and changes left in the view state. A test changes the status between steps to play
// the engine's part.
core::LineSettings sh_line(std::uint32_t baud, core::Parity parity) {
    core::LineSettings l;
    l.baud = baud;
    l.parity = parity;
    return l;
}

TEST(ScanHeader, SummaryTexts) {
    const PortDescription usb0{"ttyUSB0"};
    eng::SimulatorTransport bare;
    bare.tcp_bind = "127.0.0.1:5020";
    eng::SimulatorTransport lined = bare;
    lined.line = sh_line(9600, core::Parity::None);
    // Blanks on both sides of the bind address must not reach the summary: the wanted text is the
    // same as for the bare simulator.
    eng::SimulatorTransport padded;
    padded.tcp_bind = " 127.0.0.1:5020 ";
    const struct {
        const char* what;
        eng::TransportProfile transport;
        std::optional<PortDescription> port;
        std::string want;
    } cases[] = {
        {"serial", eng::RtuTransport{"/dev/ttyUSB0", sh_line(19200, core::Parity::Even)}, usb0,
         "ttyUSB0 \xC2\xB7 19200 8E1"},
        {"serial before its port is described",
         eng::RtuTransport{"/dev/x", sh_line(19200, core::Parity::Even)}, std::nullopt,
         " \xC2\xB7 19200 8E1"},
        {"Modbus TCP", eng::TcpTransport{"192.168.1.20", 502}, std::nullopt, "192.168.1.20:502"},
        {"RTU over TCP", eng::RtuOverTcpTransport{"10.20.4.15", 4001, sh_line(9600, core::Parity::Odd)},
         std::nullopt, "10.20.4.15:4001 \xC2\xB7 9600 8O1"},
        {"simulator", bare, std::nullopt, "127.0.0.1:5020"},
        {"simulator with a line", lined, std::nullopt, "127.0.0.1:5020 \xC2\xB7 9600 8N1"},
        {"a bind address with blanks", padded, std::nullopt, "127.0.0.1:5020"},
    };
    // The summary needs just the transport and the optional port description, so no connection is
    // built here.
    for (const auto& c : cases) EXPECT_EQ(transport_summary_text(c.transport, c.port), c.want) << c.what;
}

TEST(ScanHeader, DescribesASerialPortOnce) {
    int calls = 0;
    const PortDescriber describe = [&](std::string_view path) {
        ++calls;
        EXPECT_EQ(path, "/dev/serial/by-id/usb-FTDI_X");
        return PortDescription{"ttyUSB3"};
    };
    // The caller owns this cache; an empty optional means that the port has not been looked up
    // yet.
    std::optional<PortDescription> port;
    const eng::TransportProfile serial = eng::RtuTransport{"/dev/serial/by-id/usb-FTDI_X", {}};
    // True reports that the description was filled by this call, which is what tells a step to
    // draw again. The second call finds it filled, returns false and leaves the describer alone.
    EXPECT_TRUE(ensure_port_description(port, serial, describe));
    EXPECT_FALSE(ensure_port_description(port, serial, describe));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(port->kernel_name, "ttyUSB3");

    // The three transports without a local serial port: each returns false and leaves the optional
    // empty, and the call count below stays at 1.
    for (const eng::TransportProfile& other : {eng::TransportProfile(eng::TcpTransport{"h", 502}),
                                               eng::TransportProfile(eng::RtuOverTcpTransport{}),
                                               eng::TransportProfile(eng::SimulatorTransport{})}) {
        std::optional<PortDescription> none;
        EXPECT_FALSE(ensure_port_description(none, other, describe));
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(calls, 1);
}

// The connection "bench" on Serial RTU, its maps in a folder of the test's own: the boiler's knows
// holding registers 0-4.
struct ScanWorld {
    // Declared first and so destroyed last: the folder outlives the store that points into it.
    testing::TempDir dir;
    Store store;
    eng::SharedState status;
    ScanViewState state{"bench"};
    // Counts the calls of the describer that step() passes in, so a test can tell a lookup from a
    // cached name.
    int described = 0;

    ScanWorld() {
        // Maps that a step saves go to the temporary folder, not to a real map folder.
        store.folders.maps = dir.path();
        status.connections.push_back(testing::scan_bench_sample(
            eng::RtuTransport{"/dev/ttyUSB0", sh_line(19200, core::Parity::Even)}));
        status.revision = 1;
        // The map is put straight into the store and no file is written, so a file found in the
        // folder later must come from a step.
        store.map_files["boiler.korvelmap.json"] =
            std::make_shared<const core::Map>(testing::holding_map_sample(5));
    }
    const eng::ConnStatus& conn() const { return status.connections[0]; }
    // Building a frame may write to the state: it refreshes cached rows and puts a device index
    // that is out of range back to 0.
    ScanViewFrame frame() { return scan_view_frame(state, ScanViewFacts{conn(), status, store}); }
    // Builds the frame before applying the input, as the tab does with what is on screen. The rows
    // that an index in the input names are therefore those of this frame, and a test need not call
    // frame() first.
    ScanViewStep step(const ScanViewInput& in) {
        const ScanViewFrame f = frame();
        return scan_view_step(state, f,
                              ScanViewPorts{store,
                                            [this](std::string_view) {
                                                ++described;
                                                return PortDescription{"ttyUSB0"};
                                            }},
                              in);
    }
    // Holding 0-9 answered for device 3; the map knows 0-4.
    void publish_probe() {
        eng::ScanState s;
        s.connection_id = "bench";
        // Unit 3, 200 addresses from 0, in steps of 10. The 200 is what makes the last axis label
        // 199.
        s.params = eng::scan_params::AddressRanges{3, 200, 10};
        s.range_rows = {{core::RegisterKind::Holding, 0, 9, eng::RangeAnswered{}}};
        status.scan = s;
        // Cached tables are keyed by the revision, so a status changed without raising it could
        // leave old rows on show.
        ++status.revision;
    }
};

TEST(ScanViewFrame, TheOpenModesBodyUnderTheSummary) {
    ScanWorld w;
    // Without a description the summary would start with the dot and no port name, as the header
    // test above shows.
    w.state.port_description = PortDescription{"ttyUSB0"};
    ScanViewFrame f = w.frame();
    EXPECT_EQ(f.summary, "ttyUSB0 \xC2\xB7 19200 8E1");
    // Just the open mode has a body: units is set and probe is empty here, and the other way round
    // after the mode changes.
    ASSERT_TRUE(f.units);
    EXPECT_FALSE(f.probe);
    EXPECT_EQ(f.units->button_label, "Start");

    w.state.mode = ScanMode::AddressRanges;
    f = w.frame();
    EXPECT_FALSE(f.units);
    ASSERT_TRUE(f.probe);
    // The frame points at the unit inside the status rather than copying it, so the pointer holds
    // only while the units vector is left alone.
    EXPECT_EQ(f.probe->device, &w.conn().units[0]);
    EXPECT_EQ(f.probe->device_labels, (std::vector<std::string>{"3 \xC2\xB7 Boiler", "9 \xC2\xB7 Pump"}));
    EXPECT_TRUE(f.probe->step_ok);
    ASSERT_TRUE(f.probe->empty);
    EXPECT_EQ(f.probe->empty->title, "No probe yet");
    // With no probe to show, rows is null rather than an empty table; check empty or rows before
    // reading it.
    EXPECT_EQ(f.probe->rows, nullptr);
}

TEST(ScanViewFrame, TheProbesBodyByDeviceAndScan) {
    ScanWorld w;
    w.state.mode = ScanMode::AddressRanges;
    w.publish_probe();
    ScanViewFrame f = w.frame();
    ASSERT_TRUE(f.probe);
    const RangeProbeFrame& p = *f.probe;
    EXPECT_FALSE(p.empty);
    ASSERT_NE(p.rows, nullptr);
    ASSERT_EQ(p.rows->size(), 4u) << "one row per kind";
    // Addresses 0-9 answered and the map knows 0-4, so 5-9 are missing: 10 - 5 = 5.
    EXPECT_EQ((*p.rows)[0].missing, 5u);
    EXPECT_EQ(p.title, "Unit 3 \xC2\xB7 ");
    EXPECT_EQ(p.notation_name, "protocol addresses");
    EXPECT_EQ(p.lanes[0].bars.size(), 1u);
    EXPECT_EQ(p.axis[4], "199");

    // The other device has no probe; an index past the devices goes back to the first.
    w.state.device_index = 1;
    // Index 1 is unit 9, while the published probe belongs to unit 3, so its rows must not appear
    // under the other device.
    EXPECT_EQ(w.frame().probe->empty->title, "No probe yet");
    w.state.device_index = 7;
    // With two devices, index 7 falls back to 0, and unit 3 has its probe again. The correction is
    // written to the state, as the next line checks.
    EXPECT_FALSE(w.frame().probe->empty);
    EXPECT_EQ(w.state.device_index, 0u);

    // A device that backs off: the notice, with the header still there.
    w.status.connections[0].units[0].state = eng::unit_state::BackingOff{2, 0};
    f = w.frame();
    // The back-off notice takes the place of the probe's rows, although a probe of this very unit
    // is still published.
    ASSERT_TRUE(f.probe->empty);
    EXPECT_EQ(f.probe->empty->title, "Unit 3 does not answer");
    EXPECT_EQ(
        f.probe->empty->body,
        "Every probe would cost 250 ms of bus time. Bring it back first; the Bus tab shows its backoff.");
    EXPECT_NE(f.probe->device, nullptr);

    // No devices: no header either.
    w.status.connections[0].units.clear();
    f = w.frame();
    // The index still says 0, but there is no first device to point at, so the frame must give
    // null instead of an element of an empty vector.
    EXPECT_EQ(f.probe->device, nullptr);
    EXPECT_EQ(f.probe->empty->title, "No devices");
    EXPECT_TRUE(f.probe->device_labels.empty());
}

TEST(ScanViewStep, WhatOneFramesInputComesTo) {
    using eng::scan_params::AddressRanges;
    using eng::scan_params::UnitIds;
    // One input for one frame: the state before it, then what the state, the commands and the
    // redraw flag must be after it.
    struct Case {
        const char* what;
        ScanMode mode = ScanMode::UnitIds;
        std::string step_text = "10";
        ScanViewInput in;
        // What follows.
        std::optional<eng::ScanParams> start;
        ScanMode mode_after = ScanMode::UnitIds;
        std::size_t device_after = 0;
        // In these cases a redraw follows a change of the view state, such as another mode, switch
        // or device. A command alone asks for none, as Start and Probe show.
        bool redraw = false;
    };
    constexpr ScanMode kUnits = ScanMode::UnitIds, kRanges = ScanMode::AddressRanges;
    // The picked device is applied before the click is read: index 1 is unit 9, so pick and probe
    // in one frame give AddressRanges{9, 200, 10} and not unit 3. A step text of 0 queues nothing
    // and leaves error_text empty, as that field serves the unit-ID form. Start pressed in the
    // unit-ID input is ignored while address ranges are open. UnitIds{1, 247, true, 50} comes from
    // the state's default texts.
    const Case cases[] = {
        {"nothing", kUnits, "10", {}, {}, kUnits, 0, false},
        {"a chip", kUnits, "10", {.mode_picked = kRanges}, {}, kRanges, 0, true},
        {"the same chip", kUnits, "10", {.mode_picked = kUnits}, {}, kUnits, 0, false},
        {"Start", kUnits, "10", {.units = {.start_stop = true}}, UnitIds{1, 247, true, 50}, kUnits, 0,
         false},
        {"the switch", kUnits, "10", {.units = {.exceptions_count = false}}, {}, kUnits, 0, true},
        {"Probe", kRanges, "25", {.probe = {.probe_clicked = true}}, AddressRanges{3, 200, 25}, kRanges, 0,
         false},
        {"Probe with a bad step", kRanges, "0", {.probe = {.probe_clicked = true}}, {}, kRanges, 0, false},
        {"a device picked and probed in one frame", kRanges, "10",
         {.probe = {.device_picked = 1, .probe_clicked = true}}, AddressRanges{9, 200, 10}, kRanges, 1, true},
        {"the Unit IDs input in the other mode", kRanges, "10", {.units = {.start_stop = true}}, {}, kRanges,
         0, false},
    };
    // Each case gets its own world, since a step changes the state and the next case must not
    // inherit that.
    for (const Case& c : cases) {
        ScanWorld w;
        // Filled beforehand, because a lookup would ask for a redraw of its own and blur the flag
        // under test; the described count of 0 at the end confirms that none took place.
        w.state.port_description = PortDescription{"ttyUSB0"};
        w.state.mode = c.mode;
        w.state.step_text = c.step_text;
        const ScanViewStep step = w.step(c.in);
        const auto& commands = step.outcome.commands;
        if (c.start) {
            ASSERT_EQ(commands.size(), 1u) << c.what;
            const auto& start = std::get<eng::cmd::StartScan>(commands[0]);
            EXPECT_EQ(start.conn, "bench") << c.what;
            EXPECT_EQ(start.params, *c.start) << c.what;
        } else {
            EXPECT_TRUE(commands.empty()) << c.what;
        }
        EXPECT_EQ(w.state.mode, c.mode_after) << c.what;
        EXPECT_EQ(w.state.device_index, c.device_after) << c.what;
        EXPECT_FALSE(w.state.error_text) << c.what;
        EXPECT_EQ(step.redraw, c.redraw) << c.what;
        EXPECT_FALSE(step.outcome.toast) << c.what;
        EXPECT_EQ(w.described, 0) << c.what;
    }
}

TEST(ScanViewStep, StartRefusedStopAndTheRowsButtons) {
    ScanWorld w;
    w.state.port_description = PortDescription{"ttyUSB0"};
    // Unit IDs start at 1, so 0 makes the form refuse before a command is queued.
    w.state.from_text = "0";
    ScanViewStep step = w.step({.units = {.start_stop = true}});
    EXPECT_TRUE(step.outcome.commands.empty());
    EXPECT_EQ(w.state.error_text, "from must be a unit ID from 1 to 247");
    EXPECT_TRUE(step.redraw) << "the refusal shows at once";
    step = w.step({.units = {.start_stop = true}});
    // The error text is already the same, so nothing visible changes. Comparing old and new text
    // keeps repeated clicks from asking for frames without need.
    EXPECT_FALSE(step.redraw) << "the same refusal again";

    // A scan of any mode running here: the button stops it.
    eng::ScanState probe;
    probe.connection_id = "bench";
    probe.params = eng::scan_params::AddressRanges{3, 200, 10};
    // The open mode is still unit IDs while the running scan is a probe. The from text is also
    // still bad, yet the stop goes through, since it does not read the form.
    probe.running = true;
    w.status.scan = probe;
    step = w.step({.units = {.start_stop = true}});
    ASSERT_EQ(step.outcome.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<eng::cmd::CancelScan>(step.outcome.commands[0]));

    // The table's buttons leave their requests for the pane host.
    eng::ScanState units;
    units.connection_id = "bench";
    units.params = eng::scan_params::UnitIds{1, 20, true, 50};
    // Unit 3 is one of the bench's devices and gets Open; unit 12 is not and gets Add as device.
    units.unit_rows = {eng::UnitScanRow{3, eng::ScanAnswered{7}, 900},
                       eng::UnitScanRow{12, eng::ScanAnswered{7}, 900}};
    w.status.scan = units;
    // Raised by hand, as the engine would, so that the step's frame rebuilds the table before the
    // row index is used.
    ++w.status.revision;
    w.step({.units = {.open_row = 0}});
    EXPECT_EQ(w.state.pending_open_unit, 3);
    step = w.step({.units = {.add_row = 1}});
    ASSERT_TRUE(w.state.pending_add_device);
    EXPECT_EQ(w.state.pending_add_device->unit, 12);
    // Opening or adding a device is not the engine's work, so the request waits in the state and
    // no command is queued.
    EXPECT_TRUE(step.outcome.commands.empty());
}

TEST(ScanViewStep, AddToMapWritesTheMapOfTheDrawnDevice) {
    ScanWorld w;
    w.state.port_description = PortDescription{"ttyUSB0"};
    w.state.mode = ScanMode::AddressRanges;
    w.publish_probe();
    // Row 0 is the holding row, where addresses 5-9 are missing from the map; hence the five
    // registers in the toast.
    const ScanViewStep step = w.step({.probe = {.add_row = 0}});
    EXPECT_TRUE(step.redraw);
    ASSERT_EQ(step.outcome.commands.size(), 1u);
    // The file is written by the step itself; the command then tells the engine to read the same
    // file again.
    EXPECT_EQ(std::get<eng::cmd::ReloadMap>(step.outcome.commands[0]).map_file, "boiler.korvelmap.json");
    ASSERT_TRUE(step.outcome.toast);
    EXPECT_EQ(step.outcome.toast->title, "Added 5 registers to the map");
    EXPECT_TRUE(std::filesystem::exists(w.dir / "boiler.korvelmap.json"));
    // The next frame compares with the saved map.
    EXPECT_EQ((*w.frame().probe->rows)[0].missing, 0u);

    // A row past the table asks nothing.
    const ScanViewStep past = w.step({.probe = {.add_row = 9}});
    EXPECT_TRUE(past.outcome.commands.empty());
    EXPECT_FALSE(past.outcome.toast);
}

TEST(ScanViewStep, DescribesTheSerialPortOnceAndDrawsAgain) {
    ScanWorld w;
    // An empty input still does work: the step looks up the serial port when it has no description
    // yet.
    ScanViewStep step = w.step({});
    EXPECT_EQ(w.described, 1);
    EXPECT_TRUE(step.redraw) << "the summary names the port from the next frame on";
    EXPECT_EQ(w.frame().summary, "ttyUSB0 \xC2\xB7 19200 8E1");
    step = w.step({});
    EXPECT_EQ(w.described, 1);
    EXPECT_FALSE(step.redraw);

    ScanWorld tcp;
    // Changed before the first step, so the describer never gets a path for this connection.
    tcp.status.connections[0].profile.transport = eng::TcpTransport{"h", 502};
    EXPECT_FALSE(tcp.step({}).redraw);
    EXPECT_EQ(tcp.described, 0);
    EXPECT_FALSE(tcp.state.port_description);
}

}  // namespace
}  // namespace korvel::app
