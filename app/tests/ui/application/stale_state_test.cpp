// Whole frames of the application in fixture mode while a connection's link goes down: the last values
// stay but nothing looks live, and each status fact reads the same in the explorer, the status bar, the
// Problems panel and the device view.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capturing_logger.hpp"
#include "model/chrome/side_lists.hpp"
#include "model/views/device/register_rows.hpp"
#include "support/fixture_status.hpp"
#include "support/temp_dir.hpp"
#include "ui/application/workbench_app.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::testing::fixture_conn;
using app::testing::fixture_unit;

class StaleStateTest : public ::testing::Test {
  protected:
    StaleStateTest() {
        for (const char* name :
             {"KORVEL_APP_TAB", "KORVEL_APP_READY_FILE", "KORVEL_APP_THEME", "KORVEL_APP_SMOKE_MODE"})
            ::unsetenv(name);
        ::setenv("KORVEL_APP_FIXTURE", "1", 1);
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 900);
        app_ = std::make_unique<WorkbenchApp>(shell_);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
        drive_ = std::make_unique<testing::FrameDriver>(app_->kit(), [this](bool) { app_->update(); });
    }
    ~StaleStateTest() override {
        drive_.reset();
        app_.reset();
        ImGui::DestroyContext(ctx_);
        core::testing::install_capturing_logger();  // the app's file logger leaves with its folder
        ::unsetenv("KORVEL_APP_FIXTURE");
        ::unsetenv("TMPDIR");
    }

    app::WorkbenchState& state() { return app_->state(); }
    engine::SharedState& status() { return std::get<app::EngineFixed>(state().engine).status; }
    // The engine published a change.
    void published() {
        status().revision += 1;
        drive_->frame();
    }
    // Opens the tab with its connection open in the explorer.
    void open(app::Tab tab) {
        drive_->frame();
        const std::size_t conn = *tab.connection;
        app::open_tab(state(), tab);
        state().expanded.insert(app::TreeNode{app::TreeNodeKind::Site, 0, state().rows.at(conn).site});
        state().expanded.insert(app::TreeNode{app::TreeNodeKind::Connection, 0, conn});
        drive_->frame();
    }
    const app::DeviceViewState& device(const app::Tab& tab) {
        return std::get<app::DeviceViewState>(state().tab_views.at(tab));
    }
    bool drawn(std::string_view text) const { return !drive_->texts(text).empty(); }

    app::testing::TempDir dir_;
    testing::FakeShell shell_;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<WorkbenchApp> app_;
    std::unique_ptr<testing::FrameDriver> drive_;
};

// The bench's cold room answers in 27 ms; after a Disconnect its rows are stale with their values kept,
// no place shows its latency, and the device view says the connection is closed and offers Connect.
TEST_F(StaleStateTest, DisconnectedLinkLeavesNothingLookingLive) {
    const app::Tab tab{0, app::tab_kind::Device{10}};
    open(tab);
    ASSERT_EQ(state().rows[0].id, "bench");
    ASSERT_FALSE(device(tab).row_cache.rows.empty());
    EXPECT_TRUE(
        std::none_of(device(tab).row_cache.rows.begin(), device(tab).row_cache.rows.end(), app::row_stale));
    EXPECT_GE(drive_->texts("27 ms").size(), 2u);  // the explorer's row, the status bar, the strip
    EXPECT_FALSE(drawn("The connection is closed."));

    for (const engine::LinkState& link : {engine::LinkState{engine::link_state::Disconnected{}},
                                         engine::LinkState{engine::link_state::Connecting{}}}) {
        fixture_conn(status(), "bench").link = link;
        published();
        const auto& rows = device(tab).row_cache.rows;
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), app::row_stale)) << link.index();
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const app::RegisterRow& r) {
            return !r.value_text.empty();
        })) << "the last values stay in sight";
        EXPECT_TRUE(drive_->texts("27 ms").empty()) << link.index();
        EXPECT_FALSE(drawn("no reply")) << link.index();
        EXPECT_TRUE(drawn("offline")) << link.index();
    }
    fixture_conn(status(), "bench").link = engine::link_state::Disconnected{};
    published();
    EXPECT_TRUE(drawn("The connection is closed."));
    drive_->click("Connect");
    drive_->frame();
    // The fixture has no engine to take the command; the click reached the frame's queue.
    EXPECT_TRUE(drawn("The connection is closed."));
}

// A link refused before its unit was ever polled: no green-checked values, no "0 ms".
TEST_F(StaleStateTest, RefusedUnitNeverPolledShowsNoLiveValues) {
    const app::Tab tab{4, app::tab_kind::Device{1}};
    open(tab);
    ASSERT_EQ(state().rows[4].id, "pump");
    const auto& rows = device(tab).row_cache.rows;
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), app::row_stale));
    EXPECT_TRUE(drive_->texts("0 ms").empty());
    for (const PaintOp& op : drive_->ops_of(PaintKind::Text))
        EXPECT_FALSE(op.text.ends_with(" 0 ms")) << op.text;
}

// The simulator's own unit answers in process with no timing: "< 1 ms", never "no reply".
TEST_F(StaleStateTest, SimulatorUnitAnsweringInProcessIsNotSilent) {
    fixture_unit(status(), "sim", 10).stats = engine::PollStats{};
    status().revision += 1;
    open(app::Tab{1, app::tab_kind::Device{10}});
    EXPECT_FALSE(drawn("no reply"));
    EXPECT_GE(drive_->texts("< 1 ms").size(), 1u);
}

// The status bar's count of problems is the Problems panel's; its polling interval is the unit's; its
// register count is the status strip's.
TEST_F(StaleStateTest, StatusBarAgreesWithThePanelAndTheStrip) {
    const app::Tab tab{2, app::tab_kind::Device{3}};
    open(tab);
    ASSERT_EQ(state().rows[2].id, "linea");
    const std::size_t listed = app::collect_problems(status()).size();
    EXPECT_TRUE(drawn(problems_text(listed))) << listed;
    EXPECT_TRUE(drawn("Polling \u00B7 2s"));  // the line's units poll every 2 s
    const app::DeviceViewState& view = device(tab);
    ASSERT_TRUE(view.kind.has_value());
    EXPECT_TRUE(drawn(app::register_count_text(*view.kind, view.row_cache.rows.size())));
    EXPECT_EQ(drive_->texts(std::to_string(view.row_cache.rows.size())).size(), 1u);  // the strip's number
}

}  // namespace
}  // namespace korvel::ui
