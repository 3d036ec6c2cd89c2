// Requests of the welcome page, the views and the side panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korvel/core/map_json.hpp"
#include "model/actions/action_fixture.hpp"
#include "model/actions/requests.hpp"
#include "model/saved/settings.hpp"

namespace korvel::app {
namespace {

using namespace testing;
namespace cmd = engine::cmd;

using RequestTest = ActionTest;

// A saved profile with a simulator transport is reused whatever its id, so one Connect is enough
// and nothing has to be saved.
TEST_F(RequestTest, StartTheSavedSimulatorWithoutWritingConnections) {
    set_profiles({tcp_profile("plc", "PLC"), sim_profile("mysim", "Sim")});
    // The write time is compared as well as the text, because a rewrite with identical content
    // would pass the text check alone.
    const auto before = std::filesystem::last_write_time(store.connections_path());
    const auto text = slurp(store.connections_path());
    apply_welcome_request(ctx, welcome::StartSimulator{});
    EXPECT_EQ(slurp(store.connections_path()), text);
    EXPECT_EQ(std::filesystem::last_write_time(store.connections_path()), before);
    ASSERT_EQ(app.engine_queue.size(), 1u);
    EXPECT_EQ(std::get<cmd::Connect>(app.engine_queue[0]).conn, "mysim");
    // The 1 is the position of "mysim" in the saved profiles, not an id; tabs and tree nodes refer
    // to connections by that index.
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{1, tab_kind::Simulator{}}}));
    EXPECT_TRUE(app.expanded.count(TreeNode{TreeNodeKind::Connection, 0, 1}));
}

TEST_F(RequestTest, StartTheSimulatorAddsTheDefaultOne) {
    set_profiles({tcp_profile("plc", "PLC")});
    apply_welcome_request(ctx, welcome::StartSimulator{});
    EXPECT_EQ(ids_of(saved_on_disk()), (std::vector<std::string>{"plc", "simulator"}));
    // Order matters: the engine is given the new profile first, and Connect then names it by id
    // alone.
    ASSERT_EQ(app.engine_queue.size(), 2u);
    EXPECT_EQ(std::get<cmd::OpenConnectionNoPoll>(app.engine_queue[0]).profile.id, "simulator");
    EXPECT_EQ(std::get<cmd::Connect>(app.engine_queue[1]).conn, "simulator");
    EXPECT_TRUE(app.rows_stale);
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{1, tab_kind::Simulator{}}}));
}

// The transport decides whether a profile counts as a simulator, not its id. Here "simulator" is
// taken by a TCP connection, so the new profile gets the next free id, "simulator-2".
TEST_F(RequestTest, StartTheSimulatorNeverReplacesAnotherConnectionWithItsId) {
    set_profiles({tcp_profile("simulator", "Not a simulator")});
    apply_welcome_request(ctx, welcome::StartSimulator{});
    const auto saved = saved_on_disk();
    EXPECT_EQ(ids_of(saved), (std::vector<std::string>{"simulator", "simulator-2"}));
    EXPECT_EQ(saved[0].name, "Not a simulator");
    EXPECT_TRUE(engine::is_simulator(saved[1].transport));
    EXPECT_EQ(std::get<cmd::Connect>(app.engine_queue[1]).conn, "simulator-2");
}

TEST_F(RequestTest, StartTheSimulatorWhenTheSaveFailsStillRunsIt) {
    set_profiles({});
    // Makes the write of the connections file fail, while the profile in memory can still be
    // handed to the engine.
    break_saves_of("connections.json");
    apply_welcome_request(ctx, welcome::StartSimulator{});
    ASSERT_EQ(app.engine_queue.size(), 2u);
    EXPECT_EQ(std::get<cmd::Connect>(app.engine_queue[1]).conn, "simulator");
    bool logged = false;
    // Other lines may be in the log too, so one matching warning anywhere is enough.
    for (const auto& l : log_lines())
        logged |= l.level == core::Level::Warn && l.target == "store" &&
                  l.message.starts_with("simulator not saved: ");
    EXPECT_TRUE(logged);
}

TEST_F(RequestTest, OtherWelcomeRequests) {
    auto p = tcp_profile("plc", "PLC");
    p.devices = {device(4, "Four")};
    set_profiles({p});
    apply_welcome_request(ctx, welcome::NewConnection{});
    EXPECT_EQ(ui.actions, (std::vector<AppAction>{action::NewConnection{}}));
    apply_welcome_request(ctx, welcome::SearchEverything{});
    EXPECT_TRUE(ui.palette.open);
    EXPECT_TRUE(ui.palette.focus);
    apply_welcome_request(ctx, welcome::OpenDecoder{});
    // Opening a saved connection adds its Bus tab and then a tab for its device, unit 4. The last
    // one opened becomes active, which is index 2 after the decoder and the bus.
    apply_welcome_request(ctx, welcome::OpenSaved{0});
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{std::nullopt, tab_kind::Decoder{}}, Tab{0, tab_kind::Bus{}},
                                          Tab{0, tab_kind::Device{4}}}));
    EXPECT_EQ(app.active_tab, 2u);
}

TEST_F(RequestTest, AddDeviceFromAScan) {
    auto p = tcp_profile("plc", "PLC");
    // Saved out of order on purpose, so that the sorting by unit shows once another device is
    // added.
    p.devices = {device(7, "Seven"), device(5, "Five")};
    set_profiles({p});
    // Unit 5 is already there, so the request only opens its tab: the map it names is not taken
    // over, nothing is sent to the engine and no toast appears.
    apply_view_requests(ctx, {view_request::AddDevice{0, 5, "x.korvelmap.json"}});
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{0, tab_kind::Device{5}}}));
    EXPECT_TRUE(app.engine_queue.empty());
    EXPECT_FALSE(app.toast.has_value());

    // A new unit is saved in unit order, so 7 and 5 with 6 added become 5, 6, 7. Its name is made
    // from the unit number.
    apply_view_requests(ctx, {view_request::AddDevice{0, 6, "six.korvelmap.json"}});
    const auto saved = saved_on_disk();
    const auto& devices = saved[0].devices;
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].unit, 5);
    EXPECT_EQ(devices[1].unit, 6);
    EXPECT_EQ(devices[1].name, "Unit 6");
    EXPECT_EQ(devices[1].map_file, "six.korvelmap.json");
    EXPECT_TRUE(devices[1].enabled);
    EXPECT_EQ(devices[2].unit, 7);
    ASSERT_EQ(app.engine_queue.size(), 1u);
    // The engine receives the whole profile again with all three devices, not just the added one.
    EXPECT_EQ(std::get<cmd::OpenConnection>(app.engine_queue[0]).profile.devices.size(), 3u);
    EXPECT_EQ(app.toast->title, "unit 6 added");
    EXPECT_EQ(app.toast->body, "Saved with the connection");
    EXPECT_EQ(app.tabs[app.active_tab], (Tab{0, tab_kind::Device{6}}));

    // Index 3 lies past the single saved profile and nullopt names none. Both are ignored, so the
    // queue keeps its one command.
    apply_view_requests(ctx,
                        {view_request::AddDevice{3, 9, "x"}, view_request::AddDevice{std::nullopt, 9, "x"}});
    EXPECT_EQ(app.engine_queue.size(), 1u);
}

TEST_F(RequestTest, OpenInDecoderReplacesItsInput) {
    apply_view_requests(ctx, {view_request::OpenInDecoder{"01 03 00 00", "40001"}});
    const Tab decoder{std::nullopt, tab_kind::Decoder{}};
    // This is a copy, so the state has to be fetched again after each further request.
    auto state = std::get<DecoderViewState>(app.tab_views.at(decoder));
    EXPECT_EQ(state.paste_text, "01 03 00 00");
    EXPECT_EQ(state.first_text, "40001");
    EXPECT_TRUE(state.first_text_replaced);  // the view reads it as typed in its next frame
    // Kept to show that one more request raises the revision by exactly one.
    const auto first = state.paste_revision;
    // Text alone (the traffic view's request) leaves the decoder's first register as it is.
    apply_view_requests(ctx, {view_request::OpenInDecoder{"02", std::nullopt}});
    state = std::get<DecoderViewState>(app.tab_views.at(decoder));
    EXPECT_EQ(state.paste_text, "02");
    EXPECT_EQ(state.first_text, "40001");
    EXPECT_EQ(state.paste_revision, first + 1);
    // Both requests went into the one decoder tab; a second was not opened.
    EXPECT_EQ(app.tabs, (std::vector<Tab>{decoder}));
    // The map of the frame's unit replaces the decoder's; without one the decoder keeps its own.
    apply_view_requests(ctx, {view_request::OpenInDecoder{"03", std::nullopt, "boiler.korvelmap.json"}});
    EXPECT_EQ(std::get<DecoderViewState>(app.tab_views.at(decoder)).map_file, "boiler.korvelmap.json");
    apply_view_requests(ctx, {view_request::OpenInDecoder{"04", std::nullopt, std::nullopt}});
    EXPECT_EQ(std::get<DecoderViewState>(app.tab_views.at(decoder)).map_file, "boiler.korvelmap.json");
}

TEST_F(RequestTest, EditConnectionRequest) {
    set_profiles({tcp_profile("plc", "PLC")});
    // Neither no connection nor an index past the one saved profile may open the window.
    apply_view_requests(ctx, {view_request::EditConnection{std::nullopt}, view_request::EditConnection{4}});
    EXPECT_FALSE(ui.modal.has_value());
    apply_view_requests(ctx, {view_request::EditConnection{0}});
    EXPECT_EQ(std::get<modal::ConnectionWindow>(*ui.modal).editing->id, "plc");
}

TEST_F(RequestTest, NewMapsAreNumberedAndNeverOverwrite) {
    // Number 1 is on disk though the cache does not know it.
    spit(store.folders.maps / "new-map-1.korvelmap.json", "keep me");
    SidePanelResult r;
    r.new_map = true;
    // The same result is applied twice. The first call must skip number 1, found on disk, and take
    // 2; the second must then skip 2 and take 3.
    apply_side_panel_result(ctx, r);
    apply_side_panel_result(ctx, r);
    EXPECT_EQ(slurp(store.folders.maps / "new-map-1.korvelmap.json"), "keep me");
    ASSERT_TRUE(store.map_files.count("new-map-2.korvelmap.json"));
    ASSERT_TRUE(store.map_files.count("new-map-3.korvelmap.json"));
    // Read back from disk rather than from the cache, which proves that the file was written and
    // parses as a map.
    const auto loaded = core::map_from_json(slurp(store.folders.maps / "new-map-2.korvelmap.json"));
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().title, "New map");
    EXPECT_EQ(loaded.value().max_per_read, 64);
    EXPECT_TRUE(loaded.value().registers.empty());
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{std::nullopt, tab_kind::Map{"new-map-2.korvelmap.json"}},
                                          Tab{std::nullopt, tab_kind::Map{"new-map-3.korvelmap.json"}}}));
    EXPECT_TRUE(app.rows_stale);
}

TEST_F(RequestTest, NewMapInAMissingFolderFails) {
    // Neither this folder nor its parent exists, so the file can't be written. The failure must
    // show as a toast and leave no tab for a map that isn't there.
    store.folders.maps = dir.path() / "no" / "such";
    SidePanelResult r;
    r.new_map = true;
    apply_side_panel_result(ctx, r);
    ASSERT_TRUE(app.toast.has_value());
    EXPECT_EQ(app.toast->title, "Map not created");
    EXPECT_EQ(app.toast->icon, ui::Glyph::CircleX);
    EXPECT_EQ(app.toast->kind, ToastKind::Failed);
    EXPECT_TRUE(app.tabs.empty());
}

// One result can carry several requests at once, and the order of the tabs shows how they are
// worked through: the map, then recordings, then the problem's device.
TEST_F(RequestTest, SidePanelFieldsInOrder) {
    auto p = tcp_profile("plc", "PLC");
    p.devices = {device(3, "Three")};
    set_profiles({p});
    SidePanelResult r;
    r.width = 412.0f;
    r.open_map = "a.korvelmap.json";
    r.open_recordings = true;
    r.import_csv = true;
    // Connection id, unit and register: the id is looked up to find index 0, unit 3 picks the
    // Device tab, and 7 ends up as that tab's selection.
    r.open_problem = ProblemRef{"plc", 3, 7};
    apply_side_panel_result(ctx, r);
    EXPECT_EQ(load_settings_file(store.folders.config / "settings.json").value().sidebar_width, 412.0f);
    EXPECT_EQ(app.tabs,
              (std::vector<Tab>{Tab{std::nullopt, tab_kind::Map{"a.korvelmap.json"}},
                                Tab{std::nullopt, tab_kind::Recordings{}}, Tab{0, tab_kind::Device{3}}}));
    EXPECT_EQ(std::get<DeviceViewState>(app.tab_views.at(Tab{0, tab_kind::Device{3}})).selection, 7u);
    // Import from the side panel opens no file itself; it only tells the user where to do it, so
    // it adds no tab to the list above.
    EXPECT_EQ(app.toast->title, "Import CSV from a map tab");
    EXPECT_EQ(app.toast->body, "Open the map, then Import CSV in its toolbar picks the file");

    SidePanelResult bus;
    // Without a unit the problem concerns the connection as a whole, so its Bus tab opens.
    bus.open_problem = ProblemRef{"plc", std::nullopt, std::nullopt};
    apply_side_panel_result(ctx, bus);
    EXPECT_EQ(app.tabs.back(), (Tab{0, tab_kind::Bus{}}));
    SidePanelResult unknown;
    unknown.open_problem = ProblemRef{"gone", 1, std::nullopt};
    apply_side_panel_result(ctx, unknown);
    // An id that matches no profile is ignored: the count stays at map, recordings, device and
    // bus.
    EXPECT_EQ(app.tabs.size(), 4u);
}

// A simulator's problem opens the simulator's tab, the one its explorer row offers; it has no Bus tab.
TEST_F(RequestTest, SimulatorProblemOpensTheSimulatorTab) {
    set_profiles({sim_profile("sim", "Simulator")});
    SidePanelResult r;
    // The same kind of reference, without a unit, opened a Bus tab for the TCP connection in the
    // test before; here the profile's simulator transport makes the difference.
    r.open_problem = ProblemRef{"sim", std::nullopt, std::nullopt};
    apply_side_panel_result(ctx, r);
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{0, tab_kind::Simulator{}}}));
}

}  // namespace
}  // namespace korvel::app
