// The device view: the sub-tab and register kind it settles on, the header's layout, the More menu and
// the header's buttons over the demo world, and the two lookups that fail.
#include "ui/views/device/device_view.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/fixture/fixture.hpp"
#include "model/views/device/readings_export.hpp"
#include "support/no_desktop.hpp"
#include "support/temp_dir.hpp"
#include "ui/support/device_scene.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"

namespace korvel::ui {
namespace {

using core::RegisterKind;
using testing::DeviceScene;
using testing::KitHarness;
using testing::Views;

// ---- Pure parts ----

TEST(DeviceView, HeaderLayoutThresholds) {
    // need_full = E + T + C + 28 + 4 * 3 + 12; need_icons = T + 28 + D + 28 + 4 + 4 * 2 + 12.
    const HeaderWidths w{.chips = 300, .edit = 90, .copy = 120, .copy_icon = 28};
    // With these widths the sum is 562, the narrowest header that still takes the labelled
    // buttons.
    const float full = 90 + 300 + 120 + 28 + 12 + 12;
    // Comes to 408. The edit button's own width plays no part here, since it counts as a 28 px
    // icon like the copy button.
    const float icons = 300 + 28 + 28 + 28 + 4 + 8 + 12;
    struct Case {
        HeaderWidths widths;
        float available;
        HeaderLayout layout;
    };
    // Without a command: C and D are 0 and count for nothing.
    const HeaderWidths no_copy{.chips = 300, .edit = 90};
    // Comes to 438: besides the copy button's 120 px, one of the three 4 px gaps goes as well.
    const float full_no_copy = 90 + 300 + 28 + 8 + 12;
    // Comes to 376: the copy icon's 28 px and one of the two 4 px gaps drop out of the 408 above.
    const float icons_no_copy = 300 + 28 + 28 + 4 + 4 + 12;
    // Each bound belongs to the wider layout: exactly 562 px is still Full and 561.5 is
    // IconButtons, while 408 is still IconButtons and 407.5 is Compact. Half a pixel under each
    // bound pins the comparison as "at least".
    const std::vector<Case> cases = {
        {w, full, HeaderLayout::Full},
        {w, full - 0.5f, HeaderLayout::IconButtons},
        {w, icons, HeaderLayout::IconButtons},
        {w, icons - 0.5f, HeaderLayout::Compact},
        {w, 0, HeaderLayout::Compact},
        {no_copy, full_no_copy, HeaderLayout::Full},
        {no_copy, full_no_copy - 0.5f, HeaderLayout::IconButtons},
        {no_copy, icons_no_copy, HeaderLayout::IconButtons},
        {no_copy, icons_no_copy - 0.5f, HeaderLayout::Compact},
    };
    for (const Case& c : cases) EXPECT_EQ(header_layout(c.available, c.widths), c.layout) << c.available;
}

// ---- Over the demo world ----

TEST(DeviceView, LookupFailuresShowOnlyTheirLabel) {
    // The checks read painted texts without asking for a frame, so they rely on the scene having
    // drawn one by the time it is built.
    DeviceScene gone("nowhere", 1);
    EXPECT_EQ(gone.h.texts("This connection is not loaded").size(), 1u);
    EXPECT_EQ(gone.h.item("More"), nullptr);
    // A failed lookup has to leave before the view settles its state, so the kind stays unset and
    // can still be chosen once the connection exists.
    EXPECT_FALSE(gone.state.kind.has_value());
    DeviceScene no_unit("bench", 99);
    EXPECT_EQ(no_unit.h.texts("This unit is not on the connection").size(), 1u);
    EXPECT_EQ(no_unit.h.item("More"), nullptr);
    // Drawing the failure label must not send the engine a command for a unit it does not have.
    EXPECT_TRUE(no_unit.v.queue.empty());
    EXPECT_FALSE(no_unit.state.sub_tab.has_value());
}

TEST(DeviceView, FirstFrameSettlesKindAndSubTab) {
    DeviceScene s("bench", 10);
    EXPECT_EQ(s.state.kind, RegisterKind::Holding);
    EXPECT_EQ(s.state.sub_tab, app::DeviceView::Registers);
    // The cold room's clock group offers Block write on the bench's serial line.
    EXPECT_NE(s.h.item("Block write"), nullptr);
    // Full header: both buttons with their labels.
    EXPECT_NE(s.h.item("Edit map"), nullptr);
    EXPECT_NE(s.h.item("Copy as mbpoll"), nullptr);
    ASSERT_TRUE(s.state.cache.mbpoll_command);
    // The bench is a serial line, so the command has to carry the RTU mode and the line's own baud
    // rate.
    EXPECT_NE(s.state.cache.mbpoll_command->find("-m rtu -b 57600"), std::string::npos);
    // The cache notes the register kind its command was built for, which lets a later frame tell
    // whether the command still fits.
    EXPECT_EQ(s.state.cache.mbpoll_kind, RegisterKind::Holding);

    // A chip click chooses its sub-tab.
    s.h.click("Chart");
    EXPECT_EQ(s.state.sub_tab, app::DeviceView::Chart);
}

// The state asks for Block write from the start, as a remembered sub-tab could. The view has to
// correct it to Registers as well as leave out the chip and the menu row.
TEST(DeviceView, ReadOnlyAndSimulatorNeverOfferBlockWrite) {
    for (const auto& [conn, unit] :
         std::vector<std::pair<std::string, std::uint8_t>>{{"irr", 1}, {"sim", 10}}) {
        // Built by hand rather than with DeviceScene, because the sub-tab must be in the state
        // before the first frame settles it.
        Views v;
        v.status = app::build_fixture();
        app::DeviceViewState state;
        state.connection = conn;
        state.unit = unit;
        state.sub_tab = app::DeviceView::BlockWrite;
        KitHarness h;
        h.scene([&](Ui& ui) {
            ViewContext ctx = v.context();
            show_device_view(ui, ctx, state);
        });
        h.frame();
        EXPECT_EQ(state.sub_tab, app::DeviceView::Registers) << conn;
        EXPECT_EQ(h.item("Block write"), nullptr) << conn;
        // Before this click the item list holds the header only; with the menu open, the next
        // check covers the menu's rows too.
        h.click("More");
        h.frame();
        EXPECT_EQ(h.item("Block write"), nullptr) << conn;
        // Scanning is still offered.
        EXPECT_NE(h.item("Scan address ranges"), nullptr) << conn;
    }
}

TEST(DeviceView, MoreMenuListsEverythingInOrder) {
    DeviceScene s("bench", 10);
    s.open_more();
    const std::vector<std::string> rows = {
        "Registers",           "Chart",    "Traffic",        "Block write",
        "Scan address ranges", "Edit map", "Copy as mbpoll", "Disable polling"};
    // Starting at -1 makes a missing first row fail as well: its y stays -1, which is not greater
    // than -1.
    float last_y = -1;
    for (const std::string& label : rows) {
        // The header's own items share some labels; the menu's row is the lowest one.
        float y = -1;
        for (const auto& item : s.h.items())
            if (item.label == label) y = std::max(y, item.rect.y);
        // The strict comparison checks order and presence together. A label found only in the
        // header gives a y above the menu's previous row and fails here.
        ASSERT_GT(y, last_y) << label;
        last_y = y;
    }
}

// Each block builds its own scene, so neither an open menu nor a queued command carries over to
// the next action.
TEST(DeviceView, MoreMenuActions) {
    {
        DeviceScene s("bench", 10);
        s.open_more();
        s.click_row("Disable polling");
        ASSERT_EQ(s.v.queue.size(), 1u);
        // std::get throws when the queued command is of another type, so a wrong command fails the
        // test here.
        const auto& cmd = std::get<engine::cmd::SetUnitEnabled>(s.v.queue[0]);
        EXPECT_EQ(cmd.conn, "bench");
        EXPECT_EQ(cmd.unit, 10);
        EXPECT_FALSE(cmd.enabled);
        // The label follows the engine, not the click.
        s.open_more();
        EXPECT_NE(s.h.item("Disable polling"), nullptr);
        s.h.key(ImGuiKey_Escape);
        // Plays the engine's part: the unit's status changes, and the label has to turn to "Enable
        // polling" from that alone.
        s.unit().enabled = false;
        s.open_more();
        EXPECT_NE(s.h.item("Enable polling"), nullptr);
        // Still the one command of the first click, so opening and closing the menu queued
        // nothing.
        EXPECT_EQ(s.v.queue.size(), 1u);
    }
    {
        DeviceScene s("bench", 10);
        s.open_more();
        s.click_row("Scan address ranges");
        EXPECT_TRUE(s.state.open_scan);
        EXPECT_FALSE(s.state.open_map);
    }
    {
        DeviceScene s("bench", 10);
        // Starts with another map's name, so the click has to replace a request already there and
        // not just fill an empty one.
        s.state.open_map = "other.korvelmap.json";
        s.open_more();
        s.click_row("Edit map");
        EXPECT_EQ(s.state.open_map, "cold-room-controller.korvelmap.json");
    }
    {
        DeviceScene s("bench", 10);
        s.open_more();
        s.click_row("Traffic");
        EXPECT_FALSE(s.state.open_map);
        EXPECT_EQ(s.state.sub_tab, app::DeviceView::Traffic);
        // The click chooses the sub-tab; this further frame draws it, and by then its state must
        // exist and name the same connection.
        s.h.frame();
        ASSERT_TRUE(s.state.traffic);
        EXPECT_EQ(s.state.traffic->connection, "bench");
    }
}

TEST(DeviceView, CopyAsMbpollSetsClipboardAndToast) {
    DeviceScene s("bench", 10);
    // Taken before the click, so the toast and the clipboard are compared with the command the
    // header held at that moment.
    const std::string command = s.state.cache.mbpoll_command.value();
    // A known text beforehand rules out a pass on something an earlier test left in the clipboard.
    ImGui::SetClipboardText("before");
    s.h.click("Copy as mbpoll");
    ASSERT_TRUE(s.v.toast);
    EXPECT_EQ(s.v.toast->title, "Copied as mbpoll");
    EXPECT_EQ(s.v.toast->body, command);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), command);
}

// Without a desktop the readings go to the recordings folder; the toast names the file.
TEST(DeviceView, ExportCsvWritesTheTableAsShown) {
    // Declared before the scene, so it is destroyed after it and its folder outlasts everything
    // the view does there.
    app::testing::NoDesktop desktop;
    const app::testing::TempDir& dir = desktop.dir;
    DeviceScene s("bench", 10);
    s.v.store.folders.recordings = dir.path() / "recordings";
    // A copy, not a reference: the frames below may rebuild the row cache, and the file is
    // compared with the rows shown at the click.
    const std::vector<app::RegisterRow> rows = s.state.row_cache.rows;
    ASSERT_FALSE(rows.empty());
    s.h.click("Export CSV");
    // The export may already be done in the click's own frames or still be pending. Both are
    // accepted here, and the next frame must finish it.
    EXPECT_TRUE(s.state.pending_export || s.v.toast);
    s.h.frame();
    ASSERT_TRUE(s.v.toast);
    EXPECT_EQ(s.v.toast->title, fmt::format("Exported {} readings", rows.size()));
    EXPECT_EQ(std::filesystem::path(s.v.toast->body).parent_path(), dir.path() / "recordings");
    // The expected text comes from readings_csv itself, so this checks which rows and map were
    // written; the CSV format is not spelled out here.
    EXPECT_EQ(app::testing::slurp(s.v.toast->body), app::readings_csv(rows, *s.unit().map));
    EXPECT_FALSE(s.state.pending_export);
}

TEST(DeviceView, NoCommandNoCopyAnywhere) {
    // RTU over TCP: mbpoll cannot reach it.
    DeviceScene s("linea", 1);
    EXPECT_FALSE(s.state.cache.mbpoll_command);
    EXPECT_EQ(s.h.item("Copy as mbpoll"), nullptr);
    s.open_more();
    EXPECT_EQ(s.h.item("Copy as mbpoll"), nullptr);
    EXPECT_NE(s.h.item("Edit map"), nullptr);
}

TEST(DeviceView, HeaderNarrowsToIconButtonsThenCompact) {
    DeviceScene s("bench", 10, 1200);
    // The labelled width at 1200 px is the yardstick for telling an icon-only button, which keeps
    // the same item label.
    const float label_width = s.h.require("Edit map").rect.width;
    s.width = 560;
    s.h.frame();
    ASSERT_NE(s.h.item("Edit map"), nullptr);
    EXPECT_LT(s.h.require("Edit map").rect.width, label_width);  // icon-only
    s.width = 300;
    s.h.frame();
    // With the menu closed the header is the only place these items could come from, so null means
    // that the compact layout dropped both buttons.
    EXPECT_EQ(s.h.item("Edit map"), nullptr);
    EXPECT_EQ(s.h.item("Copy as mbpoll"), nullptr);
    s.open_more();
    EXPECT_NE(s.h.item("Edit map"), nullptr);
    EXPECT_NE(s.h.item("Copy as mbpoll"), nullptr);
    EXPECT_NE(s.h.item("Registers"), nullptr);
}

TEST(DeviceView, MbpollCommandRecomputedOnProfileOrKind) {
    DeviceScene s("bench", 10);
    // A marker no real command equals: as long as it survives a frame, the command was not
    // computed again.
    s.state.cache.mbpoll_command = "stale";
    s.h.frame();
    EXPECT_EQ(s.state.cache.mbpoll_command, "stale");  // same profile, map and kind
    s.v.status.revision += 1;                            // a poll
    s.h.frame();
    EXPECT_EQ(s.state.cache.mbpoll_command, "stale");
    // Only the profile's name changes and the revision stays as it is, so the recomputation has to
    // come from comparing the profile.
    for (auto& c : s.v.status.connections)
        if (c.profile.id == "bench") c.profile.name = "Bench renamed";
    s.h.frame();
    EXPECT_NE(s.state.cache.mbpoll_command, "stale");
}

}  // namespace
}  // namespace korvel::ui
