// The device tab against a running engine: the first-run configuration with its simulator moved to a free
// local port, a Modbus TCP connection polling it, and an outside master (mbpoll) writing a holding
// register; the registers table must show the new value.
#include <gtest/gtest.h>
#include <imgui.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capturing_logger.hpp"
#include "model/saved/folders.hpp"
#include "model/saved/profiles.hpp"
#include "model/saved/state.hpp"
#include "support/loopback.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "ui/application/workbench_app.hpp"
#include "ui/kit/painter.hpp"
#include "ui/support/gui_fixture.hpp"

namespace korvel::ui {
namespace {

using app::testing::free_port;
using app::testing::ScopedEnv;

class LiveDeviceTest : public ::testing::Test {
  protected:
    LiveDeviceTest()
        : home_("HOME", (dir_.path() / "home").c_str()),
          config_("XDG_CONFIG_HOME", (dir_.path() / "home/.config").c_str()),
          data_("XDG_DATA_HOME", (dir_.path() / "home/.local/share").c_str()),
          fixture_("KORVEL_APP_FIXTURE", nullptr),
          smoke_("KORVEL_APP_SMOKE_MODE", "live"),
          tab_("KORVEL_APP_TAB", "device:1:10"),
          ready_("KORVEL_APP_READY_FILE", nullptr),
          theme_("KORVEL_APP_THEME", nullptr) {}

    // The first run's files, then the simulator and its TCP client moved to `port`.
    void prepare(std::uint16_t port) {
        app::Store store = app::load_store(app::resolve_folders());
        ASSERT_EQ(store.profiles.size(), 2u);
        for (auto& p : store.profiles) {
            if (auto* sim = std::get_if<engine::SimulatorTransport>(&p.transport)) {
                sim->tcp_bind = "127.0.0.1:" + std::to_string(port);
                sim->rtu = false;
            }
            if (auto* tcp = std::get_if<engine::TcpTransport>(&p.transport)) tcp->port = port;
        }
        ASSERT_TRUE(app::save_connections_file(store.connections_path(), store.profiles).ok());
    }

    void start() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        // Wide enough for the inspector beside the table with the explorer docked.
        io.DisplaySize = ImVec2(1600, 900);
        app_ = std::make_unique<WorkbenchApp>(shell_);
        testing::fill_font_atlas(*io.Fonts);
        app_->kit().record(&ops_, &items_);
    }
    ~LiveDeviceTest() override {
        if (app_) app_->kit().record(nullptr, nullptr);
        app_.reset();
        if (ctx_) ImGui::DestroyContext(ctx_);
        core::testing::install_capturing_logger();  // the app's file logger leaves with its folder
    }

    void frame() {
        ops_.clear();
        items_.clear();
        std::vector<app::KeyPress> keys;
        app_->prefilter(keys, false);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app_->update();
        ImGui::Render();
    }
    bool drawn_containing(std::string_view part) const {
        for (const PaintOp& op : ops_)
            if (op.kind == PaintKind::Text && op.text.find(part) != std::string::npos) return true;
        return false;
    }
    std::size_t times_drawn(std::string_view text) const {
        std::size_t n = 0;
        for (const PaintOp& op : ops_)
            if (op.kind == PaintKind::Text && op.text == text) ++n;
        return n;
    }
    // A primary click in the middle of the item of the last frame with this label.
    void click(std::string_view label) {
        const ItemRecord* found = nullptr;
        for (const ItemRecord& it : items_)
            if (it.label == label) found = &it;
        ASSERT_NE(found, nullptr) << label;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(found->rect.x + found->rect.width / 2, found->rect.y + found->rect.height / 2);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    app::DeviceViewState& device_state() {
        return std::get<app::DeviceViewState>(app_->state().tab_views.at(device_tab_));
    }
    bool drawn(std::string_view text) const {
        for (const PaintOp& op : ops_)
            if (op.kind == PaintKind::Text && op.text == text) return true;
        return false;
    }
    // Frames until `text` is drawn, for at most `seconds` of wall-clock time.
    bool frames_until_drawn(std::string_view text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (drawn(text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    const app::Tab device_tab_{std::size_t{1}, app::tab_kind::Device{10}};
    app::testing::TempDir dir_;
    ScopedEnv home_, config_, data_, fixture_, smoke_, tab_, ready_, theme_;
    testing::FakeShell shell_;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<WorkbenchApp> app_;
    std::vector<PaintOp> ops_;
    std::vector<ItemRecord> items_;
};

TEST_F(LiveDeviceTest, RegistersTableShowsAValueAnOutsideMasterWrote) {
    ASSERT_EQ(::access("/usr/bin/mbpoll", X_OK), 0) << "mbpoll is installed by the setup";
    const std::uint16_t port = free_port();
    ASSERT_NE(port, 0);
    prepare(port);
    start();
    // Smoke mode opens the simulator's own tab last; the device tab comes back to the front.
    app::open_tab(app_->state(), device_tab_);

    // The device tab of the TCP connection shows the polled table.
    ASSERT_TRUE(frames_until_drawn("setpoint", 30)) << "no registers table";
    ASSERT_FALSE(drawn("5.5"));

    // mbpoll writes 55 (5.5 °C at ×0.1, inside what the setpoint accepts) into holding register 3 of unit 10.
    const std::string cmd = "timeout 20 /usr/bin/mbpoll -m tcp -a 10 -t 4 -0 -r 3 -p " +
                            std::to_string(port) + " 127.0.0.1 55 >/dev/null 2>&1";
    bool written = false;
    for (int attempt = 0; attempt < 20 && !written; ++attempt) {
        written = std::system(cmd.c_str()) == 0;
        if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(written) << cmd;

    // The next polls bring it in; two poll intervals of 1 s, with room for a slow machine.
    EXPECT_TRUE(frames_until_drawn("5.5", 30)) << "the table never showed the written value";
}

// The output of a command line, or none when it failed.
std::optional<std::string> command_output(const std::string& cmd) {
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return std::nullopt;
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    return ::pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

TEST_F(LiveDeviceTest, AWriteThroughTheInspectorAndReviewReachesTheSimulator) {
    ASSERT_EQ(::access("/usr/bin/mbpoll", X_OK), 0) << "mbpoll is installed by the setup";
    const std::uint16_t port = free_port();
    ASSERT_NE(port, 0);
    prepare(port);
    start();
    app::open_tab(app_->state(), device_tab_);
    app::show_register_in_tab(app_->state(), device_tab_, 3);  // the setpoint
    ASSERT_TRUE(frames_until_drawn("setpoint", 30)) << "no registers table";
    ASSERT_TRUE(frames_until_drawn("Write\u2026", 10)) << "no write editor in the inspector";

    // -4.5 °C is the raw word 0xFFD3 (-45 at ×0.1).
    device_state().value_texts[3] = "-4.5";
    device_state().edited_values.insert(3);
    frame();
    click("Write\u2026");
    ASSERT_TRUE(frames_until_drawn("Write setpoint", 5)) << "the review did not open";
    click("Write setpoint");
    EXPECT_TRUE([&] {
        for (int i = 0; i < 1500; ++i) {
            frame();
            if (drawn_containing("Read back 0xFFD3") && drawn_containing("matches")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }()) << "the review never reported the read-back";

    // An outside master reads the new raw value from the simulator.
    const auto read = command_output("timeout 20 /usr/bin/mbpoll -m tcp -a 10 -t 4 -0 -r 3 -c 1 -1 -p " +
                                     std::to_string(port) + " 127.0.0.1 2>&1");
    ASSERT_TRUE(read.has_value());
    EXPECT_NE(read->find("[3]:"), std::string::npos) << *read;
    EXPECT_NE(read->find("-45"), std::string::npos) << *read;

    // Closed, the inspector lists the write once under this session's writes.
    click("Done");
    ASSERT_TRUE(frames_until_drawn("setpoint", 5));
    EXPECT_EQ(times_drawn("Writes this session"), 1u);
    EXPECT_EQ(times_drawn(" \u00B7 read back 0xFFD3"), 1u);
}

}  // namespace
}  // namespace korvel::ui
