// The device view's banners: their texts, their layout and their buttons' effects.
#include "ui/views/device/device_banners.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/text.hpp"
#include "model/workbench/problems.hpp"
#include "support/running_engine.hpp"
#include "support/temp_dir.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/support/device_scene.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/connect_failure.hpp"
#include "ui/views/device/device_view.hpp"

namespace korvel::ui {
namespace {

using testing::DeviceScene;
using testing::joined_texts;
using testing::KitHarness;
using testing::Views;

// Checks the banners from their wording up to whole frames. The text tests pass in fixed clock
// values, so ages and back-offs come out exact, and one test takes its failure from a running
// engine instead. The scene tests draw the device view over demo data, then read the painted
// texts, the queued commands and the flags that buttons set in the view state. Where a test
// changes a link or an alarm value it raises the status revision before the next frame, because
// the alarm line is cached by revision. The lookup helpers return pointers into the status, so
// writes through them change what the view draws.
engine::ConnStatus* find(engine::SharedState& s, std::string_view id) {
    return engine::find_conn_status(s.connections, id);
}
// The connection must exist, since the result of find is dereferenced unchecked; a unit that is
// not on it gives nullptr.
engine::UnitStatus* find_unit(engine::SharedState& s, std::string_view id, std::uint8_t unit) {
    for (engine::UnitStatus& u : find(s, id)->units)
        if (u.unit == unit) return &u;
    return nullptr;
}

// Builds a present reading of one word. The time is in microseconds, on the same clock as the
// "now" handed to the text functions.
engine::ValueSlot slot(std::uint16_t word, std::uint64_t at = 0) {
    engine::ValueSlot s;
    s.present = true;
    s.count = 1;
    s.words[0] = word;
    s.at_us = at;
    return s;
}

// ---- Texts ----

TEST(DeviceBanners, ConnectionProblemTexts) {
    // The three values are the reason, an optional hint and the time of the failure, here 100 s,
    // which the age cases below add to.
    const engine::link_state::Failed refused{"Connection refused (os error 111)", std::nullopt,
                                             100 * engine::micros_per_second};
    // A serial title names no port, while the TCP title just below adds host and port. The "(os
    // error 111)" tail is dropped in both.
    EXPECT_EQ(conn_problem_title(refused, engine::RtuTransport{"/dev/ttyUSB0", {}, false}),
              "Connection refused.");
    EXPECT_EQ(conn_problem_title(refused, engine::TcpTransport{"10.0.0.5", 502, std::nullopt}),
              "Connection refused 10.0.0.5:502.");
    // A reason that is not recognised falls back to the general title.
    EXPECT_EQ(conn_problem_title({"weird", std::nullopt, 0}, engine::RtuTransport{}), "Connection failed.");

    struct Case {
        std::uint64_t after_s;
        const char* age;
    };
    const engine::TransportProfile tcp = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    // Both sides of each change of unit. Ages are cut, not rounded: 3599 s is 59.98 minutes and
    // still reads 59 min.
    for (const Case& c :
         std::vector<Case>{{59, "59 s ago"}, {60, "1 min ago"}, {3599, "59 min ago"}, {3600, "1 h ago"}})
        EXPECT_EQ(conn_problem_detail(refused, tcp, (100 + c.after_s) * engine::micros_per_second),
                  fmt::format("Last try {}; nothing is polled until it connects.", c.age));
    const engine::link_state::Failed hinted{"refused", "Is the gateway up?", 0};
    // The hint follows as a sentence of its own after the fixed text.
    EXPECT_EQ(conn_problem_detail(hinted, tcp, 5 * engine::micros_per_second),
              "Last try 5 s ago; nothing is polled until it connects. Is the gateway up?");
    // A failure the title cannot name keeps its reason in the detail.
    const engine::link_state::Failed unnamed{"/dev/ttyS0: Inappropriate ioctl for device", std::nullopt, 0};
    // The reason's leading "/dev/ttyS0: " is the port itself and is left out, so only the system's
    // words stand after the age.
    EXPECT_EQ(conn_problem_detail(unnamed, engine::RtuTransport{"/dev/ttyS0", {}, false}, 0),
              "Last try 0 s ago: Inappropriate ioctl for device; nothing is polled until it connects.");
}

// Ages follow the clock: the next frame is asked for when the shown figure changes.
TEST(DeviceBanners, FailureAgeChangesAtTheNextWholeUnit) {
    // The first argument is now and the second the time of the failure, so every age is measured
    // from a stamp of 1000 µs. At 90 s the banner reads 1 min until 120 s, hence 30 s to wait;
    // 7800 s is 2 h 10 min, and the figure turns at 10800 s, hence 3000 s.
    constexpr std::uint64_t s = engine::micros_per_second;
    const struct {
        std::uint64_t age_us;
        double next_s;
    } cases[] = {
        {0, 1.0},          {300'000, 0.7},       {59 * s, 1.0},          {60 * s, 60.0},
        {90 * s, 30.0},    {3599 * s + 1, 1.0}, {3600 * s, 3600.0},     {7200 * s + 600 * s, 3000.0},
    };
    // The tolerance covers the case one microsecond past 3599 s, whose exact wait is 0.999999 s.
    for (const auto& c : cases) EXPECT_NEAR(failure_age_next_change(1000 + c.age_us, 1000), c.next_s, 1e-5) << c.age_us;
    EXPECT_NEAR(failure_age_next_change(0, 5 * s), 1.0, 1e-9);  // a failure stamped after now reads "0 s"
}

TEST(DeviceBanners, BackOffRoundsUpAndLastReadWrapsTheDay) {
    // One microsecond over a second counts as two, so the banner does not promise a try too early.
    // A deadline already past, 5 against 10, gives 0 instead of wrapping round in unsigned
    // arithmetic.
    EXPECT_EQ(backoff_seconds(1'000'001, 0), 2u);
    EXPECT_EQ(backoff_seconds(1'000'000, 0), 1u);
    EXPECT_EQ(backoff_seconds(5, 10), 0u);

    core::Map map;
    map.registers.resize(3);
    engine::UnitStatus u;
    u.map = std::make_shared<const core::Map>(map);
    u.values.resize(3);
    // Local time is in seconds and now in microseconds; the reading's age links the two. The
    // newest reading is 3700 s old, and 00:30:00 less 1 h 1 min 40 s is 23:28:20 on the day
    // before.
    const std::int64_t local_now = 10 * 86'400 + 30 * 60;  // 00:30:00
    const std::uint64_t now = 5000 * engine::micros_per_second;
    EXPECT_EQ(last_good_read_text(u, now, local_now), "none yet");
    u.values[0] = slot(1, now - 4000 * engine::micros_per_second);
    u.values[1] = slot(1, now - 3700 * engine::micros_per_second);  // the newest
    EXPECT_EQ(last_good_read_text(u, now, local_now), "23:28:20");
    // A reading past the end of the map is not the unit's.
    u.values.push_back(slot(1, now));
    EXPECT_EQ(last_good_read_text(u, now, local_now), "23:28:20");

    EXPECT_EQ(unit_problem_title(41), "Unit 41 is not answering.");
    // The arguments are the timeouts in a row, the timeout in ms, the seconds to the next try and
    // the finished last-read text.
    EXPECT_EQ(unit_problem_detail(3, 300, 5, "none yet"),
              "3 timeouts of 300 ms in a row; polling backs off and tries again in 5 s. Values below are the "
              "last good read, none yet.");
}

// ---- The banner ----

TEST(DeviceBanner, ButtonsAtTheRightWhenWideAndUnderTheTextWhenNarrow) {
    const ButtonSpec buttons[] = {{.label = "Edit connection", .compact = true},
                                  {.label = "Retry", .compact = true}};
    // The layout switches at 480 px, so one width lies just below the limit and the other exactly
    // on it. Each gets a fresh harness.
    for (const float width : {479.0f, 480.0f}) {
        KitHarness h;
        float top = 0;
        h.scene([&](Ui& ui) {
            Ui pane = ui.child(Rect{0, 0, width, 400}, Flow::TopDown, 7);
            // Taken before the banner is drawn, as drawing moves the cursor on; the button's
            // height in the wide form is measured from here.
            top = pane.cursor().y;
            show_device_banner(pane, pane.theme(), BannerSeverity::Error, pane.theme().danger, "Title.",
                               "Detail.", buttons);
        });
        h.frame();
        const Rect edit = h.require("Edit connection").rect;
        const Rect retry = h.require("Retry").rect;
        const Rect title = h.texts("Title.").at(0).rect;
        if (width < 480) {
            EXPECT_LT(edit.x, retry.x);
            EXPECT_GT(edit.y, title.y + title.height - 1);
            // Under the text, past the icon and its gap.
            EXPECT_FLOAT_EQ(edit.x, 12 + 22);
        } else {
            // In the wide form the buttons are set from the right edge inwards: the first in the
            // array, Edit connection, ends 8 px from the edge, at 472, and Retry stands to its
            // left. The narrow form keeps the array's order from left to right.
            EXPECT_LT(retry.x, edit.x);
            EXPECT_FLOAT_EQ(edit.x + edit.width, width - 8);
            EXPECT_LT(std::abs(edit.y + edit.height / 2 - (top + 4 + 14)), 1.0f);
        }
    }
}

// A serial connect to a path that is no terminal, through a running engine: the reason the system gave
// is on the banner and on the Problems line, not only in the log.
TEST(DeviceBanners, SerialConnectFailureShowsItsReason) {
    const app::testing::TempDir dir;
    const std::filesystem::path port = dir.path() / "not-a-tty";
    // An empty regular file can be opened, but it refuses terminal settings, which is where
    // "Inappropriate ioctl for device" comes from. A missing path would fail with another reason.
    app::testing::spit(port, "");
    // Declared after the directory, so it is destroyed first and the engine is gone before its
    // files are removed.
    app::testing::RunningEngine running(dir.path());
    ASSERT_TRUE(running.handle) << running.error;
    engine::ConnectionProfile profile;
    profile.id = "line";
    profile.name = "Line";
    profile.transport = engine::RtuTransport{port.string(), core::LineSettings{}, false};
    // The profile has to be sent before Connect, which names the connection only by its id.
    running.handle->sender.send(engine::cmd::OpenConnectionNoPoll{profile});
    running.handle->sender.send(engine::cmd::Connect{"line"});
    // Returns a copy of the status, so the checks below can read it after with_read has returned.
    const auto failed = [&] {
        return running.shared->with_read([](const engine::SharedState& st) -> std::optional<engine::ConnStatus> {
            for (const engine::ConnStatus& c : st.connections)
                if (std::holds_alternative<engine::link_state::Failed>(c.link)) return c;
            return std::nullopt;
        });
    };
    std::optional<engine::ConnStatus> conn;
    // The predicate stores what it finds, so the checks use the very snapshot that ended the wait.
    running.wait_until([&] { return (conn = failed()).has_value(); });
    ASSERT_TRUE(conn) << "the connect to a regular file fails";

    const auto& failure = std::get<engine::link_state::Failed>(conn->link);
    EXPECT_EQ(conn_problem_title(failure, conn->profile.transport), "Connection failed.");
    // Now is derived from the engine's own stamp, which keeps the age at 3 s however long the
    // connect took.
    EXPECT_EQ(conn_problem_detail(failure, conn->profile.transport, failure.at + 3 * engine::micros_per_second),
              "Last try 3 s ago: Inappropriate ioctl for device; nothing is polled until it connects.");
    const std::vector<app::Problem> problems = app::connection_problems(*conn, failure.at);
    ASSERT_EQ(problems.size(), 1u);
    // The Problems line has no separate detail for this, so the reason goes into its title and the
    // port into its subject.
    EXPECT_EQ(problems[0].title, "Connection failed: Inappropriate ioctl for device");
    EXPECT_EQ(problems[0].subject, port.string());
}

// ---- In the device view, over the demo world ----

TEST(DeviceBanners, FailedConnectionOffersRetryAndEditConnection) {
    DeviceScene s("pump", 1);
    EXPECT_EQ(s.h.texts("Connection refused 192.168.50.31:502.").size(), 1u);
    EXPECT_NE(joined_texts(s.h, current_theme().text_muted).find("Last try 12 min ago; nothing is polled"),
              std::string::npos);
    EXPECT_TRUE(s.h.texts("Unit 1 is not answering.").empty());

    s.h.click("Retry");
    ASSERT_EQ(s.v.queue.size(), 1u);
    EXPECT_EQ(std::get<engine::cmd::Connect>(s.v.queue[0]).conn, "pump");
    EXPECT_FALSE(s.state.edit_connection);
    s.h.frame();
    EXPECT_EQ(s.v.queue.size(), 1u);  // one per click
    s.h.click("Edit connection");
    // Edit connection only raises a flag in the view state; the queue still holds just the Connect
    // from Retry.
    EXPECT_TRUE(s.state.edit_connection);
    EXPECT_EQ(s.v.queue.size(), 1u);
}

TEST(DeviceBanners, ClosedTitlesAndDetail) {
    const engine::TcpTransport tcp{"127.0.0.1", 5020};
    EXPECT_EQ(closed_banner_title(engine::link_state::Disconnected{}, tcp), "The connection is closed.");
    EXPECT_EQ(closed_banner_title(engine::link_state::Connecting{}, tcp),
              "Connecting to 127.0.0.1:5020\u2026");
    EXPECT_EQ(closed_banner_detail("10:00:05"),
              "Values below are the last read, 10:00:05; nothing is polled until it connects.");
}

// A disconnected link: the banner says so and offers Connect, the unit's own banner gives way, and
// the last values stay in sight, faint.
TEST(DeviceBanners, ClosedConnectionOffersConnect) {
    DeviceScene s("bench", 41);
    ASSERT_EQ(s.h.texts("Unit 41 is not answering.").size(), 1u);
    // Only the link changes and the unit stays silent, so the unit's banner disappears because the
    // closed link takes precedence.
    find(s.v.status, "bench")->link = engine::link_state::Disconnected{};
    s.v.status.revision += 1;
    s.h.frame();
    EXPECT_EQ(s.h.texts("The connection is closed.").size(), 1u);
    EXPECT_TRUE(s.h.texts("Unit 41 is not answering.").empty());
    s.h.click("Connect");
    ASSERT_EQ(s.v.queue.size(), 1u);
    EXPECT_EQ(std::get<engine::cmd::Connect>(s.v.queue[0]).conn, "bench");

    // While it connects the banner says where, with nothing to click.
    find(s.v.status, "bench")->link = engine::link_state::Connecting{};
    s.v.status.revision += 1;
    s.h.frame();
    EXPECT_TRUE(s.h.texts("The connection is closed.").empty());
    EXPECT_EQ(s.h.item("Connect"), nullptr);
    bool connecting = false;
    // Matched by its start only, since the address that follows depends on the demo profile;
    // ClosedTitlesAndDetail checks a whole title.
    for (const PaintOp& op : s.h.ops_of(PaintKind::Text))
        connecting = connecting || op.text.starts_with("Connecting");
    EXPECT_TRUE(connecting);
}

TEST(DeviceBanners, SilentUnitOffersTryNowAndBus) {
    DeviceScene s("bench", 41);
    EXPECT_EQ(s.h.texts("Unit 41 is not answering.").size(), 1u);
    // Three time-outs of 300 ms; the next try 5 s after the demo's "now".
    EXPECT_NE(joined_texts(s.h, current_theme().text_muted)
                  .find("3 timeouts of 300 ms in a row; polling backs off and tries again in 5 s."),
              std::string::npos);
    s.h.click("Try now");
    ASSERT_EQ(s.v.queue.size(), 1u);
    // The retry is aimed at this one unit, so the command must carry the unit as well as the
    // connection.
    const auto& retry = std::get<engine::cmd::RetryUnitNow>(s.v.queue[0]);
    EXPECT_EQ(retry.conn, "bench");
    EXPECT_EQ(retry.unit, 41);
    s.h.click("Bus");
    // Bus asks for the other view through a flag and queues no command, so the count stays at the
    // one from Try now.
    EXPECT_TRUE(s.state.open_bus);
    EXPECT_EQ(s.v.queue.size(), 1u);
}

TEST(DeviceBanners, AlarmLineOfTheDemoColdRoomIsCachedPerRevision) {
    DeviceScene s("linea", 3);
    ASSERT_TRUE(s.state.cache.alarm_valid);
    EXPECT_EQ(s.state.cache.alarm_title, "alarm_code 3: door open too long.");
    EXPECT_TRUE(
        s.state.cache.alarm_detail.ends_with("status bit 3 door_open is set; status bit 4 alarm is set."))
        << s.state.cache.alarm_detail;
    EXPECT_EQ(s.h.texts("alarm_code 3: door open too long.").size(), 1u);

    // The same revision keeps the line; a new revision recomputes it.
    find_unit(s.v.status, "linea", 3)->values[6] = slot(0);
    s.h.frame();
    EXPECT_EQ(s.state.cache.alarm_title, "alarm_code 3: door open too long.");
    s.v.status.revision += 1;
    s.h.frame();
    // An empty title differs from no title: the room whose code was cleared has "", while the
    // healthy room below has nullopt.
    EXPECT_EQ(s.state.cache.alarm_title, "");
    // Healthy rooms have none.
    DeviceScene calm("linea", 1);
    EXPECT_EQ(calm.state.cache.alarm_title, std::nullopt);
}

TEST(DeviceBanners, MapFailureStandsForTheWholeView) {
    Views v;
    v.status = app::build_fixture();
    engine::UnitStatus* u = find_unit(v.status, "bench", 10);
    // The view needs a map to draw registers. With the map gone and an error set, the banner shows
    // that error under the file's name.
    u->map.reset();
    u->map_error = "expected ',' at line 3";
    app::DeviceViewState state;
    state.connection = "bench";
    state.unit = 10;
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_device_view(ui, ctx, state);
    });
    h.frame();
    EXPECT_EQ(h.texts("cold-room-controller.korvelmap.json could not be loaded.").size(), 1u);
    EXPECT_EQ(h.texts("expected ',' at line 3").size(), 1u);
    EXPECT_EQ(h.item("More"), nullptr);
    EXPECT_FALSE(state.kind.has_value());  // nothing past the banner ran

    // The map is still absent but no longer has a reason, so the general "not loaded" stands in.
    // The revision is not raised, so this text has to follow the status directly.
    u->map_error.reset();
    h.frame();
    EXPECT_EQ(h.texts("not loaded").size(), 1u);
}

TEST(DeviceBanners, MapNoteOnRegistersOnly) {
    Views v;
    v.status = app::build_fixture();
    engine::UnitStatus* u = find_unit(v.status, "bench", 10);
    // The unit holds its map as const, so the note is set on a copy that then replaces the
    // pointer. Other holders of the old map do not see the note.
    core::Map noted = *u->map;
    noted.note = "Firmware 2.1 and later.";
    u->map = std::make_shared<const core::Map>(std::move(noted));
    app::DeviceViewState state;
    state.connection = "bench";
    state.unit = 10;
    KitHarness h;
    h.scene([&](Ui& ui) {
        ViewContext ctx = v.context();
        show_device_view(ui, ctx, state);
    });
    h.frame();
    EXPECT_EQ(h.texts("Firmware 2.1 and later.").size(), 1u);
    // The scene reads the state afresh each frame, so changing the sub-tab here is enough to
    // switch the next one.
    state.sub_tab = app::DeviceView::Chart;
    h.frame();
    EXPECT_TRUE(h.texts("Firmware 2.1 and later.").empty());
}

}  // namespace
}  // namespace korvel::ui
