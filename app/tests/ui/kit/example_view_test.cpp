// A whole view as the guide in view_kit.hpp builds one, from that header alone: a label, a button whose
// click goes through the view's model step into an action, and a table of three rows. It stays here as
// the example to copy from.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/actions/view_outcome.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

// ---- The model step: in a real view, app/model/views/<area>/ ----

struct PumpsState {
    std::optional<std::size_t> selected;
};

// What the user did in one frame, as the draw function saw it.
struct PumpsInput {
    std::optional<std::size_t> row_clicked;
    bool pause_clicked = false;
};

app::ViewOutcome pumps_step(PumpsState& state, const PumpsInput& in) {
    app::ViewOutcome out;
    if (in.row_clicked) state.selected = in.row_clicked;
    if (in.pause_clicked) out.actions.push_back(app::action::TogglePolling{});
    return out;
}

// ---- The draw function: in a real view, app/ui/views/<area>/ ----

constexpr std::array<std::string_view, 3> kPumps = {"Feed pump", "Return pump", "Dosing pump"};
constexpr std::array<GridColumn, 2> kColumns = {
    GridColumn{.title = "Pump", .width = 160, .grows = true},
    GridColumn{.title = "Unit", .width = 60, .right_aligned = true}};

app::ViewOutcome draw_pumps(Ui& ui, PumpsState& state) {
    PumpsInput in;
    label(ui, state.selected ? "Selected: " + std::string(kPumps[*state.selected]) : "No pump selected",
          text_style::body, Tone::Text);
    in.pause_clicked = show_button(ui, ButtonSpec{.label = "Pause polling", .compact = true}).clicked;
    const RichGridResponse grid = show_rich_grid(
        ui, ui.id("pumps"), kColumns, kPumps.size(), state.selected, std::nullopt, {}, [](const RichCell& c) {
            const std::string text = c.column == 0 ? std::string(kPumps[c.row]) : std::to_string(c.row + 1);
            paint_rich_cell_text(c, text, text_style::monospace, c.ui.theme().text);
        });
    in.row_clicked = grid.clicked;
    return pumps_step(state, in);
}

// ---- The tests ----

TEST(ExampleView, TheStepSelectsAndQueuesWithoutAFrame) {
    PumpsState state;
    EXPECT_TRUE(pumps_step(state, PumpsInput{}).actions.empty());
    EXPECT_EQ(state.selected, std::nullopt);
    EXPECT_TRUE(pumps_step(state, PumpsInput{.row_clicked = 2}).actions.empty());
    EXPECT_EQ(state.selected, 2u);
    const app::ViewOutcome out = pumps_step(state, PumpsInput{.pause_clicked = true});
    ASSERT_EQ(out.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::action::TogglePolling>(out.actions[0]));
    EXPECT_EQ(state.selected, 2u);
}

TEST(ExampleView, ClicksGoThroughTheStepAndTheOutcomeIsHandedOn) {
    testing::KitHarness h;
    PumpsState state;
    std::vector<app::AppAction> actions;  // the application's queue
    h.scene([&](Ui& ui) {
        app::ViewOutcome out = draw_pumps(ui, state);
        for (app::AppAction& a : out.actions) actions.push_back(std::move(a));
    });
    h.frame();
    EXPECT_EQ(h.texts("No pump selected").size(), 1u);
    for (std::string_view pump : kPumps) EXPECT_EQ(h.texts(pump).size(), 1u) << pump;
    EXPECT_EQ(h.texts("3").size(), 1u);

    const PaintOp row = h.texts("Return pump").at(0);
    h.move_to(testing::FrameDriver::centre(row.rect));
    h.press();
    h.release();
    EXPECT_EQ(state.selected, 1u);
    h.frame();
    EXPECT_EQ(h.texts("Selected: Return pump").size(), 1u);
    EXPECT_TRUE(actions.empty());

    h.click("Pause polling");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::action::TogglePolling>(actions[0]));
}

}  // namespace
}  // namespace korvel::ui
