// The simulator tab in frames: the hint without a simulator, the header of a running and a stopped
// one with Start and Stop, the notice of a missing RTU side, the sub-tabs, and a value typed into the
// register grid going to the engine.
#include "ui/views/simulator/sim_view.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "support/tab_samples.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/support/view_world.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

struct SimViewScene {
    testing::Views v;
    app::SimViewState state;
    KitHarness h{Size{1280, 700}};

    explicit SimViewScene(bool running, std::optional<std::string> pty = "/dev/pts/7") {
        state.connection_id = "sim";
        const engine::SharedState sample = app::testing::sim_status_sample(running, std::move(pty));
        v.status.connections = sample.connections;
        v.status.simulators = sample.simulators;
        h.scene([this](Ui& ui) {
            ViewContext ctx = v.context();
            show_simulator_view(ui, ctx, state);
        });
        h.frames(2);
    }
    bool painted(std::string_view text) const { return !h.texts(text).empty(); }
};

TEST(SimulatorView, WithoutASimulatorRowOnlyTheHintShows) {
    for (const app::SimTab tab : {app::SimTab::Registers, app::SimTab::Faults, app::SimTab::Requests}) {
        testing::Views v;
        app::SimViewState state;
        state.connection_id = "sim";
        state.tab = tab;
        KitHarness h;
        h.scene([&](Ui& ui) {
            ViewContext ctx = v.context();
            show_simulator_view(ui, ctx, state);
        });
        h.frame();
        EXPECT_EQ(h.texts("Simulator not available").size(), 1u);
        EXPECT_EQ(h.texts("This connection has no simulator in the engine.").size(), 1u);
        EXPECT_EQ(h.item("Start"), nullptr);
        EXPECT_TRUE(v.queue.empty());
    }
}

TEST(SimulatorView, ARunningSimulatorNamesWhatItServesAndStops) {
    SimViewScene s(true);
    EXPECT_TRUE(s.painted("Running"));
    EXPECT_TRUE(s.painted("/dev/pts/7"));
    EXPECT_TRUE(s.painted("127.0.0.1:5020"));
    EXPECT_TRUE(s.painted(" 19200 8E1"));
    EXPECT_TRUE(s.painted("values are what the next reply carries"));
    EXPECT_TRUE(s.painted("setpoint"));
    EXPECT_FALSE(s.painted("The RTU pseudo-terminal is not open; TCP is serving."));
    s.h.click("Stop");
    ASSERT_EQ(s.v.queue.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<engine::cmd::StopSimulator>(s.v.queue[0]));
    EXPECT_EQ(std::get<engine::cmd::StopSimulator>(s.v.queue[0]).conn, "sim");
}

TEST(SimulatorView, AStoppedSimulatorStarts) {
    SimViewScene s(false, std::nullopt);
    EXPECT_TRUE(s.painted("Stopped"));
    EXPECT_TRUE(s.painted("off"));
    EXPECT_FALSE(s.painted("The RTU pseudo-terminal is not open; TCP is serving."));
    s.h.click("Start");
    ASSERT_EQ(s.v.queue.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<engine::cmd::StartSimulator>(s.v.queue[0]));
}

TEST(SimulatorView, TcpAloneIsNoticedAndTheSubTabsSwitch) {
    SimViewScene s(true, std::nullopt);
    EXPECT_TRUE(s.painted("The RTU pseudo-terminal is not open; TCP is serving."));
    EXPECT_TRUE(s.painted("0"));  // the Faults badge, also with no fault on
    s.h.click("Faults");
    s.h.frame();
    EXPECT_EQ(s.state.tab, app::SimTab::Faults);
    EXPECT_TRUE(s.painted("Exception 03 Illegal data value on out-of-range writes"));
    s.h.click("Requests");
    s.h.frame();
    EXPECT_EQ(s.state.tab, app::SimTab::Requests);
    EXPECT_TRUE(s.painted("No requests yet"));
    EXPECT_TRUE(s.v.queue.empty());
}

TEST(SimulatorView, AValueTypedIntoTheGridGoesToTheEngineAndARefusalStaysOpen) {
    SimViewScene s(true);
    const std::vector<PaintOp> value = s.h.texts("4.5");
    ASSERT_FALSE(value.empty());
    s.h.move_to(Point{value.front().rect.x + 2, value.front().rect.y + value.front().rect.height * 0.5f});
    s.h.press();
    s.h.release();
    s.h.frames(2);
    ASSERT_TRUE(s.state.cell_edit.has_value());
    for (int i = 0; i < 3; ++i) s.h.key(ImGuiKey_Backspace);  // the editor opens holding "4.5"
    s.h.type("\u221212.5");
    s.h.key(ImGuiKey_Enter);
    s.h.frame();
    ASSERT_EQ(s.v.queue.size(), 1u);
    const auto* number = std::get_if<engine::cmd::SimSetNumber>(&s.v.queue[0]);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->conn, "sim");
    EXPECT_EQ(number->reg, 0u);
    EXPECT_DOUBLE_EQ(number->number, -12.5);

    // Letters are refused: the editor comes back with the text and its danger outline.
    s.v.queue.clear();
    s.h.move_to(Point{value.front().rect.x + 2, value.front().rect.y + value.front().rect.height * 0.5f});
    s.h.press();
    s.h.release();
    s.h.frames(2);
    for (int i = 0; i < 3; ++i) s.h.key(ImGuiKey_Backspace);
    s.h.type("warm");
    s.h.key(ImGuiKey_Enter);
    s.h.frame();
    EXPECT_TRUE(s.v.queue.empty());
    ASSERT_TRUE(s.state.cell_edit.has_value());
    EXPECT_TRUE(s.state.cell_edit->refused);
    EXPECT_EQ(s.state.cell_edit->text, "warm");
}

// What the register grid is opened for (each register's address, name and value) lies in view without
// scrolling sideways at the usual window sizes and in a pane of a split; the other columns give way.
TEST(SimulatorView, TheRegistersAnswerColumnsStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        SCOPED_TRACE(area.what);
        SimViewScene s(true);
        s.h.scene([&](Ui& ui) {
            ViewContext ctx = s.v.context();
            // At the left of the scene's display, which is narrower than the widest window.
            Ui tab = ui.child(Rect{0, 0, area.rect.width, 700}, Flow::TopDown, 1);
            show_simulator_view(tab, ctx, s.state);
        });
        s.h.frames(2);
        for (std::string_view title : {"address", "name", "value"}) testing::expect_header_in_view(s.h, title);
        EXPECT_TRUE(s.painted("4.5")) << "a value whole";
    }
}

}  // namespace
}  // namespace korvel::ui
