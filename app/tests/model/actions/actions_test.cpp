// Action sequences against a workbench in a throw-away folder: the state, the saved files, the
// toasts and the engine commands they leave.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/actions/action_fixture.hpp"
#include "model/actions/requests.hpp"
#include "model/saved/settings.hpp"
#include "model/texts/register_text.hpp"

namespace korvel::app {
namespace {

using namespace testing;
namespace cmd = engine::cmd;
namespace ls = engine::link_state;

// The glyph a toast must carry when an action failed or was refused.
const ui::Glyph warn_icon = ui::Glyph::CircleX;

// Picks the ids out of the Connect commands and passes over other commands. The queue's order is
// kept, so comparing the result with a list checks the order of connecting too.
std::vector<std::string> connects(const std::vector<engine::EngineCommand>& q) {
    std::vector<std::string> out;
    for (const auto& c : q) {
        if (const auto* x = std::get_if<cmd::Connect>(&c)) out.push_back(x->conn);
    }
    return out;
}

// Letters are lowered and each run of other characters becomes one dash, with none left at either
// end. A taken id then gets a number, starting at 2: with "pump-house" and "pump-house-2" both
// saved, the next free one is "pump-house-3".
TEST(MakeUniqueId, WorkedExamples) {
    const auto saved = [](std::vector<std::string> ids) {
        std::vector<engine::ConnectionProfile> out;
        for (auto& id : ids) out.push_back(tcp_profile(id, id));
        return out;
    };
    EXPECT_EQ(make_unique_id("Pump house", {}), "pump-house");
    EXPECT_EQ(make_unique_id("Pump house", saved({"pump-house", "pump-house-2"})), "pump-house-3");
    EXPECT_EQ(make_unique_id("Cold rooms, line A (copy)", {}), "cold-rooms-line-a-copy");
    // The umlaut is two bytes in UTF-8, and both fall into one run, so a single dash replaces
    // them. The closing 2 comes from the name and is not a collision number.
    EXPECT_EQ(make_unique_id("K\xC3\xA4lteraum 2", {}), "k-lteraum-2");
    // With no usable character nothing is left of the name, so a fixed word takes its place. That
    // word is numbered like any other id when it is taken, as the next check shows.
    EXPECT_EQ(make_unique_id("(+)", {}), "connection");
    EXPECT_EQ(make_unique_id("", saved({"connection"})), "connection-2");
}

// The escaped bytes C2 B7 are the UTF-8 middle dot. Only the serial line shows its speed and
// framing: the RTU over TCP row holds 9600 and 8N1 as well, but its summary stops at host and
// port.
TEST(TransportSummary, OneLinePerTransport) {
    ConnRow row;
    row.transport = row_transport::Serial{"ttyUSB0", "8E1", "", 19200};
    EXPECT_EQ(transport_summary(row), "RTU \xC2\xB7 19200 8E1");
    row.transport = row_transport::Tcp{"10.0.0.5", 502};
    EXPECT_EQ(transport_summary(row), "TCP \xC2\xB7 10.0.0.5:502");
    row.transport = row_transport::RtuOverTcp{"gw", 4001, "8N1", 9600};
    EXPECT_EQ(transport_summary(row), "RTU over TCP \xC2\xB7 gw:4001");
    row.transport = row_transport::Simulator{};
    EXPECT_EQ(transport_summary(row), "Simulator \xC2\xB7 RTU + TCP");
}

TEST(CloneAppAction, CopiesTexts) {
    const AppAction a = action::RenameSite{"Old", "New"};
    EXPECT_EQ(clone_app_action(a), a);
}

// The first close changes nothing but the modal. The Confirm it opens carries the same close with
// its second field set to true, and running that action closes the tab without another question.
TEST_F(ActionTest, ClosingAMapTabWithUnsavedEditsAsksFirst) {
    const Tab map{std::nullopt, tab_kind::Map{"m.korvelmap.json"}};
    open_tab(app, map);
    auto& state = std::get<MapEditorState>(open_tab_view(app, map));
    state.dirty = true;
    run({action::CloseTab{0}});
    ASSERT_EQ(app.tabs.size(), 1u);
    ASSERT_TRUE(ui.modal);
    const auto& confirm = std::get<modal::Confirm>(*ui.modal);
    EXPECT_EQ(confirm.title, "Close the map");
    EXPECT_EQ(confirm.text, "m.korvelmap.json has unsaved edits. Closing the tab discards them.");
    EXPECT_EQ(confirm.action, AppAction(action::CloseTab{0, true}));
    run({clone_app_action(confirm.action)});
    EXPECT_TRUE(app.tabs.empty());

    // A clean draft closes at once.
    open_tab(app, map);
    open_tab_view(app, map);
    // Clears the earlier confirmation, so that the last check sees only what this close puts up.
    ui.modal.reset();
    run({action::CloseTab{0}});
    EXPECT_TRUE(app.tabs.empty());
    EXPECT_FALSE(ui.modal);
}

TEST_F(ActionTest, ClosingOtherTabsOrAllTabsWithUnsavedMapEditsAsksFirst) {
    const Tab dirty{std::nullopt, tab_kind::Map{"a.korvelmap.json"}};
    const Tab clean{std::nullopt, tab_kind::Map{"b.korvelmap.json"}};
    const Tab decoder{std::nullopt, tab_kind::Decoder{}};
    // Each case starts from the same three tabs. The views are cleared together with the tabs, or
    // the edit flag and the view states of the case before would carry over.
    const auto open_three = [&] {
        app.tabs.clear();
        app.tab_views.clear();
        for (const Tab& t : {dirty, clean, decoder}) {
            open_tab(app, t);
            open_tab_view(app, t);
        }
        std::get<MapEditorState>(open_tab_view(app, dirty)).dirty = true;
        ui.modal.reset();
    };
    // The number in CloseOtherTabs is the tab to keep. Keeping tab 1 would close the edited map at
    // tab 0, so it asks first, and its confirmation repeats the 1 along with the discard flag.
    const struct {
        AppAction action;
        std::size_t left;       // tabs left once the gesture went through
        bool asks;              // a map with unsaved edits would close
        AppAction discard;      // what the confirmation then runs
    } cases[] = {
        {action::CloseAllTabs{}, 0, true, action::CloseAllTabs{true}},
        {action::CloseOtherTabs{1}, 1, true, action::CloseOtherTabs{1, true}},
        {action::CloseOtherTabs{0}, 1, false, {}},  // the edited map is the one kept
    };
    for (const auto& c : cases) {
        open_three();
        run({clone_app_action(c.action)});
        // Without a question the tabs are already gone after the first pass, so there is no
        // confirmation to run.
        if (!c.asks) {
            EXPECT_FALSE(ui.modal);
            EXPECT_EQ(app.tabs.size(), c.left);
            continue;
        }
        ASSERT_EQ(app.tabs.size(), 3u);
        ASSERT_TRUE(ui.modal);
        const auto& confirm = std::get<modal::Confirm>(*ui.modal);
        EXPECT_EQ(confirm.title, "Close the maps");
        // The text counts maps with unsaved edits, not tabs: closing everything here drops three
        // tabs, yet it speaks of 1 map.
        EXPECT_EQ(confirm.text, "1 map has unsaved edits. Closing the tabs discards them.");
        EXPECT_EQ(confirm.action, c.discard);
        run({clone_app_action(confirm.action)});
        EXPECT_EQ(app.tabs.size(), c.left);
    }
}

TEST_F(ActionTest, QuittingWithUnsavedMapEditsAsksFirst) {
    run({action::Quit{}});
    EXPECT_TRUE(app.quit);  // nothing to lose: the program ends at once
    EXPECT_FALSE(ui.modal);

    // The first quit went through and set the flag, so it is taken back before the case that must
    // not set it.
    app.quit = false;
    for (const char* file : {"a.korvelmap.json", "b.korvelmap.json"}) {
        const Tab map{std::nullopt, tab_kind::Map{file}};
        open_tab(app, map);
        std::get<MapEditorState>(open_tab_view(app, map)).dirty = true;
    }
    run({action::Quit{}});
    EXPECT_FALSE(app.quit);
    ASSERT_TRUE(ui.modal);
    const auto& confirm = std::get<modal::Confirm>(*ui.modal);
    EXPECT_EQ(confirm.title, "Quit Korvel");
    // Two edited maps give the plural wording, while the single-map wording is checked in the test
    // for closing several tabs.
    EXPECT_EQ(confirm.text, "2 maps have unsaved edits. Quitting discards them.");
    EXPECT_EQ(confirm.action, AppAction(action::Quit{true}));
    run({clone_app_action(confirm.action)});
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.tabs.size(), 2u);  // the tabs stay as they were for the settings written at exit
}

// Each index is read against the tabs as the earlier actions left them. CloseTab{0} removes the
// decoder, so the 0 in ActivateTab now means the recordings tab, which was at 1 when the queue was
// filled.
TEST_F(ActionTest, ActionsApplyInQueueOrder) {
    set_profiles({tcp_profile("a", "A")});
    open_tab(app, Tab{std::nullopt, tab_kind::Decoder{}});
    open_tab(app, Tab{std::nullopt, tab_kind::Recordings{}});
    run({action::CloseTab{0}, action::ActivateTab{0}});
    ASSERT_EQ(app.tabs.size(), 1u);
    EXPECT_EQ(app.tabs[app.active_tab], (Tab{std::nullopt, tab_kind::Recordings{}}));
    EXPECT_TRUE(ui.actions.empty());
}

TEST_F(ActionTest, ActionsQueuedDuringThePassAreDropped) {
    run({action::OpenPalette{}});
    // A palette row queues an action while the pass runs; it does not outlive the pass.
    ui.actions = {action::ToggleSidePanel{ExplorerPanel::RegisterMaps}};
    apply_app_actions(ctx, false);
    EXPECT_TRUE(ui.actions.empty());
}

// app.light and settings.dark are opposites that must change together, in memory and in the file.
// The workbench starts dark, so one toggle gives light, and two more in a single queue lead back
// to light.
TEST_F(ActionTest, ToggleThemeSavesTheSettingEachTime) {
    run({action::ToggleTheme{}});
    EXPECT_TRUE(app.light);
    EXPECT_FALSE(store.settings.dark);
    EXPECT_FALSE(load_settings_file(store.folders.config / "settings.json").value().dark);
    // Lowered by hand, so that finding it raised afterwards proves the toggles mark the rows for a
    // rebuild.
    app.rows_stale = false;
    run({action::ToggleTheme{}, action::ToggleTheme{}});
    EXPECT_TRUE(app.light);
    EXPECT_TRUE(app.rows_stale);
    EXPECT_FALSE(load_settings_file(store.folders.config / "settings.json").value().dark);
}

// Polling starts switched on, so one toggle turns it off. Both changes are saved, but the queue
// holds a single command: the notation is not sent to the engine.
TEST_F(ActionTest, TogglePollingAndNotationAreSavedAndPollingReachesTheEngine) {
    run({action::TogglePolling{}, action::SetNotation{core::AddressNotation::Modicon}});
    EXPECT_FALSE(app.polling);
    ASSERT_EQ(app.engine_queue.size(), 1u);
    EXPECT_FALSE(std::get<cmd::SetPolling>(app.engine_queue[0]).on);
    EXPECT_EQ(app.notation, core::AddressNotation::Modicon);
    const auto saved = load_settings_file(store.folders.config / "settings.json").value();
    EXPECT_FALSE(saved.polling);
    EXPECT_EQ(saved.notation, core::AddressNotation::Modicon);
}

// Toggling the panel that is showing closes the side panel, and toggling it again opens it.
// Toggling a different panel while one is open switches to that panel and leaves the side panel
// open.
TEST_F(ActionTest, SidePanelToggleAndPaletteOpening) {
    app.side_panel = ExplorerPanel::Explorer;
    app.side_panel_open = true;
    run({action::ToggleSidePanel{ExplorerPanel::Explorer}});
    EXPECT_FALSE(app.side_panel_open);
    run({action::ToggleSidePanel{ExplorerPanel::Explorer},
         action::ToggleSidePanel{ExplorerPanel::Recordings}});
    EXPECT_TRUE(app.side_panel_open);
    EXPECT_EQ(app.side_panel, ExplorerPanel::Recordings);
    // Opening a palette that is already open does not shut it. It starts afresh: the query is
    // emptied, the selection returns to the first row and the input asks for focus.
    ui.palette.open = true;
    ui.palette.query = "pump";
    ui.palette.selected = 4;
    run({action::OpenPalette{}});
    EXPECT_TRUE(ui.palette.open);
    EXPECT_TRUE(ui.palette.focus);
    EXPECT_EQ(ui.palette.query, "");
    EXPECT_EQ(ui.palette.selected, 0u);
}

TEST_F(ActionTest, DialogsReplaceTheOpenModal) {
    auto p = tcp_profile("a", "A");
    p.site = "Plant";
    set_profiles({p});
    ui.modal = modal::Transfer{TransferMode::ImportAndExport};
    ui.palette.open = true;
    run({action::NewConnection{}});
    EXPECT_EQ(ui.modal,
              (ModalRequest{modal::ConnectionWindow{std::nullopt, std::nullopt, ConnSection::General}}));
    EXPECT_FALSE(ui.palette.open);
    // Raised again because NewConnection has just closed the palette. The port scan variant
    // differs in two ways: it leaves the palette open and starts the window at the transport
    // section.
    ui.palette.open = true;
    run({action::NewConnectionScanPorts{}});
    EXPECT_EQ(ui.modal,
              (ModalRequest{modal::ConnectionWindow{std::nullopt, std::nullopt, ConnSection::Transport}}));
    EXPECT_TRUE(ui.palette.open);
    // The 0 counts sites, not connections. The window receives the site's name, so it does not
    // depend on that position later.
    run({action::NewConnectionInSite{0}});
    EXPECT_EQ(
        ui.modal,
        (ModalRequest{modal::ConnectionWindow{std::nullopt, std::string("Plant"), ConnSection::General}}));
    run({action::EditConnection{0}});
    EXPECT_EQ(ui.modal, (ModalRequest{modal::ConnectionWindow{p, std::nullopt, ConnSection::General}}));
    run({action::OpenTransferDialog{TransferMode::Import}});
    EXPECT_EQ(ui.modal, (ModalRequest{modal::Transfer{TransferMode::Import}}));
    run({action::EditConnection{5}});  // no such row: the modal stays
    EXPECT_EQ(ui.modal, (ModalRequest{modal::Transfer{TransferMode::Import}}));
}

TEST_F(ActionTest, ConnectQueuesOnlyWhenTheLinkIsDownOrUnknown) {
    // The first profile gets no entry in the status set below, which makes its link unknown. The
    // other five each stand for one link state.
    set_profiles({tcp_profile("none", "N"), tcp_profile("down", "D"), tcp_profile("failed", "F"),
                  tcp_profile("connecting", "C"), tcp_profile("connected", "K"),
                  tcp_profile("serving", "S")});
    set_fixed_status({conn_status("down", ls::Disconnected{}), conn_status("failed", ls::Failed{}),
                      conn_status("connecting", ls::Connecting{}), conn_status("connected", ls::Connected{}),
                      conn_status("serving", ls::Serving{})});
    std::vector<AppAction> all;
    // Seven actions for six rows: the last one, index 6, names no row and must be passed over
    // without a command.
    for (std::size_t i = 0; i < 7; ++i) all.push_back(action::Connect{i});
    run(std::move(all));
    EXPECT_EQ(connects(app.engine_queue), (std::vector<std::string>{"none", "down", "failed"}));
    // Row 5 is serving and gets no Connect command, yet its tree node is unfolded. Showing the
    // connection does not depend on whether a command was needed.
    EXPECT_TRUE(app.expanded.count(TreeNode{TreeNodeKind::Connection, 0, 5}));
}

TEST_F(ActionTest, UnfoldingAConnectionConnectsItFoldingDoesNotDisconnect) {
    set_profiles({tcp_profile("a", "A")});
    run({action::ToggleTreeNode{TreeNode{TreeNodeKind::Connection, 0, 0}}});
    EXPECT_EQ(connects(app.engine_queue), (std::vector<std::string>{"a"}));
    // Emptied so that the next check covers the folding alone.
    app.engine_queue.clear();
    run({action::ToggleTreeNode{TreeNode{TreeNodeKind::Connection, 0, 0}}});
    EXPECT_TRUE(app.engine_queue.empty());
    EXPECT_TRUE(app.expanded.empty());
}

TEST_F(ActionTest, OpenTabOfNodes) {
    auto p = tcp_profile("a", "A");
    // Unit 3 is listed ahead of unit 1, so the tab opened for the connection shows that the first
    // device goes by list position and not by the lowest unit number.
    p.devices = {device(3, "Meter"), device(1, "Pump")};
    set_profiles({p, sim_profile("sim", "Sim")});
    run({action::OpenTab{TreeNode{TreeNodeKind::Connection, 0, 0}}});
    // Bus tab, then the first device's tab, which ends up active.
    ASSERT_EQ(app.tabs.size(), 2u);
    EXPECT_EQ(app.tabs[0], (Tab{0, tab_kind::Bus{}}));
    EXPECT_EQ(app.tabs[app.active_tab], (Tab{0, tab_kind::Device{3}}));
    // Five nodes add only four tabs, since a site has no tab of its own. The device node holds
    // position 1 in the list, and its tab is keyed by the unit found there, which is also 1. The
    // simulator connection gets a simulator tab in place of a bus tab.
    run({action::OpenTab{TreeNode{TreeNodeKind::Connection, 0, 1}},
         action::OpenTab{TreeNode{TreeNodeKind::Traffic, 0, 0}},
         action::OpenTab{TreeNode{TreeNodeKind::Device, 1, 0}},
         action::OpenTab{TreeNode{TreeNodeKind::Site, 0, 0}},
         action::OpenTab{TreeNode{TreeNodeKind::Decoder, 0, 0}}});
    EXPECT_EQ(app.tabs[2], (Tab{1, tab_kind::Simulator{}}));
    EXPECT_EQ(app.tabs[3], (Tab{0, tab_kind::Traffic{}}));
    EXPECT_EQ(app.tabs[4], (Tab{0, tab_kind::Device{1}}));
    EXPECT_EQ(app.tabs[5], (Tab{std::nullopt, tab_kind::Decoder{}}));
    EXPECT_EQ(app.tabs.size(), 6u);
}

TEST_F(ActionTest, OpenTabOfAConnectionPastTheRowsRebuildsThemFirst) {
    set_profiles({tcp_profile("a", "A")});
    store.profiles.push_back(tcp_profile("b", "B"));  // saved this frame; the rows do not know it yet
    run({action::OpenTab{TreeNode{TreeNodeKind::Connection, 0, 1}}});
    EXPECT_EQ(app.rows.size(), 2u);
    EXPECT_EQ(app.tabs[0], (Tab{1, tab_kind::Bus{}}));
}

TEST_F(ActionTest, ConnectAllSkipsLiveRows) {
    set_profiles({tcp_profile("a", "A"), tcp_profile("b", "B")});
    // Set by hand while the engine status is empty, so the row's own flag is what makes ConnectAll
    // leave it out.
    app.rows[0].live = true;
    run({action::ConnectAll{}});
    EXPECT_EQ(connects(app.engine_queue), (std::vector<std::string>{"b"}));
}

// The body tells what was let go: the port for a serial line, host and port for TCP, and the
// transport summary for the simulator.
TEST_F(ActionTest, DisconnectToastBodies) {
    set_profiles(
        {rtu_profile("r", "Line"), tcp_profile("t", "Plc", "10.0.0.5", 502), sim_profile("s", "Sim")});
    // Differs from the path in the profile, so the toast can only have taken the port name from
    // the row.
    app.rows[0].transport = row_transport::Serial{"ttyUSB0", "8N1", "", 9600};
    run({action::Disconnect{0}});
    EXPECT_EQ(app.toast->title, "Line disconnected");
    EXPECT_EQ(app.toast->body, "ttyUSB0 released for other programs");
    run({action::Disconnect{1}});
    EXPECT_EQ(app.toast->body, "10.0.0.5:502");
    run({action::Disconnect{2}});
    EXPECT_EQ(app.toast->body, "Simulator \xC2\xB7 RTU + TCP");
    ASSERT_EQ(app.engine_queue.size(), 3u);
    EXPECT_EQ(std::get<cmd::Disconnect>(app.engine_queue[0]).conn, "r");
    // There is no row 3, so the queue keeps its three commands.
    run({action::Disconnect{3}});
    EXPECT_EQ(app.engine_queue.size(), 3u);
}

TEST_F(ActionTest, AskDeleteConnectionHoldsTheConfirmedAction) {
    set_profiles({tcp_profile("a", "Pump house")});
    run({action::AskDeleteConnection{0}});
    const auto& confirm = std::get<modal::Confirm>(*ui.modal);
    EXPECT_EQ(confirm.title, "Delete connection");
    EXPECT_EQ(
        confirm.text,
        "Delete the connection \"Pump house\"? Its register maps and recordings stay on disk. The devices "
        "themselves are not touched.");
    EXPECT_EQ(confirm.button, "Delete");
    // The question was asked for row 0, but the answer holds the id. If rows move while the dialog
    // is open, the confirmed action still means the same connection.
    EXPECT_EQ(confirm.action, (AppAction{action::DeleteConnection{"a"}}));
}

TEST_F(ActionTest, DeletingTheSecondOfThreeRekeysTabsNodesAndPanes) {
    set_profiles({tcp_profile("a", "A"), rtu_profile("b", "B"), tcp_profile("c", "C")});
    // The first field is the connection's index. Once the middle connection is gone, whatever was
    // keyed by 2 must be keyed by 1, and whatever was keyed by 1 must disappear without being
    // mistaken for the one that moved up.
    const Tab a_bus{0, tab_kind::Bus{}}, b_bus{1, tab_kind::Bus{}}, c_bus{2, tab_kind::Bus{}};
    // open_tab_view also puts the tab itself into app.tabs, so the three bus tabs take positions 0
    // to 2 and the decoder opened below lands at 3.
    open_tab_view(app, a_bus);
    open_tab_view(app, b_bus);
    auto& c_state = std::get<BusViewState>(open_tab_view(app, c_bus));
    // A mark in the third connection's view state, used to tell whether the state moves to the new
    // key or is made anew.
    c_state.connection = "kept";
    open_tab(app, Tab{std::nullopt, tab_kind::Decoder{}});
    // The decoder is active. Removing one tab ahead of it must lower the index from 3 to 2, so
    // that the same tab stays active.
    app.active_tab = 3;
    // The last field of a connection node is the connection's index. The site node also ends in 1,
    // but that is no connection index, so it must be neither dropped nor shifted.
    app.expanded = {TreeNode{TreeNodeKind::Connection, 0, 1}, TreeNode{TreeNodeKind::Connection, 0, 2},
                    TreeNode{TreeNodeKind::Site, 0, 1}};
    set_pane_layout(app.editor, PaneLayout::Columns3, a_bus);
    app.editor.panes[1] = b_bus;
    app.editor.panes[2] = c_bus;
    ASSERT_TRUE(secrets.set("b", engine::SecretKind::SshPassword, "pw").ok());
    ASSERT_TRUE(secrets.set("b", engine::SecretKind::SshKeyPassphrase, "pp").ok());

    run({action::DeleteConnection{"b"}});

    EXPECT_EQ(ids_of(store.profiles), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ids_of(saved_on_disk()), (std::vector<std::string>{"a", "c"}));
    const Tab c_moved{1, tab_kind::Bus{}};
    EXPECT_EQ(app.tabs, (std::vector<Tab>{a_bus, c_moved, Tab{std::nullopt, tab_kind::Decoder{}}}));
    EXPECT_EQ(app.active_tab, 2u);
    EXPECT_EQ(std::get<BusViewState>(app.tab_views.at(c_moved)).connection, "kept");
    EXPECT_EQ(app.tab_views.size(), 2u);  // the deleted connection's view state went with its tab
    EXPECT_EQ(app.expanded, (std::set<TreeNode>{TreeNode{TreeNodeKind::Connection, 0, 1},
                                                TreeNode{TreeNodeKind::Site, 0, 1}}));
    // The deleted connection's pane is emptied rather than taken out, so the layout keeps its
    // three columns and the third pane stays where it was.
    EXPECT_EQ(app.editor.panes, (std::vector<std::optional<Tab>>{a_bus, std::nullopt, c_moved}));
    ASSERT_EQ(app.engine_queue.size(), 1u);
    EXPECT_EQ(std::get<cmd::CloseConnection>(app.engine_queue[0]).conn, "b");
    EXPECT_EQ(app.toast->title, "B deleted");
    EXPECT_EQ(app.toast->body, "Maps and recordings stay on disk");
    // A serial connection too: a later connection with the same id must not find the old secrets.
    EXPECT_FALSE(secrets.get("b", engine::SecretKind::SshPassword).value().has_value());
    EXPECT_FALSE(secrets.get("b", engine::SecretKind::SshKeyPassphrase).value().has_value());
}

TEST_F(ActionTest, DeletingATunnelledConnectionRemovesBothSecrets) {
    set_profiles({tcp_profile("t", "T", "plc", 502, true), tcp_profile("other", "O")});
    ASSERT_TRUE(secrets.set("t", engine::SecretKind::SshPassword, "pw").ok());
    ASSERT_TRUE(secrets.set("t", engine::SecretKind::SshKeyPassphrase, "pp").ok());
    // The same kind of secret under another id, to show that deletion goes by connection and not
    // by kind alone.
    ASSERT_TRUE(secrets.set("other", engine::SecretKind::SshPassword, "keep").ok());
    run({action::DeleteConnection{"t"}});
    EXPECT_FALSE(secrets.get("t", engine::SecretKind::SshPassword).value().has_value());
    EXPECT_FALSE(secrets.get("t", engine::SecretKind::SshKeyPassphrase).value().has_value());
    EXPECT_EQ(secrets.get("other", engine::SecretKind::SshPassword).value(), "keep");
}

// A secret store in which only deletion fails. It counts the attempts, which shows whether the
// caller goes on after the first error.
class FailingSecrets final : public SecretStore {
  public:
    SecretStatus set(const std::string&, SecretKind, const std::string&) override { return secret_ok(); }
    SecretValue get(const std::string&, SecretKind) override { return SecretValue(std::nullopt); }
    SecretStatus delete_secret(const std::string&, SecretKind) override {
        ++deletes;
        return core::err(std::string("keychain locked"));
    }
    int deletes = 0;
};

TEST_F(ActionTest, AFailedSecretDeletionIsLoggedAndTheConnectionStillGoes) {
    FailingSecrets failing;
    // The fixture's own context works on the memory store, so this test needs a second one over
    // the same state with the failing store in its place.
    ActionContext c{app, ui, store, failing, 1.0};
    set_profiles({tcp_profile("t", "T", "plc", 502, true)});
    ui.actions = {action::DeleteConnection{"t"}};
    apply_app_actions(c, false);
    EXPECT_EQ(failing.deletes, 1);  // the second kind is not tried
    EXPECT_TRUE(store.profiles.empty());
    bool logged = false;
    // Looks through all the lines, since other records may have been logged during the same pass.
    for (const auto& l : log_lines())
        logged |= l.target == "secrets" && l.message == "SSH secrets of t not removed: keychain locked";
    EXPECT_TRUE(logged);
}

// The save decides whether the deletion happens at all. When it fails, the profile is back at its
// old index 1 and none of the later steps has run: no engine command, no closed tab and no removed
// secret.
TEST_F(ActionTest, AFailedDeleteRestoresTheProfileInPlace) {
    set_profiles({tcp_profile("a", "A"), tcp_profile("b", "B"), tcp_profile("c", "C")});
    open_tab(app, Tab{1, tab_kind::Bus{}});
    ASSERT_TRUE(secrets.set("b", engine::SecretKind::SshPassword, "pw").ok());
    // Has to follow set_profiles, whose own save of the same file would fail otherwise.
    break_saves_of("connections.json");
    run({action::DeleteConnection{"b"}});
    EXPECT_EQ(ids_of(store.profiles), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ids_of(saved_on_disk()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(app.toast->title, "Connection not deleted");
    EXPECT_EQ(app.toast->icon, warn_icon);
    EXPECT_FALSE(app.toast->body.empty());
    EXPECT_TRUE(app.engine_queue.empty());
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{1, tab_kind::Bus{}}}));
    EXPECT_EQ(secrets.get("b", engine::SecretKind::SshPassword).value(), "pw");
    bool logged = false;
    for (const auto& l : log_lines())
        logged |= l.target == "store" && l.message.starts_with("connection not deleted: ");
    EXPECT_TRUE(logged);
}

TEST_F(ActionTest, RenameSiteMovesItsConnections) {
    auto a = tcp_profile("a", "A"), b = tcp_profile("b", "B"), c = tcp_profile("c", "C");
    a.site = "North";
    b.site = "South";
    c.site = "North";
    set_profiles({a, b, c});
    run({action::AskRenameSite{0}});
    // The dialog holds the name twice. One says which site is meant, the other starts out as the
    // same text.
    EXPECT_EQ(ui.modal, (ModalRequest{modal::SiteRename{"North", "North"}}));
    // The new name is already in use, so the two sites merge: the first and third connections join
    // the second. Order and ids stay the same, and the engine gets no command.
    run({action::RenameSite{"North", "South"}});
    for (const auto& p : saved_on_disk()) EXPECT_EQ(p.site, "South") << p.id;
    EXPECT_EQ(ids_of(store.profiles), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(app.toast->title, "Site renamed to South");
    EXPECT_EQ(app.toast->body, "North");
    EXPECT_TRUE(app.engine_queue.empty());
}

TEST_F(ActionTest, RenameSiteRefusesANameASaveCouldNotHold) {
    auto a = tcp_profile("a", "A");
    a.site = "North";
    set_profiles({a});
    // One character over the limit of 200. The name is refused before anything changes, so the
    // file and the profiles in memory both keep the old site.
    run({action::RenameSite{"North", std::string(201, 's')}});
    for (const auto& p : saved_on_disk()) EXPECT_EQ(p.site, "North") << p.id;
    EXPECT_EQ(store.profiles[0].site, "North");
    EXPECT_EQ(app.toast->title, "Site not renamed");
    EXPECT_EQ(app.toast->body, "A site name has at most 200 characters.");
}

// Copies are added at the end and take their id from the new name. The third copy is again called
// "Pump house (copy)", whose id is taken by then, so it becomes "pump-house-copy-2". Names may
// repeat, ids may not.
TEST_F(ActionTest, DuplicateChain) {
    set_profiles({tcp_profile("pump-house", "Pump house")});
    run({action::DuplicateConnection{0}});
    // The action takes a row index, and the copy just made has no row until the rows are rebuilt.
    // Only then does index 1 mean the first copy.
    rebuild_rows(app, store);
    run({action::DuplicateConnection{1}});
    rebuild_rows(app, store);
    run({action::DuplicateConnection{0}});
    EXPECT_EQ(ids_of(saved_on_disk()),
              (std::vector<std::string>{"pump-house", "pump-house-copy", "pump-house-copy-copy",
                                        "pump-house-copy-2"}));
    EXPECT_EQ(store.profiles[2].name, "Pump house (copy) (copy)");
    EXPECT_EQ(store.profiles[3].name, "Pump house (copy)");
    ASSERT_EQ(app.engine_queue.size(), 3u);
    // A copy reaches the engine through the command that opens a connection without polling it.
    EXPECT_EQ(std::get<cmd::OpenConnectionNoPoll>(app.engine_queue[2]).profile.id, "pump-house-copy-2");
    EXPECT_EQ(app.toast->title, "Connection duplicated");
    EXPECT_EQ(app.toast->body, "Pump house (copy)");
}

// A site rename, a duplicate and a device added from a scan whose save of connections.json fails each
// say so in their toast (the added device in an error toast that names the unit); what does not need
// the file still reaches the engine and the tabs.
TEST_F(ActionTest, AFailedConnectionSaveSaysSo) {
    auto a = tcp_profile("a", "A");
    a.site = "North";
    set_profiles({a});
    break_saves_of("connections.json");
    // An empty optional means that the case makes no claim about that point, so its check is
    // skipped. The title and the glyph have defaults because two of the three cases share them.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string body_prefix;
        std::optional<std::size_t> engine_commands;
        std::optional<Tab> active_tab;
        std::string title = "Connection not saved";
        ui::Glyph icon = warn_icon;
    };
    const Case cases[] = {
        {"site rename",
         [this] {
             run({action::RenameSite{"North", "South"}});
         },
         "", std::nullopt, std::nullopt},
        {"duplicate", [this] { run({action::DuplicateConnection{0}}); }, "", 1u, std::nullopt},
        {"device from a scan",
         [this] {
             // Requests from a view go through their own entry point and not through the action
             // queue. This one adds unit 2 to connection 0.
             apply_view_requests(ctx, {view_request::AddDevice{0, 2, "m"}});
         },
         "", 1u, Tab{0, tab_kind::Device{2}}, "unit 2 added, not saved", ui::Glyph::CircleX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning in place keeps the objects where they are, so ctx stays usable. The profiles
        // are set back as well, because a case may leave its change in memory when the save fails.
        // The blocked temporary name stays for all the cases.
        app = WorkbenchState{};
        app.engine = EngineFixed{};
        ui = UiState{};
        store.profiles = {a};
        rebuild_rows(app, store);
        c.act();
        ASSERT_TRUE(app.toast.has_value());
        EXPECT_EQ(app.toast->title, c.title);
        EXPECT_EQ(app.toast->icon, c.icon);
        EXPECT_TRUE(app.toast->body.starts_with(c.body_prefix)) << app.toast->body;
        // With an empty prefix this simply asks for a body that is not empty.
        EXPECT_GT(app.toast->body.size(), c.body_prefix.size()) << "the failure is named";
        if (c.engine_commands) {
            EXPECT_EQ(app.engine_queue.size(), *c.engine_commands);
        }
        if (c.active_tab) {
            ASSERT_LT(app.active_tab, app.tabs.size());
            EXPECT_EQ(app.tabs[app.active_tab], *c.active_tab);
        }
        EXPECT_EQ(ids_of(saved_on_disk()), (std::vector<std::string>{"a"})) << "the file is left as it was";
    }
}

// ---- Devices ----------------------------------------------------------------------------------

class DeviceActionTest : public ActionTest {
  protected:
    // Row 0 has units 5 and 7 at list positions 0 and 1, and row 1 is a simulator without devices.
    // Units and positions never coincide, so code that mixes them up fails these tests.
    void SetUp() override {
        auto p = tcp_profile("plc", "PLC", "10.0.0.5", 502);
        p.devices = {device(5, "Five", "holding.korvelmap.json"), device(7, "Seven", "coils.korvelmap.json")};
        set_profiles({p, sim_profile("sim", "Sim")});
    }
    // Puts a parsed map into memory without writing a file. An entry can also hold an error text
    // in place of a map, which the test for missing commands uses.
    void put_map(const std::string& file, std::vector<core::Register> regs) {
        core::Map m;
        m.registers = std::move(regs);
        store.map_files[file] = std::make_shared<const core::Map>(std::move(m));
    }
    // Coils and discrete inputs are single bits and therefore get the Bool type. The other kinds
    // keep the default type of a register.
    static core::Register reg(std::uint16_t address, core::RegisterKind kind) {
        core::Register r;
        r.address = address;
        r.name = "r";
        r.kind = kind;
        if (kind == core::RegisterKind::Coil || kind == core::RegisterKind::Discrete)
            r.type = core::DataType::of(core::DataTypeKind::Bool);
        return r;
    }
};

TEST_F(DeviceActionTest, SetDevicePolling) {
    run({action::SetDevicePolling{0, 9, false}});  // no such unit: nothing
    EXPECT_FALSE(app.toast.has_value());
    EXPECT_TRUE(app.engine_queue.empty());
    run({action::SetDevicePolling{0, 7, false}});
    EXPECT_FALSE(saved_on_disk()[0].devices[1].enabled);
    EXPECT_EQ(app.toast->title, "unit 7 skipped by the scheduler");
    EXPECT_EQ(app.toast->body, "PLC");
    ASSERT_EQ(app.engine_queue.size(), 1u);
    // The engine is sent the whole updated profile through OpenConnection, and the device's switch
    // travels inside it. Position 1 in the list is unit 7.
    EXPECT_FALSE(std::get<cmd::OpenConnection>(app.engine_queue[0]).profile.devices[1].enabled);
    run({action::SetDevicePolling{0, 7, true}});
    EXPECT_EQ(app.toast->title, "unit 7 polled again");
}

TEST_F(DeviceActionTest, RemoveDeviceClosesOnlyItsTab) {
    open_tab_view(app, Tab{0, tab_kind::Device{5}});
    open_tab(app, Tab{0, tab_kind::Bus{}});
    run({action::RemoveDevice{0, 5}});
    EXPECT_EQ(app.tabs, (std::vector<Tab>{Tab{0, tab_kind::Bus{}}}));
    EXPECT_EQ(app.tab_views.count(Tab{0, tab_kind::Device{5}}), 0u);
    EXPECT_EQ(saved_on_disk()[0].devices.size(), 1u);
    EXPECT_EQ(app.toast->title, "unit 5 removed");
    EXPECT_EQ(app.toast->body, "The map file stays on disk");
    // Unit 7 has no open tab, so removing it leaves the bus tab alone.
    run({action::RemoveDevice{0, 7}});
    EXPECT_EQ(app.tabs.size(), 1u);
    // Cleared so that a toast from the removal before cannot be taken for one from the next call.
    app.toast.reset();
    run({action::RemoveDevice{0, 7}});  // gone already
    EXPECT_FALSE(app.toast.has_value());
}

TEST_F(DeviceActionTest, OpenDeviceViewAndAddressRangeScan) {
    // Opens the device's tab on the given view and also connects the connection, whose link is
    // unknown here.
    run({action::OpenDeviceView{0, 7, DeviceView::Traffic}});
    EXPECT_EQ(std::get<DeviceViewState>(app.tab_views.at(Tab{0, tab_kind::Device{7}})).sub_tab,
              DeviceView::Traffic);
    EXPECT_EQ(connects(app.engine_queue), (std::vector<std::string>{"plc"}));
    run({action::ScanAddressRanges{0, 7}});
    // A copy of the state, so it has to be read again after the next action.
    auto scan = std::get<ScanViewState>(app.tab_views.at(Tab{0, tab_kind::Scan{}}));
    EXPECT_EQ(scan.mode, ScanMode::AddressRanges);
    // The scan view keeps the position in the device list, which is 1 for unit 7.
    EXPECT_EQ(scan.device_index, 1u);
    run({action::ScanAddressRanges{0, 99}});  // not on the connection: the first device
    scan = std::get<ScanViewState>(app.tab_views.at(Tab{0, tab_kind::Scan{}}));
    EXPECT_EQ(scan.device_index, 0u);
}

// In the first map a holding register wins, although a coil is listed first and the input register
// has a lower address. In the second map there are only coils, and the neighbours 3 and 4 are read
// as one block that starts at 3 and has a length of 2.
TEST_F(DeviceActionTest, CopyMbpollCommandPicksTheKind) {
    put_map("holding.korvelmap.json",
            {reg(0, core::RegisterKind::Coil), reg(100, core::RegisterKind::Holding),
             reg(10, core::RegisterKind::Input)});
    put_map("coils.korvelmap.json", {reg(3, core::RegisterKind::Coil), reg(4, core::RegisterKind::Coil)});
    run({action::CopyMbpollCommand{0, 5}});
    ASSERT_TRUE(ui.clipboard.has_value());
    EXPECT_EQ(app.toast->title, "mbpoll command copied");
    EXPECT_EQ(app.toast->body, *ui.clipboard);
    EXPECT_EQ(app.toast->icon, ui::Glyph::Terminal);
    // The expected text comes from the same builder the action uses, so this test checks which
    // block is chosen and not how the command is spelled.
    const auto holding =
        build_mbpoll_command(store.profiles[0], 5, core::ReadBlock{100, 1, core::RegisterKind::Holding});
    EXPECT_EQ(ui.clipboard, holding);
    run({action::CopyMbpollCommand{0, 7}});
    EXPECT_EQ(ui.clipboard,
              build_mbpoll_command(store.profiles[0], 7, core::ReadBlock{3, 2, core::RegisterKind::Coil}));
}

// The tunnelled connection and the simulator both have a device with a readable map, so the
// transport must be what rules them out. The remaining cases share one message: an empty map, a
// map that failed to load, a map with no entry, an unknown unit and an unknown row.
TEST_F(DeviceActionTest, NoMbpollCommand) {
    auto tunnelled = tcp_profile("t", "T", "plc", 502, true);
    tunnelled.devices = {device(1, "One", "holding.korvelmap.json")};
    auto sim = sim_profile("sim", "Sim");
    sim.devices = {device(1, "One", "holding.korvelmap.json")};
    auto plain = tcp_profile("p", "P", "plc", 502);
    plain.devices = {device(1, "One", "empty.korvelmap.json"), device(2, "Two", "broken.korvelmap.json"),
                     device(3, "Three", "missing.korvelmap.json")};
    set_profiles({tunnelled, sim, plain});
    put_map("holding.korvelmap.json", {reg(0, core::RegisterKind::Holding)});
    put_map("empty.korvelmap.json", {});
    store.map_files["broken.korvelmap.json"] = std::string("bad JSON");
    const std::string no_register = "The device's map has no register to read";
    const std::vector<std::pair<AppAction, std::string>> cases = {
        {action::CopyMbpollCommand{0, 1}, "mbpoll cannot reach a connection through an SSH tunnel"},
        {action::CopyMbpollCommand{1, 1}, "mbpoll cannot reach the simulator"},
        {action::CopyMbpollCommand{2, 1}, no_register},
        {action::CopyMbpollCommand{2, 2}, no_register},
        {action::CopyMbpollCommand{2, 3}, no_register},
        {action::CopyMbpollCommand{2, 9}, no_register},
        {action::CopyMbpollCommand{9, 1}, no_register}};
    for (const auto& [c, body] : cases) {
        app.toast.reset();
        run({c});
        ASSERT_TRUE(app.toast.has_value());
        EXPECT_EQ(app.toast->title, "No mbpoll command");
        EXPECT_EQ(app.toast->body, body);
        EXPECT_EQ(app.toast->icon, ui::Glyph::CircleX);
        EXPECT_EQ(app.toast->kind, ToastKind::Failed);
    }
    // Checked once after the loop, since no case may have put anything on the clipboard.
    EXPECT_FALSE(ui.clipboard.has_value());
}

// ---- Recording ----------------------------------------------------------------------------------

TEST_F(DeviceActionTest, ToolbarRecordingWithNoTabRecordsTheFirstConnectionSilently) {
    // Recording needs a running engine. The fixture starts with a fixed status, which would be
    // refused.
    set_running_status({});
    // A value of its own, so that finding it in recording_started shows that the clock starts at
    // the context's time.
    ctx.now = 42.5;
    run({action::ToggleRecording{}});
    ASSERT_EQ(app.engine_queue.size(), 1u);
    const auto& start = std::get<cmd::StartRecording>(app.engine_queue[0]);
    EXPECT_EQ(start.conn, "plc");
    EXPECT_EQ(start.folder, store.folders.recordings);
    EXPECT_EQ(app.recording_started, 42.5);
    EXPECT_FALSE(app.toast.has_value());
}

TEST_F(DeviceActionTest, ToolbarRecordingFollowsTheActiveTab) {
    set_running_status({});
    // The active tab belongs to connection 1, which must win over the first connection that is
    // used when no tab is open.
    open_tab(app, Tab{1, tab_kind::Simulator{}});
    run({action::ToggleRecording{}});
    EXPECT_EQ(std::get<cmd::StartRecording>(app.engine_queue[0]).conn, "sim");
}

// Connect has to stand ahead of StartRecording in the queue, because the engine commands are kept
// in order. Unlike the toolbar button, the menu entry also announces the start in a toast.
TEST_F(DeviceActionTest, ConnectionMenuRecordingConnectsAndAnnounces) {
    set_running_status({});
    run({action::ToggleConnectionRecording{1}});
    ASSERT_EQ(app.engine_queue.size(), 2u);
    EXPECT_EQ(std::get<cmd::Connect>(app.engine_queue[0]).conn, "sim");
    EXPECT_EQ(std::get<cmd::StartRecording>(app.engine_queue[1]).conn, "sim");
    EXPECT_EQ(app.toast->title, "Recording Sim");
    EXPECT_EQ(app.toast->body, "Every reading and every frame");
}

TEST_F(DeviceActionTest, StopFromAnotherConnectionsMenuStopsTheRunningRecording) {
    set_running_status({});
    app.recording_started = 3.0;
    // The flag says that a recording is running, so the toggle means stop. The row does not matter
    // then: the command names no connection, and the clock is cleared with it.
    run({action::ToggleConnectionRecording{0}}, true);
    ASSERT_EQ(app.engine_queue.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<cmd::StopRecording>(app.engine_queue[0]));
    EXPECT_FALSE(app.recording_started.has_value());
    EXPECT_EQ(app.toast->title, "Recording saved");
    EXPECT_EQ(app.toast->body, store.folders.recordings.string());
}

TEST_F(DeviceActionTest, NoRecordingIsAnnouncedWithoutAnEngine) {
    // Both ways to start must refuse here, and must leave the clock unset, so that no recording
    // appears to be running.
    set_fixed_status({});  // the engine did not start
    for (const AppAction& a :
         {AppAction{action::ToggleRecording{}}, AppAction{action::ToggleConnectionRecording{0}}}) {
        app.toast.reset();
        run({a});
        EXPECT_TRUE(app.engine_queue.empty());
        EXPECT_FALSE(app.recording_started.has_value());
        ASSERT_TRUE(app.toast.has_value());
        EXPECT_EQ(app.toast->title, "Recording not started");
        EXPECT_EQ(app.toast->body, "The engine is not running");
        EXPECT_EQ(app.toast->icon, warn_icon);
    }
    ctx.fixture_mode = true;  // the demo world records on paper: the commands are dropped at the flush
    run({action::ToggleConnectionRecording{0}});
    EXPECT_EQ(app.toast->title, "Recording PLC");
    EXPECT_TRUE(app.recording_started.has_value());
}

TEST(FollowEngineRecording, OneRecordingStateFromTheEngine) {
    WorkbenchState app;
    engine::SharedState status;
    status.changed_at = 3'000'000;
    // A start from the toolbar: its clock runs until the engine answers.
    app.recording_started = 42.5;
    follow_engine_recording(app, status, 43.0);
    EXPECT_EQ(app.recording_started, 42.5);
    // This recording began two seconds before the status changed, so counting back from 44.0 would
    // give 42.0. The clock already set by the toolbar is kept instead, at 42.5.
    status.recording = engine::RecordingInfo{"plc", "~/rec", 1'000'000, 0, 0};
    follow_engine_recording(app, status, 44.0);
    EXPECT_EQ(app.recording_started, 42.5) << "the start's own second";
    // Stopped elsewhere (the Recordings tab's banner): the clock stops with it.
    status.recording.reset();
    follow_engine_recording(app, status, 50.0);
    EXPECT_FALSE(app.recording_started.has_value());
    EXPECT_FALSE(app.recording_seen.has_value());

    // A recording started from anywhere else is counted from its own start.
    status.recording = engine::RecordingInfo{"sim", "~/rec", 2'000'000, 0, 0};
    status.changed_at = 5'000'000;
    follow_engine_recording(app, status, 100.0);
    // The status times are in microseconds: 5,000,000 less 2,000,000 is 3 seconds, and 100.0 less
    // 3 gives 97.0.
    EXPECT_EQ(app.recording_started, 97.0);
    // Stopped from the toolbar: the engine still reports it for a frame, which does not start the clock again.
    app.recording_started.reset();
    follow_engine_recording(app, status, 100.5);
    EXPECT_FALSE(app.recording_started.has_value());
    status.recording.reset();
    // Once the engine no longer reports the recording, the memory of having seen it is cleared
    // too, so a later recording counts as new.
    follow_engine_recording(app, status, 101.0);
    EXPECT_FALSE(app.recording_seen.has_value());

    // A start the engine refused stops the clock.
    app.recording_started = 120.0;
    // A status text with no recording beside it is how the refusal shows. In the first call of
    // this test neither was present, and the clock kept running.
    status.recording_status = "cannot record in ~/rec: Permission denied";
    follow_engine_recording(app, status, 121.0);
    EXPECT_FALSE(app.recording_started.has_value());
}

TEST_F(ActionTest, RecordingWithNoRowsDoesNothing) {
    // The engine counts as running here, so the missing rows are the only reason that nothing
    // happens. That is also why no toast appears, unlike in the test without an engine.
    set_running_status({});
    run({action::ToggleRecording{}, action::ToggleConnectionRecording{0}});
    EXPECT_TRUE(app.engine_queue.empty());
    EXPECT_FALSE(app.toast.has_value());
}

}  // namespace
}  // namespace korvel::app
