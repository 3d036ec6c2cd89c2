// The registers toolbar: the layout levels and the widths they are chosen from, the read-only fields,
// and the poll interval picked, which the registers view's step saves and sends (also when the save
// fails).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "model/views/device/registers_step.hpp"
#include "model/views/device/unit_interval.hpp"
#include "support/temp_dir.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/device/registers_toolbar.hpp"
#include "ui/views/device/registers_view.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;
using testing::Views;

// The tests check the toolbar in two ways. Pure functions are called directly: which level fits a
// row, which kind tabs remain, which button specs apply. The rest is drawn in a harness frame and
// judged by recorded items, painted texts and simulated clicks. For the interval tests
// ToolbarWorld closes the loop: a click becomes step input, and the step's outcome lands in the
// world's store, queue and toast, where the test reads it. The harness needs a drawn frame before
// items can be looked up or clicked.
TEST(RegistersToolbar, LayoutLevelsFromTheWidths) {
    LevelWidths w;
    w.tabs_wide = 300;
    w.tabs_compact = 200;
    w.tabs_shown = 100;
    // One width for each of levels 0 to 4, all different so that a wrong index shows. Level 5 is
    // what remains when nothing fits, so it needs no width.
    w.buttons = {300, 200, 180, 160, 150};
    // A = 548, B = 384; R = row − 24.
    const struct {
        float row;
        bool simulator;
        int level;
    } cases[] = {
        {548 + 300 + 8 + 24, false, 0},
        {548 + 300 + 8 + 23, false, 1},
        {548 + 200 + 8 + 24, false, 1},
        {548 + 200 + 8 + 23, false, 2},
        {384 + 180 + 8 + 24, false, 2},
        {384 + 180 + 8 + 23, false, 3},
        {200 + 160 + 8 + 24, false, 3},
        {200 + 160 + 8 + 23, false, 4},
        {100 + 150 + 8 + 24, false, 4},
        {100 + 150 + 8 + 23, false, 5},
        {548 + 24, true, 0},
        {548 + 23, true, 2},
        {384 + 24, true, 2},
        {384 + 23, true, 3},
        {200 + 24, true, 3},
        {100 + 24, true, 4},
        {100 + 23, true, 5},
    };
    for (const auto& c : cases) {
        w.row = c.row;
        EXPECT_EQ(registers_layout_level(w, c.simulator), c.level) << c.row << (c.simulator ? " sim" : "");
    }
}

TEST(RegistersToolbar, KindOptionsPerLevel) {
    // The counts and the options are ordered differently: the first count belongs to the coils,
    // which are the third option.
    const std::vector<SegOption> all = register_kind_options({4, 0, 0, 0});  // coils only
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].label, "Holding");
    EXPECT_EQ(all[0].badge, "0");
    EXPECT_FALSE(all[0].enabled);
    EXPECT_EQ(all[2].label, "Coils");
    EXPECT_EQ(all[2].short_label, std::nullopt);
    EXPECT_EQ(all[2].badge, "4");
    EXPECT_TRUE(all[2].enabled);
    EXPECT_EQ(all[3].tip, "Discrete inputs \xC2\xB7 FC02");
    // Up to level 3 the kinds without registers stay as disabled tabs. Level 4 keeps just the
    // enabled ones, and at level 5 the last argument decides between all four and the enabled
    // ones.
    for (int level = 0; level <= 3; ++level) EXPECT_EQ(kind_options_for_level(all, level, false).size(), 4u);
    ASSERT_EQ(kind_options_for_level(all, 4, true).size(), 1u);
    EXPECT_EQ(kind_options_for_level(all, 4, true)[0].label, "Coils");
    EXPECT_EQ(kind_options_for_level(all, 5, true).size(), 4u);
    EXPECT_EQ(kind_options_for_level(all, 5, false).size(), 1u);
    // With no registers at all there is no enabled kind to keep, so callers must cope with an
    // empty list.
    EXPECT_TRUE(kind_options_for_level(register_kind_options({0, 0, 0, 0}), 4, true).empty());
}

TEST(RegistersToolbar, ButtonsWidthMeasuresIconOnlyAboveLevelZero) {
    KitHarness h;
    // Measuring a button needs a live Ui, so the expectations sit inside the scene.
    h.scene([&](Ui& ui) {
        const ButtonSpec poll = poll_button_spec(true), read = read_now_button_spec();
        const float p0 = button_layout(ui, poll).width, r0 = button_layout(ui, read).width;
        ButtonSpec pi = poll, ri = read;
        pi.icon_only = ri.icon_only = true;
        const float p1 = button_layout(ui, pi).width, r1 = button_layout(ui, ri).width;
        // Without a real difference between the two forms, the sums below could not tell level 0
        // from the others.
        EXPECT_LT(p1, p0);
        // The sum is poll button, 104 for the interval control, read button, and two gaps of 8
        // between the three. The gap before the group is not part of it; the level limits add that
        // 8 themselves.
        EXPECT_FLOAT_EQ(registers_buttons_width(ui, 0, poll, read), p0 + 104 + r0 + 16);
        for (int level = 1; level <= 5; ++level)
            EXPECT_FLOAT_EQ(registers_buttons_width(ui, level, poll, read), p1 + 104 + r1 + 16) << level;
        EXPECT_FALSE(toolbar_button_at(poll, 0).icon_only);
        EXPECT_TRUE(toolbar_button_at(poll, 1).icon_only);
    });
    h.frame();
}

TEST(RegistersToolbar, PollButtonFollowsThePollingFlag) {
    EXPECT_EQ(poll_button_spec(true).label, "Pause");
    EXPECT_EQ(poll_button_spec(true).kind, ButtonKind::Secondary);
    EXPECT_EQ(poll_button_spec(false).label, "Poll");
    EXPECT_EQ(poll_button_spec(false).kind, ButtonKind::Primary);
    EXPECT_EQ(read_now_button_spec().shortcut, "\xE2\x8F\x8E");
}

TEST(RegistersToolbar, FieldCutsALongValue) {
    KitHarness h;
    h.scene([&](Ui& ui) {
        Ui row = ui.child(Rect{0, 0, 600, 30}, Flow::LeftToRight, 1);
        show_toolbar_field(row, "unit", "247", 92);
        // The literal is split after each dash because a hex escape takes in every hex digit that
        // follows: "\x93" directly before "9" would be read as one oversized escape.
        show_toolbar_field(row, "range",
                           "0\xE2\x80\x93"
                           "9, 20\xE2\x80\x93"
                           "29, 100\xE2\x80\x93"
                           "199, 1000\xE2\x80\x93"
                           "1999",
                           140);
    });
    h.frame();
    ASSERT_EQ(h.texts("247").size(), 1u);
    const ItemRecord& unit = h.require("unit");
    EXPECT_FLOAT_EQ(unit.rect.width, 92);
    EXPECT_FLOAT_EQ(unit.rect.height, 30);
    // Where the text is cut depends on the font's measurements, so the test looks for an ellipsis
    // in the painted texts and not for an exact string.
    bool cut = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        cut = cut || op.text.find("\xE2\x80\xA6") != std::string::npos;
    EXPECT_TRUE(cut);
}

// The unit and the range are values to read, not to type: neither has the ground or the frame of a
// text field, in either theme, and their texts sit on the toolbar's ground.
TEST(RegistersToolbar, FieldsLookReadOnly) {
    for (const bool dark : {true, false}) {
        // The theme is global state, so it is switched before the colours are taken and the scene
        // is drawn.
        set_dark_mode(dark);
        const ThemeColors& theme = current_theme();
        KitHarness h;
        h.scene([&](Ui& ui) {
            Ui row = ui.child(Rect{0, 0, 600, 30}, Flow::LeftToRight, 1);
            show_toolbar_field(row, "unit", "10", 92);
            show_toolbar_field(row, "range",
                               "0\xE2\x80\x93"
                               "9",
                               140);
        });
        h.frame();
        for (const char* key : {"unit", "range"}) {
            const Rect field = h.require(key).rect;
            for (const PaintKind kind : {PaintKind::Fill, PaintKind::Stroke}) {
                for (const PaintOp& op : h.ops_of(kind)) {
                    // Only operations lying within the field's horizontal extent count; a ground
                    // painted across the whole row is wider than the field and is not held against
                    // it.
                    const bool inside =
                        op.rect.x >= field.x && op.rect.x + op.rect.width <= field.x + field.width;
                    EXPECT_FALSE(inside && (op.color == theme.fill_input || op.color == theme.outline))
                        << key << (dark ? " dark" : " light");
                }
            }
        }
        // The value follows its key closely, not at the far end of the field.
        const PaintOp unit_key = h.texts("unit").at(0);
        const PaintOp unit_value = h.texts("10").at(0);
        EXPECT_LT(unit_value.rect.x - (unit_key.rect.x + unit_key.rect.width), 12) << dark;
    }
    // Leaves the global theme dark again for the tests that run after this one.
    set_dark_mode(true);
}

// The toolbar over the demo world's bench connection, unit 10, with a store in a folder of its own; a
// picked interval goes through the registers view's step.
struct ToolbarWorld : Views {
    app::testing::TempDir dir;
    app::DeviceViewState state;
    bool poll = false, read = false;
    std::optional<core::RegisterKind> picked;
    core::RegisterKind kind = core::RegisterKind::Holding;

    ToolbarWorld() {
        status = app::build_fixture();
        store.folders.config = dir.path();
        // The store holds its own copy of the profile. Changes to it do not reach the profile in
        // the status, which lets a test tell saved values from the engine's.
        store.profiles.push_back(conn().profile);
        state.connection = "bench";
        state.unit = 10;
    }
    const engine::ConnStatus& conn() const { return status.connections[0]; }
    const engine::UnitStatus& unit() const { return status.connections[0].units[0]; }
    void draw(Ui& ui, int level) {
        // One register of each kind, so that all four tabs are enabled and can be clicked.
        const std::vector<SegOption> kinds = register_kind_options({1, 1, 1, 1});
        const ButtonSpec p = poll_button_spec(true), r = read_now_button_spec();
        // The interval shown is the one saved in the store, with the unit's own as fallback. A
        // pick therefore shows in the next frame although the status never changes here.
        const RegistersToolbarInput in{
            level,
            kinds,
            kind,
            conn(),
            unit(),
            false,
            "0\xE2\x80\x93"
            "9",
            p,
            r,
            app::saved_unit_interval(store, "bench", 10).value_or(unit().interval)};
        Ui row = ui.child(Rect{12, 0, 1200, 46}, Flow::LeftToRight, 7);
        RegistersToolbarClicks clicks;
        show_registers_toolbar(row, in, true, true, clicks);
        // The clicks start empty in each frame, so they are gathered into flags that stay set; a
        // later frame without a click must not erase one.
        poll = poll || clicks.poll;
        read = read || clicks.read;
        if (clicks.kind) picked = clicks.kind;
        // The pick is carried through the step within the same frame, and hand_on passes the
        // outcome on to the world.
        if (clicks.interval) {
            app::RegistersFrame f{conn(), unit(), *unit().map, 0, core::AddressNotation::Protocol,
                                  kind,   &store};
            app::RegistersInput input;
            input.interval_picked = clicks.interval;
            ViewContext ctx = context();
            hand_on(ctx, app::registers_step(state, f, input, 0, app::RegistersPorts{store, {}}).outcome);
        }
    }
};

std::optional<std::uint32_t> device_interval(const app::Store& store) {
    for (const auto& p : store.profiles)
        for (const auto& d : p.devices)
            if (p.id == "bench" && d.unit == 10) return d.interval_ms;
    return std::nullopt;
}

TEST(RegistersToolbar, PickingAnIntervalSavesItAndSendsIt) {
    ToolbarWorld w;
    // Set on the connection's profile, not on the device, to show later that a pick leaves it
    // alone.
    w.store.profiles[0].interval_ms = 2000;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui, 0); });
    h.frame();
    EXPECT_TRUE(h.item("2 s") != nullptr || !h.texts("2 s").empty());
    h.click("every");
    h.click("250 ms");
    EXPECT_EQ(device_interval(w.store), 250u);
    // The pick belongs to the one unit; the connection's interval stays at 2000 while the device
    // gets 250.
    EXPECT_EQ(w.store.profiles[0].interval_ms, 2000u);
    ASSERT_EQ(w.queue.size(), 1u);
    const auto& c = std::get<engine::cmd::SetUnitInterval>(w.queue[0]);
    EXPECT_EQ(c.conn, "bench");
    EXPECT_EQ(c.unit, 10);
    EXPECT_EQ(c.interval_ms, 250u);
    EXPECT_FALSE(w.toast.has_value());
    EXPECT_TRUE(std::filesystem::exists(w.dir / "connections.json"));
}

TEST(RegistersToolbar, AFailedSaveStillSendsTheIntervalAndSaysSo) {
    ToolbarWorld w;
    // The configuration folder is a file: connections.json cannot be written.
    app::testing::spit(w.dir / "blocked", "x");
    w.store.folders.config = w.dir / "blocked";
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui, 0); });
    h.frame();
    h.click("every");
    h.click("5 s");
    ASSERT_TRUE(w.toast.has_value());
    EXPECT_EQ(w.toast->title, "Interval not saved");
    EXPECT_FALSE(w.toast->body.empty());
    ASSERT_EQ(w.queue.size(), 1u);
    EXPECT_EQ(std::get<engine::cmd::SetUnitInterval>(w.queue[0]).interval_ms, 5000u);
    // The store in memory keeps the pick although the file was not written, so the toolbar agrees
    // with what was sent.
    EXPECT_EQ(device_interval(w.store), 5000u);
}

TEST(RegistersToolbar, AProfileWithoutTheUnitTakesNoInterval) {
    ToolbarWorld w;
    // The status still has the unit, so the toolbar draws as usual, but the store has no device
    // entry to hold the interval. The pick is then dropped without a command or a message.
    w.store.profiles[0].devices.clear();
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui, 0); });
    h.frame();
    h.click("every");
    h.click("5 s");
    EXPECT_TRUE(w.queue.empty());
    EXPECT_FALSE(w.toast.has_value());
}

TEST(RegistersToolbar, PickingAnotherKindReportsIt) {
    ToolbarWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui, 0); });
    h.frame();
    h.click("Holding");  // already selected
    EXPECT_FALSE(w.picked);
    h.click("Coils");
    EXPECT_EQ(w.picked, core::RegisterKind::Coil);
    // The toolbar only reports: the tab's state is the registers view's to change.
    EXPECT_FALSE(w.state.kind.has_value());
}

TEST(RegistersToolbar, ButtonsReportTheirClicksAndRangeMeetsTheButtons) {
    ToolbarWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui, 0); });
    h.frame();
    // The geometry is checked before the first click, because clicks draw further frames.
    const ItemRecord& range = h.require("range");
    const ItemRecord& read = h.require("Read now");
    EXPECT_NEAR(read.rect.x + read.rect.width, 12 + 1200, 0.01);
    const ItemRecord& every = h.require("every");
    const ItemRecord& pause = h.require("Pause");
    // The range field takes up the slack of the row: its right edge lies exactly one gap of 8
    // before the interval control.
    EXPECT_NEAR(range.rect.x + range.rect.width + 8, every.rect.x, 0.01);
    EXPECT_NEAR(every.rect.x + every.rect.width + 8, pause.rect.x, 0.01);
    EXPECT_NEAR(pause.rect.x + pause.rect.width + 8, read.rect.x, 0.01);
    h.click("Pause");
    EXPECT_TRUE(w.poll);
    // The flags never reset, so this also shows that no earlier frame reported a read.
    EXPECT_FALSE(w.read);
    h.click("Read now");
    EXPECT_TRUE(w.read);
}

TEST(RegistersToolbar, NarrowLevelsDropTheFieldsAndSitFlushRight) {
    ToolbarWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui, 3); });
    h.frame();
    // At level 3 both fields are gone, so nothing stretches to push the buttons right; they must
    // still end at 12 + 1200 = 1212.
    EXPECT_EQ(h.item("unit"), nullptr);
    EXPECT_EQ(h.item("range"), nullptr);
    const ItemRecord& read = h.require("Read now");
    EXPECT_NEAR(read.rect.x + read.rect.width, 12 + 1200, 0.05);
    EXPECT_EQ(h.texts("Read now").size(), 0u);  // icon-only: the label is the tip
}

}  // namespace
}  // namespace korvel::ui
