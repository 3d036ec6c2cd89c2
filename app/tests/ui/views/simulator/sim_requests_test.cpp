// The Requests list: nothing without the connection's status, the hint while the simulator served
// nothing, and the served requests newest first with their times, bytes and results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel/core/frame.hpp"
#include "model/views/simulator/sim_view.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/views/simulator/sim_requests.hpp"

namespace korvel::ui {
namespace {

using engine::ExchangeOrigin;
using engine::FrameRecord;
using testing::KitHarness;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kListTime13_05_07_250 = ((13 * 60 + 5) * 60 + 7) * 1'000'000LL + 250'000;

// The wall-clock time that reads as local 13:05:07.250 plus `at_us`, on a day without a clock change.
std::int64_t list_wall_us(std::uint64_t at_us) {
    const std::int64_t day = 20'000LL * 86'400 * 1'000'000;
    const std::int64_t zone = app::local_wall_us(day) - day;
    return day + kListTime13_05_07_250 - zone + std::int64_t(at_us);
}

FrameRecord list_served(Bytes pdu, std::optional<Bytes> reply_pdu, engine::FrameOutcome o,
                        std::uint64_t at_us, ExchangeOrigin origin = ExchangeOrigin::Simulator) {
    FrameRecord r;
    r.origin = origin;
    r.unit = 10;
    r.function = pdu.empty() ? 0 : pdu[0];
    r.request = core::build_rtu_frame(10, pdu);
    if (reply_pdu) r.reply = core::build_rtu_frame(10, *reply_pdu);
    r.outcome = std::move(o);
    r.start_us = r.end_us = at_us;
    r.start_wall_us = list_wall_us(at_us);
    return r;
}

// The simulator view's part around the list: its frame lists the served requests, then the list draws
// them while the connection has a status.
struct RequestsScene {
    engine::SharedState status;
    app::SimViewState view{.connection_id = "sim", .tab = app::SimTab::Requests};
    app::SimRequestsState& state = view.requests;
    Rect area{0, 0, 1200, 500};

    RequestsScene() {
        engine::ConnStatus conn;
        conn.profile.id = "sim";
        status.connections.push_back(std::move(conn));
        status.revision = 3;
        engine::SimStatus sim;
        sim.connection_id = "sim";
        sim.unit = 10;
        status.simulators.push_back(std::move(sim));
    }
    engine::FrameRing& ring() { return status.connections.front().frames; }
    void draw(Ui& ui) {
        const app::SimViewFrame f = app::sim_view_frame(view, status, core::AddressNotation::Protocol);
        Ui list = ui.child(area, Flow::TopDown, 9);
        if (f.conn)
            show_sim_requests(list, state,
                              SimRequestsInput{*f.conn, *f.row, core::AddressNotation::Protocol});
    }
};

TEST(SimRequestsList, DrawsNothingWithoutTheConnectionsStatus) {
    KitHarness h;
    RequestsScene s;
    s.status.connections.clear();
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_TRUE(h.ops_of(PaintKind::Text).empty());
    EXPECT_FALSE(s.state.requests_revision);
}

TEST(SimRequestsList, TellsHowToGetRequestsWhileTheSimulatorServedNone) {
    KitHarness h;
    RequestsScene s;
    s.ring().push(list_served({3, 0, 0, 0, 1}, Bytes{3, 2, 0, 1}, engine::frame_outcome::Ok{}, 5,
                              ExchangeOrigin::Poll));
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("No requests yet").size(), 1u);
    EXPECT_TRUE(h.texts("time").empty());
}

TEST(SimRequestsList, ShowsTheServedRequestsNewestFirst) {
    KitHarness h;
    RequestsScene s;
    s.ring().push(list_served({3, 0, 0, 0, 2}, Bytes{3, 4, 0, 1, 0, 2}, engine::frame_outcome::Ok{}, 0));
    s.ring().push(list_served({3, 0, 0, 0, 1}, Bytes{3, 2, 0, 1}, engine::frame_outcome::Ok{}, 1'000,
                              ExchangeOrigin::Poll));
    s.ring().push(list_served({6, 0, 7, 0, 1}, std::nullopt, engine::frame_outcome::Timeout{}, 2'000'000));
    s.ring().push(
        list_served({3, 0, 9, 0, 1}, Bytes{0x83, 2}, engine::frame_outcome::Exception{2}, 3'000'000));
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(s.state.request_rows, (std::vector<std::size_t>{3, 2, 0}));

    const auto oldest = h.texts(
        "Read HR 0\xE2\x80\x93"
        "1 (2)");
    const auto silenced = h.texts("Write HR 7 = 0x0001");
    const auto newest = h.texts("Read HR 9 (1)");
    ASSERT_EQ(oldest.size(), 1u);
    ASSERT_EQ(silenced.size(), 1u);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_LT(newest[0].rect.y, silenced[0].rect.y);
    EXPECT_LT(silenced[0].rect.y, oldest[0].rect.y);
    EXPECT_TRUE(h.texts("Read HR 0 (1)").empty()) << "the connection's own poll is not listed";

    const auto time = h.texts("13:05:07.250");
    ASSERT_EQ(time.size(), 1u);
    EXPECT_EQ(time[0].color, dark_theme.code_name);
    EXPECT_EQ(h.texts("13:05:10.250").size(), 1u);

    // The silenced request: no reply, and the result in the danger colour after its glyph.
    const auto no_reply = h.texts("(no reply)");
    ASSERT_EQ(no_reply.size(), 1u);
    EXPECT_EQ(no_reply[0].color, dark_theme.text_faint);
    EXPECT_FLOAT_EQ(no_reply[0].rect.y, silenced[0].rect.y);
    const auto silence = h.texts("silence");
    ASSERT_EQ(silence.size(), 1u);
    bool danger_glyph = false;
    for (const PaintOp& op : h.texts(std::string(icon::circle_x)))
        danger_glyph =
            danger_glyph || (op.color == dark_theme.danger && std::abs(op.rect.y - silence[0].rect.y) < 4);
    EXPECT_TRUE(danger_glyph);

    EXPECT_EQ(h.texts("exception 02").size(), 1u);
    EXPECT_EQ(h.texts("ok").size(), 1u);
    EXPECT_EQ(h.texts("06").size(), 1u);
    EXPECT_EQ(h.texts("0A 83 02 B1 33").size(), 1u);
}

// What the list is opened for (each request's result) lies in view, whole, without scrolling sideways
// at the usual window sizes and in a pane of a split; the other columns give way.
TEST(SimRequestsList, TheResultStaysInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        SCOPED_TRACE(area.what);
        KitHarness h;
        RequestsScene s;
        s.area = area.rect;
        s.ring().push(
            list_served({3, 0, 9, 0, 1}, Bytes{0x83, 3}, engine::frame_outcome::Exception{3}, 3'000'000));
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frames(2);
        testing::expect_header_in_view(h, "result");
        const auto result = h.texts("exception 03");
        ASSERT_EQ(result.size(), 1u) << "the result is not cut short";
        EXPECT_LE(result[0].rect.x + result[0].rect.width, result[0].clip.x + result[0].clip.width);
    }
}

}  // namespace
}  // namespace korvel::ui
