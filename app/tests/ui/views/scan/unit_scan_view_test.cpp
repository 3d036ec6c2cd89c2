// The Scan tab in frames: the header's chips and summary, Start and Stop, the refusal of bad texts,
// the time-out advice, the progress line and the table's Open and Add as device.
#include "ui/views/scan/scan_view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "korvel/core/sample_maps.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/support/view_world.hpp"

namespace korvel::ui {
namespace {

using testing::joined_texts;
using testing::KitHarness;
using testing::Views;
namespace eng = korvel::engine;

// Feeds hand-made scan states to show_scan_view and checks what it paints and what a click leaves
// behind; no engine runs. A test changes state, width or the published scan, draws a frame and
// then clicks by label, which relies on the layout of the frame drawn last. Start and Stop put
// commands into v.queue, whereas Open and Add as device leave pending fields in state. The id
// "line" ties the view state, the connection and the scan together: a scan with another connection
// id is treated as not belonging to this tab.
struct UnitScanWorld {
    Views v;
    app::ScanViewState state{"line"};
    // Wide enough for the header to stay on one row; the scene reads it anew in each frame, so a
    // test can narrow the view between frames.
    float width = 1400;
    // Declared last and therefore destroyed first, before the members that its scene refers to.
    KitHarness h;

    explicit UnitScanWorld(eng::TransportProfile transport = eng::TcpTransport{"192.168.1.20", 502}) {
        eng::ConnStatus c;
        c.profile.id = "line";
        c.profile.transport = std::move(transport);
        eng::UnitStatus known;
        // The one configured unit: a scan row for unit 2 shows this map file and offers Open,
        // while other units that answer can be added as devices.
        known.unit = 2;
        known.map_file = "pump.korvelmap.json";
        c.units.push_back(std::move(known));
        v.status.connections.push_back(std::move(c));
        v.status.revision = 1;
        // These maps are what the table's guesses, the file names ending in "?", are drawn from.
        for (auto& [file, map] : core::sample_maps())
            v.store.map_files.emplace(file, std::make_shared<const core::Map>(std::move(map)));
        // The lambda keeps the address of this object, so a world must not be copied or moved once
        // it is built.
        h.scene([this](Ui& ui) {
            ViewContext ctx = v.context();
            Ui area = ui.child(Rect{0, 0, width, 700}, Flow::TopDown, 0x77u);
            show_scan_view(area, ctx, v.status.connections[0], state);
        });
    }
    void publish(eng::ScanState scan) {
        v.status.scan = std::move(scan);
        // The revision rises with the scan, so a published scan counts as a new status.
        ++v.status.revision;
    }
};

// A scan of units 1 to 20 with exceptions counting as present and a 50 ms time-out. Rows, times
// and gateway counts stay at their defaults for the test to fill in.
eng::ScanState uv_scan(std::uint32_t done, std::uint32_t total, bool running) {
    eng::ScanState s;
    s.connection_id = "line";
    s.params = eng::scan_params::UnitIds{1, 20, true, 50};
    s.done = done;
    s.total = total;
    s.running = running;
    return s;
}

TEST(UnitScanView, StartQueuesTheScanOfTheTexts) {
    UnitScanWorld w;
    w.h.frame();
    EXPECT_EQ(w.h.texts("Not run yet").size(), 1u);
    EXPECT_EQ(w.h.texts("No scan yet").size(), 1u);
    EXPECT_EQ(w.h.texts("each probe is its own socket transaction").size(), 1u);
    // The estimate for the default range 1 to 247: 247 × 50 ms = 12,350 ms, painted as 12.4 s.
    EXPECT_EQ(w.h.texts("247 \xC3\x97 50 ms \xE2\x89\x88 12.4 s").size(), 1u);
    w.state.from_text = "5";
    w.state.to_text = "9";
    w.h.click("Start");
    ASSERT_EQ(w.v.queue.size(), 1u);
    const auto& start = std::get<eng::cmd::StartScan>(w.v.queue[0]);
    EXPECT_EQ(start.conn, "line");
    // The changed texts arrive as 5 and 9; the switch and the time-out were left alone and arrive
    // as their defaults, true and 50.
    EXPECT_EQ(std::get<eng::scan_params::UnitIds>(start.params), (eng::scan_params::UnitIds{5, 9, true, 50}));
}

TEST(UnitScanView, TheProbePickedGoesWithStart) {
    UnitScanWorld w;
    w.h.frame();
    // The selector sits in the header between the time-out and the switch, showing the FC03 probe.
    EXPECT_EQ(w.h.texts("FC03 holding 0 \xC3\x97 1").size(), 1u);
    const Rect probe = w.h.require("probe").rect;
    EXPECT_EQ(probe.y, w.h.require("timeout").rect.y);
    EXPECT_GT(probe.x, w.h.require("timeout").rect.x);
    // The first click opens the selector and the second picks the entry by its label.
    w.h.click("probe");
    w.h.click("FC01 coil 0 \xC3\x97 1");
    w.h.frame();
    EXPECT_EQ(w.state.probe_choice, 2);
    EXPECT_EQ(w.h.texts("FC01 coil 0 \xC3\x97 1").size(), 1u);
    w.h.click("Start");
    ASSERT_EQ(w.v.queue.size(), 1u);
    // Range, switch and time-out are the defaults, so the probe kind is the one difference that
    // picking an entry may make to the command.
    eng::scan_params::UnitIds expected{1, 247, true, 50};
    expected.probe = core::RegisterKind::Coil;
    EXPECT_EQ(std::get<eng::scan_params::UnitIds>(std::get<eng::cmd::StartScan>(w.v.queue[0]).params), expected);

    // While the scan runs the selector rests, as the texts do.
    w.publish(uv_scan(3, 20, true));
    w.h.frames(2);
    EXPECT_FALSE(w.h.require("probe").enabled);
}

TEST(UnitScanView, ABadStartSaysWhyUntilAGoodOne) {
    UnitScanWorld w;
    // Zero lies just below the lowest accepted unit ID.
    w.state.from_text = "0";
    w.h.frame();
    EXPECT_EQ(w.h.texts("\xE2\x80\x94").size(), 1u) << "the estimate is a dash";
    EXPECT_TRUE(w.h.texts("from must be a unit ID from 1 to 247").empty()) << "shown only after a click";
    w.h.click("Start");
    w.h.frame();
    // The refused Start must queue nothing; the reason is painted in the header instead.
    EXPECT_TRUE(w.v.queue.empty());
    EXPECT_EQ(w.h.texts("from must be a unit ID from 1 to 247").size(), 1u);
    w.state.from_text = "1";
    w.h.frame();  // the estimate widens and moves the button
    w.h.click("Start");
    w.h.frame();
    EXPECT_EQ(w.v.queue.size(), 1u);
    EXPECT_TRUE(w.h.texts("from must be a unit ID from 1 to 247").empty());
}

TEST(UnitScanView, StopCancelsAScanOfAnyModeOnThisConnection) {
    UnitScanWorld w;
    w.publish(uv_scan(4, 20, true));
    w.h.frame();
    // The unit being probed is the first unit plus the number done: 1 + 4 = 5.
    EXPECT_EQ(w.h.texts("Probing unit 5 of 1\xE2\x80\x93"
                        "20")
                  .size(),
              1u);
    EXPECT_EQ(w.h.item("Start"), nullptr);
    w.h.click("Stop");
    ASSERT_EQ(w.v.queue.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<eng::cmd::CancelScan>(w.v.queue[0]));

    // An address-range probe running here: no rows or progress of it, but Stop cancels it.
    eng::ScanState probe = uv_scan(0, 80, true);
    // Here 80 probes fit the parameters: 200 addresses in blocks of 10 make 20 reads for each of
    // the four tables.
    probe.params = eng::scan_params::AddressRanges{2, 200, 10};
    w.publish(std::move(probe));
    w.h.frame();
    // The unit scan's summary ignores a probe of the other mode, yet the button still follows the
    // connection's running scan.
    EXPECT_EQ(w.h.texts("Not run yet").size(), 1u);
    EXPECT_NE(w.h.item("Stop"), nullptr);

    // Another connection's scan is none of this tab's business.
    eng::ScanState other = uv_scan(3, 20, true);
    other.connection_id = "line-2";
    w.publish(std::move(other));
    w.h.frame();
    EXPECT_NE(w.h.item("Start"), nullptr);
}

TEST(UnitScanView, RowsOpenAConfiguredUnitAndAddAnother) {
    UnitScanWorld w;
    eng::ScanState scan = uv_scan(20, 20, false);
    // One row per case: a configured unit, an unknown one whose reply suggests a map, an
    // exception, and a reply that carries no value.
    scan.unit_rows = {eng::UnitScanRow{2, eng::ScanAnswered{7}, 1400},
                      eng::UnitScanRow{10, eng::ScanAnswered{0xFF48}, 2600},
                      eng::UnitScanRow{12, eng::ScanException{2}, 900},
                      eng::UnitScanRow{14, eng::ScanAnswered{std::nullopt}, 900}};
    w.publish(std::move(scan));
    w.h.frame();
    EXPECT_EQ(w.h.texts("pump.korvelmap.json \xC2\xB7 configured").size(), 1u);
    EXPECT_EQ(w.h.texts(std::string(core::kColdRoomMapFile) + "?").size(), 1u);
    EXPECT_EQ(w.h.texts("exception 02 \xE2\x86\x92 present").size(), 1u);
    EXPECT_EQ(w.h.texts("0xFF48").size(), 1u);
    // Reply times are in microseconds and painted as rounded milliseconds: 2600 becomes 3 ms,
    // while 1400 and 900 both become 1 ms, which leaves this text unique.
    EXPECT_EQ(w.h.texts("3 ms").size(), 1u);
    EXPECT_EQ(w.h.texts("valve-expansion.korvelmap.json?").size(), 1u) << "the coil-only sample map";
    EXPECT_EQ(w.h.texts("holding 0 does not exist; a coil-only module answers 02").size(), 1u);
    EXPECT_EQ(w.h.texts("unknown").size(), 1u) << "a reply without words";
    // The two dashes belong to unit 12, which gave an exception, and unit 14, whose answer holds
    // no value.
    EXPECT_EQ(w.h.texts("\xE2\x80\x94").size(), 2u) << "no holding 0 for it or the exception";
    // The unit that gave an exception is included, as exceptions count as present in this scan.
    EXPECT_EQ(w.h.texts("4").size(), 1u) << "the count of units present";

    w.h.click("Open");
    EXPECT_EQ(w.state.pending_open_unit, 2);
    // Several rows offer this button; the click reaches the first of them, unit 10.
    w.h.click("Add as device");
    ASSERT_TRUE(w.state.pending_add_device);
    EXPECT_EQ(w.state.pending_add_device->unit, 10);
    // The guess is handed on as a plain file name, without the question mark painted in the table.
    EXPECT_EQ(w.state.pending_add_device->map_file, core::kColdRoomMapFile);
    // Neither button sends a command: both leave a request in the state.
    EXPECT_TRUE(w.v.queue.empty());
}

TEST(UnitScanView, AFinishedScanWithoutAnswers) {
    UnitScanWorld w;
    eng::ScanState scan = uv_scan(20, 20, false);
    scan.started_us = 1'000'000;
    scan.finished_us = 31'000'000;
    // The age is 61 s − 31 s = 30 s. Counting from the start at 1 s would give 60 s, so the
    // expected text tells the two apart.
    w.v.status.changed_at = 61'000'000;
    w.publish(std::move(scan));
    w.h.frame();
    EXPECT_EQ(w.h.texts("Finished 30 s ago").size(), 1u) << "counted from the scan's end";
    EXPECT_EQ(w.h.texts("No unit answered").size(), 1u);
    EXPECT_EQ(w.h.texts("0").size(), 1u);
}

TEST(UnitScanView, SerialHeaderAndAdviceBehindAnFtdi) {
    core::LineSettings line;
    line.baud = 19200;
    line.parity = core::Parity::Even;
    UnitScanWorld w(eng::RtuTransport{"/dev/ttyUSB0", line});
    w.state.port_description = app::PortDescription{"ttyUSB0", "FTDI FT232R", true, 16, false};
    // The known unit answers in 18 ms on average. The 20 ms time-out set below lies above that and
    // is still advised against, because the advice asks for a margin.
    w.v.status.connections[0].units[0].stats.avg_us = 18'000;
    w.state.timeout_text = "20";
    w.h.frame();
    EXPECT_EQ(w.h.texts("ttyUSB0 \xC2\xB7 19200 8E1").size(), 1u);
    // 247 probes of 44.6 ms each: 4.6 ms for the request at 19200 8E1, the 20 ms time-out, 20 ms of quiet.
    EXPECT_EQ(w.h.texts("247 \xC3\x97 45 ms \xE2\x89\x88 11.0 s").size(), 1u);
    EXPECT_EQ(w.h.texts("worst case 11.0 s").size(), 1u);
    // The advice is compared as joined text, so it may be painted in several pieces.
    const std::string advice = joined_texts(w.h, current_theme().text);
    EXPECT_NE(
        advice.find("A timeout under ~25 ms would miss them; 20 ms would miss them; use at least 25 ms."),
        std::string::npos)
        << advice;
}

TEST(UnitScanView, TheProgressBarShowsWhileAScanRuns) {
    UnitScanWorld w;
    w.publish(uv_scan(5, 20, true));
    w.h.frame();
    // The bar is 4 px high across the width: its track and, for 5 of 20, a quarter in the primary colour;
    // both inside the clip in force, so that they reach the screen.
    std::vector<PaintOp> bar;
    // Fills are picked by the bar's height and by lying below the progress text; at(0) throws if
    // that text is missing, which fails the test.
    for (const PaintOp& op : w.h.ops_of(PaintKind::Fill))
        if (op.rect.height == 4 && op.rect.y > w.h.texts("Probing unit 6 of 1\xE2\x80\x93"
                                                         "20")
                                                   .at(0)
                                                   .rect.y)
            bar.push_back(op);
    // The track is painted first and the filled part over it, so bar[0] is the full width and
    // bar[1] the progress, 5 / 20 = 1/4 of it.
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[1].color, current_theme().primary);
    EXPECT_FLOAT_EQ(bar[1].rect.width, bar[0].rect.width / 4);
    for (const PaintOp& op : bar) {
        EXPECT_GE(op.rect.y, op.clip.y) << "clipped away";
        EXPECT_LE(op.rect.y + op.rect.height, op.clip.y + op.clip.height) << "clipped away";
    }
}

TEST(UnitScanView, AGatewaysAbsentUnitsAreSaidOnTheProgressLine) {
    UnitScanWorld w;
    eng::ScanState scan = uv_scan(20, 20, false);
    scan.gateway_no_device = 19;
    // One unit answers and 19 are reported absent, which accounts for the 20 probes; the absent
    // ones must not enter the count of units present.
    scan.unit_rows = {eng::UnitScanRow{3, eng::ScanAnswered{100}, 900}};
    w.publish(std::move(scan));
    w.h.frame();
    EXPECT_EQ(w.h.texts("the gateway reported no device at 19 units").size(), 1u);
    EXPECT_EQ(w.h.texts("1").size(), 1u) << "one unit present";
}

TEST(UnitScanView, ANarrowHeaderWrapsAndStillWorks) {
    UnitScanWorld w;
    w.h.frame();
    const float one_row = w.h.require("Start").rect.y;
    EXPECT_EQ(w.h.texts("estimated").size(), 1u);
    w.width = 420;
    w.h.frame();
    // The margin of 40 px keeps a small vertical shift within the same row from passing as a wrap.
    EXPECT_GT(w.h.require("Start").rect.y, one_row + 40) << "the button moved to a later row";
    EXPECT_LE(w.h.require("Start").rect.x + w.h.require("Start").rect.width, 420.0f);
    w.width = 150;
    w.h.frame();
    EXPECT_TRUE(w.h.texts("estimated").empty()) << "no room for the estimate's label";
    // The label gives way but the estimate itself stays, even at 150 px.
    EXPECT_EQ(w.h.texts("247 \xC3\x97 50 ms \xE2\x89\x88 12.4 s").size(), 1u);
    w.h.click("Start");
    EXPECT_EQ(w.v.queue.size(), 1u);
}

TEST(UnitScanView, TheTextsRestWhileAScanRuns) {
    UnitScanWorld w;
    w.publish(uv_scan(2, 20, true));
    w.h.frame();
    w.h.click("timeout");
    w.h.type("7");
    // The key press must not reach the field while the scan runs, so the default stays.
    EXPECT_EQ(w.state.timeout_text, "50");
    w.publish(uv_scan(20, 20, false));
    w.h.frame();
    w.h.click("timeout");
    w.h.type("7");
    // Checks just that the text changed, since where the 7 lands depends on the caret and the
    // selection.
    EXPECT_NE(w.state.timeout_text, "50") << "editable again once it stopped";
}

TEST(UnitScanView, ChipsSwitchTheModeAndTheSwitchFlipsExceptions) {
    UnitScanWorld w;
    w.h.frame();
    w.h.click("Address ranges");
    EXPECT_EQ(w.state.mode, app::ScanMode::AddressRanges);
    w.h.click("Unit IDs");
    EXPECT_EQ(w.state.mode, app::ScanMode::UnitIds);
    w.h.frame();  // the frame of the click was the probe's: the next one is of the unit scan
    w.h.click("Exception counts as present");
    EXPECT_FALSE(w.state.exceptions_count);
}

// What the table is opened for (each unit, its reply and the row's buttons) lies in view without
// scrolling sideways at the usual window sizes and in a pane of a split; the other columns give way.
TEST(UnitScanView, TheAnswerColumnsAndButtonsStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        SCOPED_TRACE(area.what);
        UnitScanWorld w;
        // The area's width alone is taken over; the scene keeps its height of 700, which the
        // rectangle below has to match.
        w.width = area.rect.width;
        eng::ScanState scan = uv_scan(20, 20, false);
        // One configured and one unconfigured unit, so that the table holds one Open and one Add
        // as device button to look for.
        scan.unit_rows = {eng::UnitScanRow{2, eng::ScanAnswered{7}, 1400},
                          eng::UnitScanRow{10, eng::ScanAnswered{0xFF48}, 2600}};
        w.publish(std::move(scan));
        w.h.frames(2);
        for (std::string_view title : {"unit", "reply"}) testing::expect_header_in_view(w.h, title);
        const Rect table{0, 0, area.rect.width, 700};
        testing::expect_item_in_view(w.h, "Open", table);
        testing::expect_item_in_view(w.h, "Add as device", table);
    }
}

}  // namespace
}  // namespace korvel::ui
