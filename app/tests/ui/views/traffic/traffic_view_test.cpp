// The traffic table over the demo world's bench line: newest first, scrolled, paused and resumed while
// frames keep arriving, filtered, a clicked row in the inspector, and the footer's copy and decoder
// requests; the Traffic tab and the device tab's Traffic sub-tab both draw it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "model/texts/grid_text.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/traffic/traffic_view.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/tab_body.hpp"
#include "ui/views/traffic/traffic_view.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// The clipboard of the test's GUI context.
struct TrafficTableClipboard {
    // Each copy through ImGui overwrites this, so a test reads it right after the click it is
    // about.
    std::string text;
    // ImGui::GetIO needs a current context, so the harness is declared before this object. The IO
    // keeps the raw this pointer, so the object must stay where it is while frames run.
    TrafficTableClipboard() {
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = this;
        // ImGui takes plain function pointers here, so the lambdas capture nothing and find the
        // object through the user data.
        io.SetClipboardTextFn = [](void* user, const char* t) {
            static_cast<TrafficTableClipboard*>(user)->text = t;
        };
        io.GetClipboardTextFn = [](void* user) {
            return static_cast<TrafficTableClipboard*>(user)->text.c_str();
        };
    }
};

struct TrafficTableWorld {
    testing::Views views;
    app::TrafficViewState state;
    // Stays unset in these tests, so the view is drawn for the whole line; the unit filter inside
    // the state is a separate setting.
    std::optional<std::uint8_t> unit;

    TrafficTableWorld() {
        views.status = app::build_fixture();
        state.connection = "bench";
    }
    // The lookup is dereferenced unchecked: the fixture has to contain the connection "bench".
    engine::ConnStatus& conn() { return *engine::find_conn_status(views.status.connections, "bench"); }
    engine::FrameRing& ring() { return conn().frames; }
    void draw(Ui& ui) {
        ViewContext ctx = views.context();
        show_traffic_view(ui, ctx, state.connection, unit, state);
    }
    // A new exchange after the newest one, published with the next revision.
    const engine::FrameRecord& arrive() {
        engine::FrameRecord r = ring().records.back();
        r.seq += 1;
        // Times are in microseconds: the new exchange starts 1.234 s after the last one ended and
        // takes 20 ms. With the last one at 1'000'000 to 1'050'000, the new one runs from
        // 2'284'000 to 2'304'000.
        const std::uint64_t start = r.end_us + 1'234'000;
        // The wall clock moves by the same distance as the start, 1'284'000 in that example. This
        // must come before start_us is overwritten, or the distance would be zero.
        r.start_wall_us += std::int64_t(start - r.start_us);
        r.start_us = start;
        r.end_us = r.start_us + 20'000;
        ring().push(std::move(r));
        ++views.status.revision;
        return ring().records.back();
    }
};

// The newest exchange that was answered.
const engine::FrameRecord& traffic_table_newest_answered(const engine::FrameRing& ring) {
    // Searches from the back of the ring. A reply alone is not enough: a record whose outcome
    // counts as failed is skipped too.
    auto it = ring.records.rbegin();
    while (it != ring.records.rend() && !(it->reply && app::frame_failed(it->outcome) == false)) ++it;
    // Relies on the search having found one, so the ring must hold at least one successful
    // exchange with a reply.
    return *it;
}

// Formats the time with the local clock conversion, so the expected text follows the time zone of
// the machine running the test. The tests use it to find a record's row.
std::string traffic_table_time(const engine::FrameRecord& r) {
    std::string out;
    app::push_frame_time(out, r, &app::local_wall_us);
    return out;
}

TEST(TrafficTableFrames, ListsTheLineNewestFirstAndInspectsTheNewest) {
    KitHarness h;
    TrafficTableWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    const auto& records = w.ring().records;
    // Enough rows to overflow the table, which the check on the oldest record below depends on.
    ASSERT_GT(records.size(), 40u);

    EXPECT_EQ(h.texts(app::format_thousands(records.size())).size(), 1u);
    EXPECT_EQ(h.texts(" frames").size(), 1u);
    EXPECT_EQ(h.texts(std::string(app::kNewestFirst)).size(), 1u);
    EXPECT_EQ(h.texts(" paused").size(), 0u);
    // The bench line speaks RTU: the legend names its bytes.
    EXPECT_FALSE(h.texts(" low byte first").empty());

    const auto newest = h.texts(traffic_table_time(records.back()));
    const auto older = h.texts(traffic_table_time(records.end()[-2]));
    ASSERT_EQ(newest.size(), 1u);
    ASSERT_EQ(older.size(), 1u);
    // Screen y grows downwards, so the smaller y is the upper row.
    EXPECT_LT(newest[0].a.y, older[0].a.y);
    EXPECT_TRUE(h.texts(traffic_table_time(records.front())).empty()) << "rows out of view are not drawn";
    h.frame();  // the inspector's footer is measured in the first frame

    EXPECT_EQ(h.texts("Frame").size(), 1u);
    // No frame was selected, so the inspector falls back to the newest one.
    EXPECT_EQ(h.texts(app::inspector_subtitle(records.back(), &app::local_wall_us)).size(), 1u);
    EXPECT_FALSE(h.texts("Copy frames").empty());
}

TEST(TrafficTableFrames, ScrollsToOlderFrames) {
    KitHarness h;
    TrafficTableWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    const auto& records = w.ring().records;
    const std::string newest = traffic_table_time(records.back());
    ASSERT_EQ(h.texts(newest).size(), 1u);
    // The wheel acts on what lies under the pointer, so the pointer goes onto a table row first.
    h.move_to(h.texts(newest)[0].a);
    // Negative scrolls down, and the amount is far larger than needed so that the table stops at
    // its end.
    ImGui::GetIO().MouseWheel = -200;
    h.frame();
    h.frame();
    EXPECT_TRUE(h.texts(newest).empty());
    EXPECT_EQ(h.texts(traffic_table_time(records.front())).size(), 1u) << "the oldest frame at the bottom";
}

TEST(TrafficTableFrames, PauseHoldsBackNewFramesUntilResumed) {
    KitHarness h;
    TrafficTableWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    const std::size_t before = w.ring().size();
    // The pause is a sequence number, not a flag. With a limit of 100, arrivals 101 and 102 go
    // into the ring but stay out of the table and its count.
    w.state.pause_limit = w.ring().records.back().seq;
    h.frame();
    EXPECT_EQ(h.texts(" paused").size(), 1u);

    // Turned into text at once, so the check does not depend on the returned reference surviving
    // the next push.
    const std::string later = traffic_table_time(w.arrive());
    w.arrive();
    h.frame();
    EXPECT_TRUE(h.texts(later).empty());
    EXPECT_EQ(h.texts(app::format_thousands(before)).size(), 1u);
    EXPECT_EQ(h.texts(" paused").size(), 1u);

    w.state.pause_limit.reset();
    h.frame();
    EXPECT_EQ(h.texts(later).size(), 1u);
    // Both held back frames appear together. The sum also needs a ring with room left, since
    // dropping old records would lower the count.
    EXPECT_EQ(h.texts(app::format_thousands(before + 2)).size(), 1u);
    EXPECT_TRUE(h.texts(" paused").empty());
}

TEST(TrafficTableFrames, FiltersByUnitAndShowsWhenNothingMatches) {
    KitHarness h;
    TrafficTableWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    // A unit of the line whose exchanges all succeeded.
    std::optional<std::uint8_t> clean;
    // The search does not stop at the first hit, so the last unit without a failed exchange is the
    // one used.
    for (const engine::UnitStatus& u : w.conn().units) {
        bool failed = false;
        for (const engine::FrameRecord& r : w.ring().records)
            failed = failed || (r.unit == u.unit && app::frame_failed(r.outcome));
        if (!failed) clean = u.unit;
    }
    ASSERT_TRUE(clean.has_value());
    const std::uint8_t unit = *clean;
    std::size_t of_unit = 0;
    // Counted straight from the ring, independently of the view's own filtering.
    for (const engine::FrameRecord& r : w.ring().records) of_unit += r.unit == unit ? 1 : 0;
    w.state.unit_filter = unit;
    h.frame();
    EXPECT_EQ(h.texts(app::format_thousands(of_unit)).size(), 1u);

    // With Errors only nothing of that unit passes.
    w.state.errors_only = true;
    h.frame();
    EXPECT_EQ(h.texts("No frame matches").size(), 1u);
    EXPECT_TRUE(h.texts("Frame").empty()) << "no inspector without a frame";

    // Both filters are still set, yet an empty ring must be reported as having no frames rather
    // than as a filter without matches.
    w.ring().clear();
    ++w.views.status.revision;
    h.frame();
    EXPECT_EQ(h.texts("No frames yet").size(), 1u);
}

TEST(TrafficTableFrames, AClickedRowShowsInTheInspector) {
    KitHarness h;
    TrafficTableWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    // The fourth newest: in view without scrolling, and not the newest, which the inspector would
    // show even without a click.
    const engine::FrameRecord& picked = w.ring().records.end()[-4];
    const auto cell = h.texts(traffic_table_time(picked));
    ASSERT_EQ(cell.size(), 1u);
    // A few pixels inward, so the press lands inside the row and not on its edge.
    h.move_to(Point{cell[0].a.x + 4, cell[0].a.y + 4});
    h.press();
    h.release();
    h.frame();
    // The selection holds the sequence number and not a row position, which would shift with each
    // new arrival.
    EXPECT_EQ(w.state.selected_frame, picked.seq);
    EXPECT_EQ(h.texts(app::inspector_subtitle(picked, &app::local_wall_us)).size(), 1u);
    EXPECT_TRUE(h.texts(app::inspector_subtitle(w.ring().records.back(), &app::local_wall_us)).empty());
}

TEST(TrafficTableFrames, FooterCopiesTheFramesAndAsksForTheDecoder) {
    KitHarness h;
    TrafficTableClipboard clipboard;
    TrafficTableWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    // The decoder request carries the reply's bytes, so the chosen frame must have one.
    const engine::FrameRecord& newest = traffic_table_newest_answered(w.ring());
    w.state.selected_frame = newest.seq;
    h.frames(2);
    h.click("Copy frames");
    EXPECT_EQ(clipboard.text, app::copy_frames(newest).clipboard);
    ASSERT_TRUE(w.views.toast.has_value());
    EXPECT_EQ(w.views.toast->title, "Frames copied");

    // The click only leaves a request in the view state; no decoder tab is opened here.
    h.click("Open in decoder");
    ASSERT_TRUE(w.state.pending_decoder.has_value());
    EXPECT_EQ(w.state.pending_decoder->text, app::hex_string(*newest.reply));
}

TEST(TrafficTableFrames, TimedOutExchangeOffersNoDecoder) {
    KitHarness h;
    TrafficTableWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    std::optional<std::uint64_t> timed_out;
    // Keeps the sequence number of the last match, which is the most recent timeout.
    for (const engine::FrameRecord& r : w.ring().records)
        if (std::holds_alternative<engine::frame_outcome::Timeout>(r.outcome)) timed_out = r.seq;
    ASSERT_TRUE(timed_out.has_value()) << "the demo line has a unit that does not answer";
    w.state.selected_frame = timed_out;
    h.frames(2);
    // Shows that the footer was drawn, so the missing decoder button below is not just a missing
    // footer.
    EXPECT_FALSE(h.texts("Copy frames").empty());
    EXPECT_TRUE(h.texts("Open in decoder").empty());
}

TEST(TrafficTableFrames, TrafficTabAndDeviceSubTabDrawTheTable) {
    KitHarness h;
    TrafficTableWorld w;
    app::TabViewState tab = app::TrafficViewState{"bench"};
    h.scene([&](Ui& ui) {
        ViewContext ctx = w.views.context();
        show_tab_body(ui, ctx, tab);
    });
    h.frame();
    EXPECT_EQ(h.texts(" frames").size(), 1u);

    // Taken from an existing record, so the device's table has at least one frame to list.
    const std::uint8_t unit = w.ring().records.back().unit;
    app::DeviceViewState device;
    device.connection = "bench";
    device.unit = unit;
    device.sub_tab = app::DeviceView::Traffic;
    // The variant holds a copy. Drawing changes that copy and not `device`, so the last check
    // reads from `device_tab`.
    app::TabViewState device_tab = device;
    h.scene([&](Ui& ui) {
        ViewContext ctx = w.views.context();
        show_tab_body(ui, ctx, device_tab);
    });
    h.frame();
    EXPECT_EQ(h.texts(" frames for unit " + std::to_string(unit)).size(), 1u);
    // The device state started without a traffic state; drawing the sub-tab created it.
    EXPECT_TRUE(std::get<app::DeviceViewState>(device_tab).traffic.has_value());
}

// What the table is opened for (each frame's result, function, unit and time) lies in view without
// scrolling sideways at the usual window sizes and in a pane of a split; the other columns give way.
TEST(TrafficTableFrames, TheAnswerColumnsStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        // A new world for each area, so no view state carries over from one size to the next.
        TrafficTableWorld w;
        testing::expect_headers_in_area(area, {"time", "unit", "FC", "result"}, [&](Ui& ui) { w.draw(ui); });
    }
}

}  // namespace
}  // namespace korvel::ui
