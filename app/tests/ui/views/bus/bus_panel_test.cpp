// The bus panel in frames on the demo bench line: its figures, the notices' buttons and what they
// queue, the copy of the latency command, the timeline's mode switch and the tip of a bar.
#include "ui/views/bus/bus_panel.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "model/fixture/fixture.hpp"
#include "model/views/bus/bus_timeline.hpp"
#include "model/views/bus/bus_view_step.hpp"
#include "ui/kit/input.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;
namespace eng = korvel::engine;

// The clipboard of the test's GUI context.
struct BusPanelClipboard {
    std::string text;
    // Needs a current ImGui context, so the harness is declared before it. ImGui keeps the raw
    // `this`, so the object must not move while the context can still call these functions.
    BusPanelClipboard() {
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = this;
        io.SetClipboardTextFn = [](void* user, const char* t) { static_cast<BusPanelClipboard*>(user)->text = t; };
        io.GetClipboardTextFn = [](void* user) { return static_cast<BusPanelClipboard*>(user)->text.c_str(); };
    }
};

// The tab's frame without its table: the fixture's state goes in, and what the buttons cause comes
// out in `v`'s queue and toast, where the tests read it. Nothing here empties the queue, so
// commands gather over the frames of a test.
struct BusPanelWorld {
    testing::Views v;
    app::BusViewState state{"bench"};
    float width = 1400;

    BusPanelWorld() {
        v.status = app::build_fixture();
        // Unit 30 disabled beside unit 41, which does not answer.
        conn().units[2].state = eng::unit_state::Disabled{};
        // The run state and the enabled flag are separate fields, and a disabled unit has both
        // set.
        conn().units[2].enabled = false;
        // The bench's FTDI adapter at its default timer, as if read from sysfs.
        state.port_description = app::PortDescription{"ttyUSB0", "FTDI FT232R", true, 16, false};
    }
    // Looks the connection up at each call and follows the pointer unchecked, so the fixture must
    // hold one called "bench". Changes made through the reference show in the next frame.
    eng::ConnStatus& conn() { return *eng::find_conn_status(v.status.connections, "bench"); }
    // The panel of the tab's frame, with the tab's step after it.
    void draw(Ui& ui) {
        // One pass runs from facts to frame, from frame to painted panel, and from the panel's
        // input to the step, which changes `state`. The panel is painted before the step, so a
        // pressed switch alters the state at once but the picture only in the following frame.
        // Only the panel's part of the input is filled; the rest keeps its defaults.
        ViewContext ctx = v.context();
        const app::BusViewFrame f = app::bus_view_frame(
            state, app::BusViewFacts{conn(), v.status.revision, v.status.changed_at, ctx.notation});
        Ui area = ui.child(Rect{0, 0, width, 900}, Flow::TopDown, 0x77u);
        app::BusViewInput in;
        show_bus_timeline(area, *f.panel, in.panel);
        app::BusViewStep step = app::bus_view_step(state, f, {}, in);
        // Ends in ImGui's clipboard functions, which BusPanelClipboard replaces when a test needs
        // to read the text.
        if (step.clipboard) set_clipboard_text(*step.clipboard);
        hand_on(ctx, std::move(step.outcome));
    }
};

// For texts whose end is not checked, such as a notice that goes on after its first sentence;
// `texts` looks for a whole text instead.
bool bus_panel_has_text_starting(const KitHarness& h, std::string_view prefix) {
    const auto ops = h.ops_of(PaintKind::Text);
    return std::any_of(ops.begin(), ops.end(), [&](const PaintOp& op) { return op.text.starts_with(prefix); });
}

TEST(BusPanelView, ShowsTheFiguresNoticesAndTimeline) {
    KitHarness h;
    BusPanelWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    // Some figures can be worked out: 8 timeouts of 300 ms each lose 2,400 ms. For t3.5, 3.5
    // characters of 10 bits at 57600 baud would take about 0.61 ms, but Modbus RTU fixes the gap
    // at 1.75 ms above 19200 baud.
    for (const char* text : {"Port", "ttyUSB0", "57600 8N1 \xc2\xb7 FTDI FT232R", "Cycle", "86 ms", "Bus busy",
                             "10%", "t3.5", "1.75 ms", "Adapter latency", "16 ms",
                             "FTDI latency timer \xc2\xb7 1 ms is safe", "Lost to timeouts", "2,400 ms",
                             "8 timeouts \xc2\xb7 last minute", "Bus timeline", "bus", "all units", "unit 41",
                             "EEV controller", "now", "Enable unit", "Disable unit", "Try now", "Copy"})
        EXPECT_FALSE(h.texts(text).empty()) << text;
    EXPECT_TRUE(bus_panel_has_text_starting(h, "Unit 30 \xc2\xb7 Phase monitor is disabled."));
    EXPECT_TRUE(bus_panel_has_text_starting(h, "Unit 41 \xc2\xb7 EEV controller does not answer."));
    EXPECT_TRUE(bus_panel_has_text_starting(h, "Adapter latency timer at 16 ms."));
    // The prefix stops before the file's name; the copy test checks the whole command.
    EXPECT_TRUE(bus_panel_has_text_starting(h, "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/"));
    // Nothing was pressed.
    EXPECT_TRUE(w.v.queue.empty());
    EXPECT_FALSE(w.v.toast);
}

TEST(BusPanelView, NoticeButtonsQueueTheirCommands) {
    KitHarness h;
    BusPanelWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    h.click("Enable unit");
    h.click("Disable unit");
    h.click("Try now");
    // Asserted, not just expected, because the lines below index the queue. The commands stand in
    // the order of the clicks.
    ASSERT_EQ(w.v.queue.size(), 3u);
    // The disabled unit 30 offers "Enable unit"; the other two buttons belong to the silent unit
    // 41. `std::get` throws if a button queued another kind of command.
    const auto& on = std::get<eng::cmd::SetUnitEnabled>(w.v.queue[0]);
    EXPECT_EQ(on.conn, "bench");
    EXPECT_EQ(on.unit, 30);
    EXPECT_TRUE(on.enabled);
    const auto& off = std::get<eng::cmd::SetUnitEnabled>(w.v.queue[1]);
    EXPECT_EQ(off.unit, 41);
    EXPECT_FALSE(off.enabled);
    const auto& retry = std::get<eng::cmd::RetryUnitNow>(w.v.queue[2]);
    EXPECT_EQ(retry.conn, "bench");
    EXPECT_EQ(retry.unit, 41);
}

TEST(BusPanelView, CopyPutsTheCommandOnTheClipboard) {
    KitHarness h;
    BusPanelClipboard clipboard;
    BusPanelWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    h.click("Copy");
    // The whole command, with the port's name in the path, however the notice wraps or cuts it on
    // the screen.
    EXPECT_EQ(clipboard.text, "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer");
    ASSERT_TRUE(w.v.toast);
    EXPECT_EQ(w.v.toast->title, "Command copied");
    EXPECT_EQ(w.v.toast->body, "Paste it in a terminal");
    EXPECT_EQ(w.v.toast->icon, Glyph::Copy);
    // Copying only hands out text and a toast; the engine is asked for nothing.
    EXPECT_TRUE(w.v.queue.empty());
}

TEST(BusPanelView, NoLatencyNoticeForAShortTimer) {
    KitHarness h;
    BusPanelWorld w;
    // Changed before the first frame, so no frame with the 16 ms notice comes before the checks.
    w.state.port_description->latency_ms = 2;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_FALSE(h.texts("2 ms").empty());
    // The caption stands alone here: at 16 ms it carries " · 1 ms is safe" after it, and `texts`
    // would not match that longer text.
    EXPECT_FALSE(h.texts("FTDI latency timer").empty());
    // `item` gives null for a button that was not drawn, which is the expected result here.
    EXPECT_EQ(h.item("Copy"), nullptr);
    EXPECT_FALSE(bus_panel_has_text_starting(h, "Adapter latency timer at"));
}

TEST(BusPanelView, NarrowNoticesPutTheirButtonsBelow) {
    KitHarness h;
    BusPanelWorld w;
    w.width = 460;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    const Rect disable = h.require("Disable unit").rect;
    const Rect retry = h.require("Try now").rect;
    // In the narrow form the buttons run from the left: "Disable unit" at 34 px, then "Try now"
    // after a gap of 6 px in the same row.
    EXPECT_FLOAT_EQ(disable.x, 12 + 22);
    EXPECT_FLOAT_EQ(retry.x, disable.x + disable.width + 6);
    EXPECT_FLOAT_EQ(retry.y, disable.y);
    // Below the notice's title.
    const auto title = h.ops_of(PaintKind::Text);
    const auto it = std::find_if(title.begin(), title.end(), [](const PaintOp& op) {
        return op.text.starts_with("Unit 41 \xc2\xb7 EEV controller");
    });
    // Stops the test before the iterator is followed if the title was not painted.
    ASSERT_NE(it, title.end());
    EXPECT_GT(disable.y, it->a.y);
    // Wide, they sit at the right end, "Disable unit" rightmost.
    w.width = 1400;
    // The width is read anew in each frame, so one frame is enough to lay the notices out again.
    h.frame();
    const Rect wide_disable = h.require("Disable unit").rect;
    const Rect wide_retry = h.require("Try now").rect;
    EXPECT_FLOAT_EQ(wide_disable.x + wide_disable.width, 1400 - 8);
    // The order is reversed against the narrow form: "Try now" ends 6 px left of "Disable unit",
    // whose right edge is at 1392.
    EXPECT_FLOAT_EQ(wide_retry.x + wide_retry.width + 6, wide_disable.x);
}

TEST(BusPanelView, ModeSwitchShowsTheLastCycle) {
    KitHarness h;
    BusPanelWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_FALSE(h.texts("last 2 s \xc2\xb7 ttyUSB0 \xc2\xb7 57600 8N1").empty());
    EXPECT_FALSE(h.texts("now").empty());
    h.click("Last cycle");
    // The click already ran the step, so the state has changed; the frame after it is needed for
    // the painted texts to follow.
    EXPECT_TRUE(w.state.full_cycle);
    h.frame();
    EXPECT_FALSE(h.texts("last full cycle \xc2\xb7 ttyUSB0 \xc2\xb7 57600 8N1").empty());
    EXPECT_FALSE(h.texts("+0 ms").empty());
    // The two modes label their axis differently: "now" belongs to the 2 s window and "+0 ms" to
    // the cycle, so each check asks for one label and the absence of the other.
    EXPECT_TRUE(h.texts("now").empty());
    // With an empty ring the last cycle shows the 2 s window, under the same subtitle.
    w.conn().frames.clear();
    h.frame();
    EXPECT_FALSE(h.texts("last full cycle \xc2\xb7 ttyUSB0 \xc2\xb7 57600 8N1").empty());
    EXPECT_FALSE(h.texts("now").empty());
    EXPECT_TRUE(h.texts("+0 ms").empty());
    h.click("2 s");
    EXPECT_FALSE(w.state.full_cycle);
}

TEST(BusPanelView, HoveringABarDescribesItsExchange) {
    KitHarness h;
    BusPanelWorld w;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    // The request parts of the bars: lane bars are 14 px high (the legend's swatches 8).
    std::vector<PaintOp> tx;
    // The primary colour alone would also match other fills, so the exact height picks out the
    // lane bars.
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.color == current_theme().primary && op.rect.height == 14) tx.push_back(op);
    ASSERT_FALSE(tx.empty());
    // The oldest exchange in the window is the first of the cycle at 898 s: unit 10, in the bus lane.
    const auto oldest = std::min_element(tx.begin(), tx.end(), [](const PaintOp& a, const PaintOp& b) {
        return std::pair(a.rect.y, a.rect.x) < std::pair(b.rect.y, b.rect.x);
    });
    // A request can be narrower than a pixel: 8 bytes at 57600 8N1 last about 1.4 ms, and 2 s
    // share less than 1400 px. Hence only 0.4 px in from the left edge, and 7 px down to the
    // middle of the 14 px bar.
    h.move_to(Point{oldest->rect.x + 0.4f, oldest->rect.y + 7});
    h.frame();
    EXPECT_TRUE(bus_panel_has_text_starting(h, "unit 10 \xc2\xb7 ok \xc2\xb7 "));
    EXPECT_TRUE(bus_panel_has_text_starting(h, "Read HR "));

    // The silent unit's exchange in its own lane: a timeout.
    const auto& lanes = app::bus_timeline_lanes(w.conn());
    ASSERT_EQ(lanes.back().unit, 41);
    // A lane is 24 px high with its bar 5 px below the top, so the first lane starts 5 px above
    // the oldest bar. The last of n lanes lies n - 1 lanes lower: 72 px for four lanes.
    const float lane41 = oldest->rect.y - 5 + 24 * float(lanes.size() - 1);
    std::optional<PaintOp> bar41;
    // No break, so the bar painted last in that lane is taken.
    for (const PaintOp& op : tx)
        if (op.rect.y == lane41 + 5) bar41 = op;
    ASSERT_TRUE(bar41);
    h.move_to(Point{bar41->rect.x + 0.4f, bar41->rect.y + 7});
    h.frame();
    // An exchange without an answer lasts as long as the timeout, 300 ms.
    EXPECT_TRUE(bus_panel_has_text_starting(h, "unit 41 \xc2\xb7 timeout \xc2\xb7 300.0 ms"));

    // Away from the bars, no tip.
    h.move_to(Point{5, 5});
    h.frame();
    EXPECT_FALSE(bus_panel_has_text_starting(h, "unit 41 \xc2\xb7 timeout"));
}

}  // namespace
}  // namespace korvel::ui
