// The device tab at the program's own window size, in whole frames of the application object over the
// demo world: with the explorer docked, and again in a two-column split, the registers table shows its
// value column beside the addresses and the inspector goes under the table.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capturing_logger.hpp"
#include "support/temp_dir.hpp"
#include "ui/application/workbench_app.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

class DeviceLayoutTest : public ::testing::Test {
  protected:
    DeviceLayoutTest() {
        for (const char* name :
             {"KORVEL_APP_TAB", "KORVEL_APP_READY_FILE", "KORVEL_APP_THEME", "KORVEL_APP_SMOKE_MODE"})
            ::unsetenv(name);
        ::setenv("KORVEL_APP_FIXTURE", "1", 1);
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        // The size the window opens at without saved settings.
        io.DisplaySize = ImVec2(1280, 800);
        for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
        app_ = std::make_unique<WorkbenchApp>(shell_);
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
    }
    ~DeviceLayoutTest() override {
        app_.reset();
        ImGui::DestroyContext(ctx_);
        core::testing::install_capturing_logger();  // the app's file logger leaves with its folder
        ::unsetenv("KORVEL_APP_FIXTURE");
        ::unsetenv("TMPDIR");
    }

    app::testing::TempDir dir_;
    testing::FakeShell shell_;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<WorkbenchApp> app_;
};

// The table's header text `title` (the one on the header row of "addr").
std::optional<PaintOp> header_text(const testing::FrameDriver& drive, std::string_view title) {
    const std::vector<PaintOp> addr = drive.texts("addr");
    if (addr.empty()) return std::nullopt;
    for (const PaintOp& op : drive.texts(title))
        if (op.rect.y == addr.front().rect.y) return op;
    return std::nullopt;
}

bool inside_clip(const PaintOp& op) {
    return op.rect.x >= op.clip.x && op.rect.x + op.rect.width <= op.clip.x + op.clip.width;
}

void expect_value_beside_addresses(const testing::FrameDriver& drive, const char* where) {
    SCOPED_TRACE(where);
    const auto addr = header_text(drive, "addr");
    const auto value = header_text(drive, "value");
    const auto unit = header_text(drive, "unit");
    ASSERT_TRUE(addr && value && unit);
    EXPECT_TRUE(inside_clip(*addr));
    EXPECT_TRUE(inside_clip(*value)) << value->rect.x << " in " << value->clip.x << " + "
                                     << value->clip.width;
    EXPECT_TRUE(inside_clip(*unit)) << unit->rect.x << " in " << unit->clip.x << " + " << unit->clip.width;
    // The inspector sits under the table, not beside it.
    const std::vector<PaintOp> title = drive.texts("Register");
    ASSERT_FALSE(title.empty());
    EXPECT_GT(title.front().rect.y, addr->rect.y + 100);
}

TEST_F(DeviceLayoutTest, TheValueColumnIsInSightAtTheDefaultSizeAndInATwoColumnSplit) {
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    app::open_tab(app_->state(), app::Tab{0, app::tab_kind::Device{10}});
    drive.frames(3);
    expect_value_beside_addresses(drive, "one pane");

    std::vector<app::KeyPress> split{
        app::KeyPress{.key = app::Key::Digit2, .physical = app::Key::Digit2, .ctrl = true, .alt = true}};
    app_->prefilter(split, false);
    drive.frames(3);
    ASSERT_EQ(app_->state().editor.layout, app::PaneLayout::Columns2);
    expect_value_beside_addresses(drive, "two columns");
}

}  // namespace
}  // namespace korvel::ui
