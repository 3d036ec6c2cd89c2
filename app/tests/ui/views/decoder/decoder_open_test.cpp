// Whole frames of the application in fixture mode: the traffic view's "Open in decoder" brings the
// Decoder tab forward with the reply pasted, and the next frames show that reply decoded.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "capturing_logger.hpp"
#include "model/views/decoder/decoder_view.hpp"
#include "model/views/traffic/frame_summary.hpp"
#include "support/temp_dir.hpp"
#include "ui/application/workbench_app.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

// Builds the application on a bare ImGui context, with no window. The environment is set before
// the application is constructed, so that its start already sees fixture mode and the temporary
// directory.
class DecoderOpenTest : public ::testing::Test {
  protected:
    DecoderOpenTest() {
        // Values left in the environment of whoever runs the tests must not alter the start.
        for (const char* name :
             {"KORVEL_APP_TAB", "KORVEL_APP_READY_FILE", "KORVEL_APP_THEME", "KORVEL_APP_SMOKE_MODE"})
            ::unsetenv(name);
        ::setenv("KORVEL_APP_FIXTURE", "1", 1);
        ::setenv("TMPDIR", dir_.path().c_str(), 1);
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // A null name keeps ImGui from reading or writing its settings file, so no layout carries
        // over between runs.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1440, 900);
        app_ = std::make_unique<WorkbenchApp>(shell_);
        testing::fill_font_atlas(*io.Fonts);
    }
    ~DecoderOpenTest() override {
        // The application goes first, while its ImGui context still exists; left to the member's
        // own destructor, it would outlive the context.
        app_.reset();
        ImGui::DestroyContext(ctx_);
        core::testing::install_capturing_logger();
        ::unsetenv("KORVEL_APP_FIXTURE");
        ::unsetenv("TMPDIR");
    }
    app::WorkbenchState& state() { return app_->state(); }
    // std::get throws unless the engine is the fixed one, so this works in fixture mode only.
    engine::SharedState& fixed_status() { return std::get<app::EngineFixed>(state().engine).status; }

    app::testing::TempDir dir_;
    testing::FakeShell shell_;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<WorkbenchApp> app_;
};

TEST_F(DecoderOpenTest, TheTrafficViewsReplyOpensDecoded) {
    testing::FrameDriver drive(app_->kit(), [&](bool) { app_->update(); });
    // The same value opens the tab and is the key of its state in tab_views.
    const app::Tab traffic{std::size_t(0), app::tab_kind::Traffic{}};
    app::open_tab(state(), traffic);
    drive.frames(2);
    auto& view = std::get<app::TrafficViewState>(state().tab_views.at(traffic));
    const engine::ConnStatus* conn = engine::find_conn_status(fixed_status().connections, view.connection);
    ASSERT_NE(conn, nullptr);
    // The newest exchange that was answered with a read of registers.
    const engine::FrameRecord* answered = nullptr;
    // There is no break, so the last match wins. An RTU read reply has unit, function, byte count
    // and a two-byte CRC around its data, five bytes in all, so more than five means that data is
    // present. Functions 3 and 4 read registers; an exception reply sets the high bit, as in 0x83,
    // and is passed over.
    for (const engine::FrameRecord& r : conn->frames.records)
        if (r.reply && r.reply->size() > 5 && ((*r.reply)[1] == 3 || (*r.reply)[1] == 4)) answered = &r;
    ASSERT_NE(answered, nullptr);
    view.selected_frame = answered->seq;
    drive.frames(2);
    drive.click("Open in decoder");
    drive.frames(2);

    // The decoder belongs to no connection, so its key has no index, unlike the traffic tab's 0.
    const app::Tab decoder{std::nullopt, app::tab_kind::Decoder{}};
    ASSERT_TRUE(state().tab_views.contains(decoder));
    const auto& d = std::get<app::DecoderViewState>(state().tab_views.at(decoder));
    EXPECT_EQ(d.paste_text, app::hex_string(*answered->reply));
    const app::DecoderResult* result = app::decoder_result(d);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->summary);
    // Only the two ends are compared, as the middle depends on which reply was picked.
    EXPECT_TRUE(result->summary->starts_with("RTU response frame \u00b7 unit ")) << *result->summary;
    EXPECT_TRUE(result->summary->ends_with("CRC ok")) << *result->summary;
    EXPECT_FALSE(drive.texts(*result->summary).empty());
    EXPECT_FALSE(result->rows.empty());
}

}  // namespace
}  // namespace korvel::ui
