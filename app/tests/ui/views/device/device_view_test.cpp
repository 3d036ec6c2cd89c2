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

core::Register reg(RegisterKind kind, std::uint16_t address = 0, bool writable = false,
                   std::optional<std::string> group = std::nullopt) {
    core::Register r;
    r.kind = kind;
    r.address = address;
    r.name = "r" + std::to_string(address);
    r.writable = writable;
    r.group = std::move(group);
    return r;
}

core::Map map_of(std::vector<core::Register> regs) {
    core::Map m;
    m.registers = std::move(regs);
    return m;
}

std::vector<std::string> labels(const std::vector<SegOption>& options) {
    std::vector<std::string> out;
    for (const SegOption& o : options) out.push_back(o.label);
    return out;
}

engine::ConnectionProfile profile(engine::TransportProfile transport, bool read_only = false) {
    engine::ConnectionProfile p;
    p.id = "c";
    p.transport = std::move(transport);
    p.read_only = read_only;
    return p;
}

const engine::TransportProfile kTcp = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};

// ---- Pure parts ----

TEST(DeviceView, KindAndFirstChipByTheMapsRegisters) {
    struct Case {
        const char* what;
        core::Map map;
        std::optional<RegisterKind> stored;
        RegisterKind kind;
        const char* first_chip;
    };
    const std::vector<Case> cases = {
        {"coils only", map_of({reg(RegisterKind::Coil)}), std::nullopt, RegisterKind::Coil, "Coils"},
        {"coils and discretes", map_of({reg(RegisterKind::Discrete), reg(RegisterKind::Coil)}), std::nullopt,
         RegisterKind::Coil, "Coils"},
        {"discretes only", map_of({reg(RegisterKind::Discrete)}), std::nullopt, RegisterKind::Discrete,
         "Registers"},
        {"empty map", core::Map{}, std::nullopt, RegisterKind::Holding, "Registers"},
        {"holding first",
         map_of({reg(RegisterKind::Coil), reg(RegisterKind::Input), reg(RegisterKind::Holding)}),
         std::nullopt, RegisterKind::Holding, "Registers"},
        {"input before coil", map_of({reg(RegisterKind::Coil), reg(RegisterKind::Input)}), std::nullopt,
         RegisterKind::Input, "Registers"},
        {"stored kind kept", map_of({reg(RegisterKind::Coil), reg(RegisterKind::Holding)}),
         RegisterKind::Coil, RegisterKind::Coil, "Registers"},
        {"stale stored kind", map_of({reg(RegisterKind::Input)}), RegisterKind::Holding, RegisterKind::Input,
         "Registers"},
        {"stored nonsense", map_of({reg(RegisterKind::Input)}), static_cast<RegisterKind>(7),
         RegisterKind::Input, "Registers"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_register_kind(c.map, c.stored), c.kind) << c.what;
        EXPECT_EQ(device_sub_tab_options(c.map, false).at(0).label, c.first_chip) << c.what;
    }
}

TEST(DeviceView, BlockWriteOnlyOnAWritableNonSimulatorConnectionWithAGroup) {
    const core::Map grouped = map_of({reg(RegisterKind::Holding, 0, true, "clock")});
    const core::Map ungrouped = map_of({reg(RegisterKind::Holding, 0, true)});
    engine::SimulatorTransport sim;
    struct Case {
        const char* what;
        engine::ConnectionProfile profile;
        const core::Map* map;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"writable TCP", profile(kTcp), &grouped, true},
        {"serial", profile(engine::RtuTransport{}), &grouped, true},
        {"read-only", profile(kTcp, true), &grouped, false},
        {"simulator", profile(sim), &grouped, false},
        {"no group", profile(kTcp), &ungrouped, false},
    };
    for (const Case& c : cases) {
        const bool offered = block_write_offered(c.profile, *c.map);
        EXPECT_EQ(offered, c.offered) << c.what;
        const std::vector<std::string> expected =
            c.offered ? std::vector<std::string>{"Registers", "Chart", "Traffic", "Block write"}
                      : std::vector<std::string>{"Registers", "Chart", "Traffic"};
        EXPECT_EQ(labels(device_sub_tab_options(*c.map, offered)), expected) << c.what;
        // A tab opened on Block write shows Registers where it is not offered.
        EXPECT_EQ(resolve_sub_tab(app::DeviceView::BlockWrite, offered),
                  offered ? app::DeviceView::BlockWrite : app::DeviceView::Registers)
            << c.what;
    }
    EXPECT_EQ(resolve_sub_tab(std::nullopt, true), app::DeviceView::Registers);
    EXPECT_EQ(resolve_sub_tab(app::DeviceView::Chart, false), app::DeviceView::Chart);
    EXPECT_EQ(resolve_sub_tab(app::DeviceView::Traffic, false), app::DeviceView::Traffic);
}

TEST(DeviceView, HeaderLayoutThresholds) {
    // need_full = E + T + C + 28 + 4 * 3 + 12; need_icons = T + 28 + D + 28 + 4 + 4 * 2 + 12.
    const HeaderWidths w{.chips = 300, .edit = 90, .copy = 120, .copy_icon = 28};
    const float full = 90 + 300 + 120 + 28 + 12 + 12;
    const float icons = 300 + 28 + 28 + 28 + 4 + 8 + 12;
    struct Case {
        HeaderWidths widths;
        float available;
        HeaderLayout layout;
    };
    // Without a command: C and D are 0 and count for nothing.
    const HeaderWidths no_copy{.chips = 300, .edit = 90};
    const float full_no_copy = 90 + 300 + 28 + 8 + 12;
    const float icons_no_copy = 300 + 28 + 28 + 4 + 4 + 12;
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

TEST(DeviceView, MbpollCommandOnSerialAndTcpOnlyForTheFirstBlock) {
    core::Map map =
        map_of({reg(RegisterKind::Holding, 10), reg(RegisterKind::Holding, 500), reg(RegisterKind::Coil, 3)});
    const auto tcp = device_mbpoll_command(profile(kTcp), 7, map, RegisterKind::Holding);
    ASSERT_TRUE(tcp);
    EXPECT_NE(tcp->find("-m tcp"), std::string::npos) << *tcp;
    EXPECT_NE(tcp->find("-r 10 -c 1 "), std::string::npos) << *tcp;  // the first planned block
    engine::RtuTransport rtu;
    rtu.path = "/dev/ttyUSB0";
    const auto serial = device_mbpoll_command(profile(rtu), 7, map, RegisterKind::Coil);
    ASSERT_TRUE(serial);
    EXPECT_NE(serial->find("-m rtu"), std::string::npos) << *serial;
    EXPECT_NE(serial->find("-t 0 "), std::string::npos) << *serial;
    EXPECT_FALSE(device_mbpoll_command(profile(kTcp), 7, map, RegisterKind::Input));
    EXPECT_FALSE(device_mbpoll_command(profile(kTcp), 7, core::Map{}, RegisterKind::Holding));
    EXPECT_FALSE(device_mbpoll_command(profile(engine::RtuOverTcpTransport{"gw", 4001, {}, std::nullopt}), 7,
                                       map, RegisterKind::Holding));
    EXPECT_FALSE(device_mbpoll_command(profile(engine::SimulatorTransport{}), 7, map, RegisterKind::Holding));
}

// ---- Over the demo world ----

TEST(DeviceView, LookupFailuresShowOnlyTheirLabel) {
    DeviceScene gone("nowhere", 1);
    EXPECT_EQ(gone.h.texts("This connection is not loaded").size(), 1u);
    EXPECT_EQ(gone.h.item("More"), nullptr);
    EXPECT_FALSE(gone.state.kind.has_value());
    DeviceScene no_unit("bench", 99);
    EXPECT_EQ(no_unit.h.texts("This unit is not on the connection").size(), 1u);
    EXPECT_EQ(no_unit.h.item("More"), nullptr);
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
    EXPECT_NE(s.state.cache.mbpoll_command->find("-m rtu -b 57600"), std::string::npos);
    EXPECT_EQ(s.state.cache.mbpoll_kind, RegisterKind::Holding);

    // A chip click chooses its sub-tab.
    s.h.click("Chart");
    EXPECT_EQ(s.state.sub_tab, app::DeviceView::Chart);
}

TEST(DeviceView, ReadOnlyAndSimulatorNeverOfferBlockWrite) {
    for (const auto& [conn, unit] :
         std::vector<std::pair<std::string, std::uint8_t>>{{"irr", 1}, {"sim", 10}}) {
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
    float last_y = -1;
    for (const std::string& label : rows) {
        // The header's own items share some labels; the menu's row is the lowest one.
        float y = -1;
        for (const auto& item : s.h.items())
            if (item.label == label) y = std::max(y, item.rect.y);
        ASSERT_GT(y, last_y) << label;
        last_y = y;
    }
}

TEST(DeviceView, MoreMenuActions) {
    {
        DeviceScene s("bench", 10);
        s.open_more();
        s.click_row("Disable polling");
        ASSERT_EQ(s.v.queue.size(), 1u);
        const auto& cmd = std::get<engine::cmd::SetUnitEnabled>(s.v.queue[0]);
        EXPECT_EQ(cmd.conn, "bench");
        EXPECT_EQ(cmd.unit, 10);
        EXPECT_FALSE(cmd.enabled);
        // The label follows the engine, not the click.
        s.open_more();
        EXPECT_NE(s.h.item("Disable polling"), nullptr);
        s.h.key(ImGuiKey_Escape);
        s.unit().enabled = false;
        s.open_more();
        EXPECT_NE(s.h.item("Enable polling"), nullptr);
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
        s.h.frame();
        ASSERT_TRUE(s.state.traffic);
        EXPECT_EQ(s.state.traffic->connection, "bench");
    }
}

TEST(DeviceView, CopyAsMbpollSetsClipboardAndToast) {
    DeviceScene s("bench", 10);
    const std::string command = s.state.cache.mbpoll_command.value();
    ImGui::SetClipboardText("before");
    s.h.click("Copy as mbpoll");
    ASSERT_TRUE(s.v.toast);
    EXPECT_EQ(s.v.toast->title, "Copied as mbpoll");
    EXPECT_EQ(s.v.toast->body, command);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), command);
}

// Without a desktop the readings go to the recordings folder; the toast names the file.
TEST(DeviceView, ExportCsvWritesTheTableAsShown) {
    app::testing::NoDesktop desktop;
    const app::testing::TempDir& dir = desktop.dir;
    DeviceScene s("bench", 10);
    s.v.store.folders.recordings = dir.path() / "recordings";
    const std::vector<app::RegisterRow> rows = s.state.row_cache.rows;
    ASSERT_FALSE(rows.empty());
    s.h.click("Export CSV");
    EXPECT_TRUE(s.state.pending_export || s.v.toast);
    s.h.frame();
    ASSERT_TRUE(s.v.toast);
    EXPECT_EQ(s.v.toast->title, fmt::format("Exported {} readings", rows.size()));
    EXPECT_EQ(std::filesystem::path(s.v.toast->body).parent_path(), dir.path() / "recordings");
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
    const float label_width = s.h.require("Edit map").rect.width;
    s.width = 560;
    s.h.frame();
    ASSERT_NE(s.h.item("Edit map"), nullptr);
    EXPECT_LT(s.h.require("Edit map").rect.width, label_width);  // icon-only
    s.width = 300;
    s.h.frame();
    EXPECT_EQ(s.h.item("Edit map"), nullptr);
    EXPECT_EQ(s.h.item("Copy as mbpoll"), nullptr);
    s.open_more();
    EXPECT_NE(s.h.item("Edit map"), nullptr);
    EXPECT_NE(s.h.item("Copy as mbpoll"), nullptr);
    EXPECT_NE(s.h.item("Registers"), nullptr);
}

TEST(DeviceView, MbpollCommandRecomputedOnRevisionOrKind) {
    DeviceScene s("bench", 10);
    s.state.cache.mbpoll_command = "stale";
    s.h.frame();
    EXPECT_EQ(s.state.cache.mbpoll_command, "stale");  // same revision and kind
    s.v.status.revision += 1;
    s.h.frame();
    EXPECT_NE(s.state.cache.mbpoll_command, "stale");
}

}  // namespace
}  // namespace korvel::ui
