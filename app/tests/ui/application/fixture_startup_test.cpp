// Start-up in fixture mode: the demo world replaces the saved connections and no engine runs.
#include <gtest/gtest.h>
#include <imgui.h>

#include <unistd.h>
#include <cstdlib>
#include <optional>
#include <string>

#include "capturing_logger.hpp"
#include "model/saved/profiles.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "ui/application/workbench_app.hpp"
#include "ui/support/gui_fixture.hpp"

namespace korvel::ui {
namespace {

using app::testing::ScopedEnv;

TEST(FixtureStartup, ShowsTheDemoWorldWithoutAnEngine) {
    app::testing::TempDir dir;
    ScopedEnv fixture("KORVEL_APP_FIXTURE", "");
    ScopedEnv tmp("TMPDIR", dir.path().c_str());
    ScopedEnv tab("KORVEL_APP_TAB", nullptr);
    ScopedEnv smoke("KORVEL_APP_SMOKE_MODE", nullptr);
    ScopedEnv ready("KORVEL_APP_READY_FILE", nullptr);

    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    {
        testing::FakeShell shell;
        WorkbenchApp app(shell);

        ASSERT_TRUE(std::holds_alternative<app::EngineFixed>(app.state().engine));
        const engine::SharedState& status = std::get<app::EngineFixed>(app.state().engine).status;
        EXPECT_EQ(status.connections.size(), 5u);
        EXPECT_EQ(status.revision, 1u);
        EXPECT_EQ(app.state().rows.size(), 5u);

        const char* ids[] = {"bench", "sim", "linea", "irr", "pump"};
        ASSERT_EQ(app.store().profiles.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(app.store().profiles[i].id, ids[i]);

        // The saved list on disk is the demo's, in the same order.
        const auto root = dir.path() / ("korvel-app-fixture-" + std::to_string(::getpid()));
        const std::string text = app::testing::slurp(root / "config" / "connections.json");
        auto saved = app::parse_connections(text);
        ASSERT_TRUE(saved.ok()) << text;
        ASSERT_EQ(saved.value().size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(saved.value()[i].id, ids[i]);
        EXPECT_EQ(saved.value()[2], status.connections[2].profile);

        // Secrets of the demo stay in memory.
        ASSERT_NE(app.store().secret_cell, nullptr);
        EXPECT_FALSE(app.store().secret_cell->folder().has_value());
    }
    ImGui::DestroyContext(ctx);
    core::testing::install_capturing_logger();  // the app's file logger leaves with its folder
}

}  // namespace
}  // namespace korvel::ui
