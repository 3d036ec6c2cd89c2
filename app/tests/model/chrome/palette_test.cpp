// The command palette's model: rows, matching and ranking, keys and activation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/actions/action_fixture.hpp"

namespace korvel::app {
namespace {

using namespace testing;
namespace cmd = engine::cmd;

// Fixture with one TCP connection carrying two devices and one simulator connection. SetUp puts
// the profiles and map files in place first and builds the rows last, because the rows are derived
// from them. Tests then change app or store, call rebuild() and read ui.palette through titles()
// and find().
class PaletteTest : public ActionTest {
  protected:
    void SetUp() override {
        auto plant = tcp_profile("boiler", "Boiler room", "10.0.0.5", 502);
        plant.devices = {device(1, "Burner", "burner.korvelmap.json"),
                         device(2, "Broken", "broken.korvelmap.json")};
        set_profiles({plant, sim_profile("sim", "Simulator")});
        core::Map map;
        // The order counts: ActivationOfRows expects "pressure" to be register 2 of this map.
        // "total flow" takes four words from 65534, which would run to 65537 and so exercises the
        // cut at the end of the table.
        map.registers = {reg("flow setpoint", 10, core::DataTypeKind::Uint16, true),
                         reg("total flow", 65534, core::DataTypeKind::Uint64, false),
                         reg("pressure", 20, core::DataTypeKind::Float32, false)};
        store.map_files["burner.korvelmap.json"] = std::make_shared<const core::Map>(map);
        store.map_files["broken.korvelmap.json"] = std::string("not a map");
        rebuild();
    }
    static core::Register reg(std::string name, std::uint16_t address, core::DataTypeKind kind,
                              bool writable) {
        core::Register r;
        r.name = std::move(name);
        r.address = address;
        r.type = core::DataType::of(kind);
        r.writable = writable;
        return r;
    }
    // Rows are a snapshot of app and store: a test that changes either one sees the old rows until
    // it calls this.
    void rebuild() { rebuild_palette_items(ui.palette, app, store); }
    // Titles of the matches for a query, in their order.
    std::vector<std::string> titles(std::string query) {
        // Replaces the query and matches again. The matches and groups stay in ui.palette, so some
        // tests call this for that effect and drop the returned titles.
        ui.palette.query = std::move(query);
        match_palette(ui.palette);
        std::vector<std::string> out;
        for (const auto& m : ui.palette.matches) out.push_back(ui.palette.items[m.item].title);
        return out;
    }
    // Gives the first row with this title, or null. The pointer goes into ui.palette.items, so it
    // must not be kept across rebuild(); checks that dereference it at once rely on the row being
    // there.
    const PaletteItem* find(const std::string& title) const {
        for (const auto& i : ui.palette.items)
            if (i.title == title) return &i;
        return nullptr;
    }
};

TEST_F(PaletteTest, RowsInGroupOrder) {
    std::vector<std::string> groups;
    // Only neighbouring rows of the same group are folded together, so a group split in two would
    // be listed twice and fail the comparison.
    for (const auto& i : ui.palette.items)
        if (groups.empty() || groups.back() != i.group) groups.push_back(i.group);
    EXPECT_EQ(groups,
              (std::vector<std::string>{"Actions", "Connections", "Devices", "Registers", "Go to", "Maps"}));
    // Rows and actions are two separate lists that must stay equally long.
    ASSERT_EQ(ui.palette.items.size(), ui.palette.actions.size());
    EXPECT_EQ(ui.palette.items[0].title, "New connection\xE2\x80\xA6");
    EXPECT_EQ(ui.palette.items[0].shortcut, "Ctrl N");
    EXPECT_EQ(find("Open the tab to the side")->shortcut, "Ctrl \\");
    EXPECT_EQ(find("Split the editor: Grid 2 \xC3\x97 2")->shortcut, "Ctrl Alt 4");
    EXPECT_EQ(find("Refresh")->detail, "the device in the active tab");
    EXPECT_EQ(find("Boiler room")->detail, "TCP \xC2\xB7 10.0.0.5:502");
    EXPECT_EQ(find("unit 1 \xC2\xB7 Burner")->detail, "Boiler room");
    EXPECT_NE(find("Traffic \xC2\xB7 Boiler room"), nullptr);
    EXPECT_EQ(find("Traffic \xC2\xB7 Simulator"), nullptr);  // no go-to rows for the simulator
    EXPECT_EQ(find("flow setpoint")->icon, ui::Glyph::Pencil);  // writable
    EXPECT_EQ(find("pressure")->icon, ui::Glyph::Hash);
    // A Float32 fills two 16-bit registers, so address 20 is shown as 20-21, while the one-word
    // setpoint below shows a single number.
    EXPECT_EQ(find("pressure")->detail, "20-21 \xC2\xB7 unit 1 \xC2\xB7 Boiler room");
    EXPECT_EQ(find("flow setpoint")->detail, "10 \xC2\xB7 unit 1 \xC2\xB7 Boiler room");
    // A 64-bit register near the top of the table ends its range at 65535.
    EXPECT_EQ(find("total flow")->detail, "65534-65535 \xC2\xB7 unit 1 \xC2\xB7 Boiler room");
    // The map that failed to parse gives no register rows but is listed under Maps.
    EXPECT_NE(find("broken.korvelmap.json"), nullptr);
    EXPECT_EQ(find("broken.korvelmap.json")->group, "Maps");
    EXPECT_EQ(find("unit 2 \xC2\xB7 Broken")->group, "Devices");
}

TEST_F(PaletteTest, AddressesFollowTheNotation) {
    // This notation puts a 4 in front and counts from one, so protocol addresses 20 and 21 become
    // 40021 and 40022. The detail text is made during the rebuild, hence the call after the
    // change.
    app.notation = core::AddressNotation::Modicon;
    rebuild();
    EXPECT_EQ(find("pressure")->detail, "40021-40022 \xC2\xB7 unit 1 \xC2\xB7 Boiler room");
}

TEST_F(PaletteTest, EmptyQueryListsActionsAndConnectionsWithoutNotationRows) {
    // A query of blanks alone counts as empty.
    const auto all = titles("   ");
    for (const auto& m : ui.palette.matches) {
        const auto& item = ui.palette.items[m.item];
        EXPECT_TRUE(item.group == "Actions" || item.group == "Connections") << item.title;
        EXPECT_FALSE(item.search_only);
        // With no query to compare, the listed rows get the same score as a title that starts with
        // the query.
        EXPECT_EQ(m.score, 3);
    }
    // 15 action rows plus the two connections of the fixture. Adding an action that is listed
    // without a query changes the first number.
    EXPECT_EQ(all.size(), 15u + 2u);
    // The rows held back as search_only do turn up once a query matches them.
    const auto addr = titles("addr");
    EXPECT_EQ(addr, (std::vector<std::string>{"Show addresses as Protocol (0-based)",
                                              "Show addresses as 1-based", "Show addresses as 4xxxx"}));
}

TEST_F(PaletteTest, ScoresRankWithinAGroup) {
    // "flow": starts the first title (3), lies inside the second (2); "boiler" only in a detail (1).
    auto found = titles("flow");
    EXPECT_EQ(found, (std::vector<std::string>{"flow setpoint", "total flow"}));
    EXPECT_EQ(ui.palette.matches[0].score, 3);
    EXPECT_EQ(ui.palette.matches[1].score, 2);
    // Case is ignored and the words are looked up separately. The weakest word sets the score:
    // "flow" starts the title (3) but "boiler" is only in the detail (1), so the row gets 1.
    found = titles("FLOW boiler");  // one word in the name, the other in the connection's name
    EXPECT_EQ(found, (std::vector<std::string>{"flow setpoint", "total flow"}));
    EXPECT_EQ(ui.palette.matches[0].score, 1);
    // One word found nowhere drops the row, even though the other one matches its title.
    EXPECT_TRUE(titles("flow nowhere").empty());
}

TEST_F(PaletteTest, GroupsOrderedByBestScoreWhenQueried) {
    titles("pres");  // a register title starts with it
    ASSERT_FALSE(ui.palette.groups.empty());
    EXPECT_EQ(ui.palette.groups.front().label, "Registers");
    // "b": "Boiler room" starts with it (3); action titles hold it inside at best (2).
    titles("b");
    std::vector<std::string> labels;
    for (const auto& g : ui.palette.groups) labels.push_back(g.label);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], "Connections");
    const auto actions = std::find(labels.begin(), labels.end(), "Actions");
    ASSERT_NE(actions, labels.end());
    EXPECT_EQ(ui.palette.groups[static_cast<std::size_t>(actions - labels.begin())].best, 2);
    // Matches follow the group order.
    std::size_t last_rank = 0;
    // A match's rank is the position of its group among the labels. Ranks may repeat but must not
    // fall, which shows that each group's matches sit together and in group order.
    for (const auto& m : ui.palette.matches) {
        const auto rank = static_cast<std::size_t>(
            std::find(labels.begin(), labels.end(), ui.palette.items[m.item].group) - labels.begin());
        EXPECT_GE(rank, last_rank);
        last_rank = rank;
    }
}

TEST_F(PaletteTest, AtMostFortyPerGroup) {
    core::Map big;
    // Sixty rows with the same title score alike, so nothing but the limit per group can shorten
    // the list.
    for (std::uint16_t a = 0; a < 60; ++a)
        big.registers.push_back(reg("value", a, core::DataTypeKind::Uint16, false));
    store.map_files["burner.korvelmap.json"] = std::make_shared<const core::Map>(big);
    rebuild();
    titles("value");
    EXPECT_EQ(ui.palette.matches.size(), palette_group_limit);
}

TEST_F(PaletteTest, Keys) {
    // Exactly two matches are needed here, so that one step past either end is seen to wrap
    // around.
    titles("flow");
    ASSERT_EQ(ui.palette.matches.size(), 2u);
    ui.palette.selected = 0;
    auto out = apply_palette_keys(ui.palette, {.up = true});
    EXPECT_EQ(ui.palette.selected, 1u);  // up on the first selects the last
    EXPECT_TRUE(out.scroll_to_selection);
    // Both flags ask for the next row, but they move the selection by one step: from 1 it wraps to
    // 0. Two steps would have ended on 1 again.
    apply_palette_keys(ui.palette, {.down = true, .ctrl_j = true});  // once per frame
    EXPECT_EQ(ui.palette.selected, 0u);
    apply_palette_keys(ui.palette, {.end = true});
    EXPECT_EQ(ui.palette.selected, 1u);
    apply_palette_keys(ui.palette, {.home = true});
    EXPECT_EQ(ui.palette.selected, 0u);
    out = apply_palette_keys(ui.palette, {.enter = true});
    // Enter hands back the index into items, not the position in the match list, which is what
    // activate_palette_item takes.
    EXPECT_EQ(out.activate, ui.palette.matches[0].item);
    EXPECT_FALSE(out.scroll_to_selection);

    titles("nothing matches this");
    // With no matches, a selection left over from a longer list falls back to 0, and Enter in the
    // same frame activates nothing.
    ui.palette.selected = 3;
    out = apply_palette_keys(ui.palette, {.down = true, .enter = true});
    EXPECT_EQ(ui.palette.selected, 0u);
    EXPECT_FALSE(out.activate.has_value());
}

TEST_F(PaletteTest, ThemeRowFollowsTheRebuild) {
    EXPECT_NE(find("Switch to light theme"), nullptr);
    titles("light");
    const auto it = std::find_if(
        ui.palette.matches.begin(), ui.palette.matches.end(),
        [&](const PaletteMatch& m) { return ui.palette.items[m.item].title == "Switch to light theme"; });
    ASSERT_NE(it, ui.palette.matches.end());
    ui.palette.open = true;
    // Activating a row closes the palette. The theme is checked only after apply_app_actions has
    // worked through the queued actions.
    activate_palette_item(ctx, it->item);
    EXPECT_FALSE(ui.palette.open);
    apply_app_actions(ctx, false);
    EXPECT_TRUE(app.light);
    EXPECT_NE(find("Switch to light theme"), nullptr);  // kept until the next rebuild
    // The stale flag is the signal that the rows no longer fit the state; the rows themselves
    // change with the rebuild below.
    EXPECT_TRUE(app.rows_stale);
    rebuild();
    EXPECT_NE(find("Switch to dark theme"), nullptr);
}

TEST_F(PaletteTest, ActivationOfRows) {
    // On an unknown title this records a failure and returns 0, so the test runs on. The fallback
    // is spelled std::size_t because all returns of the lambda must have one type.
    const auto index_of = [&](const std::string& title) {
        for (std::size_t i = 0; i < ui.palette.items.size(); ++i)
            if (ui.palette.items[i].title == title) return i;
        ADD_FAILURE() << title;
        return std::size_t{0};
    };
    // A register row opens its device's tab, selects the register by its index in the map and
    // queues a connect for its connection.
    activate_palette_item(ctx, index_of("pressure"));
    EXPECT_EQ(app.tabs[app.active_tab], (Tab{0, tab_kind::Device{1}}));
    const auto& dev = std::get<DeviceViewState>(app.tab_views.at(Tab{0, tab_kind::Device{1}}));
    EXPECT_EQ(dev.selection, 2u);
    ASSERT_EQ(app.engine_queue.size(), 1u);
    EXPECT_EQ(std::get<cmd::Connect>(app.engine_queue[0]).conn, "boiler");

    // Emptied so that the next size check counts the read alone. Refresh works on the active tab,
    // so it depends on the device tab opened just above.
    app.engine_queue.clear();
    activate_palette_item(ctx, index_of("Refresh"));
    ASSERT_EQ(app.engine_queue.size(), 1u);
    EXPECT_EQ(std::get<cmd::ReadUnitNow>(app.engine_queue[0]).unit, 1);

    // These four rows leave their work in ui.actions instead of the engine queue. Nothing applies
    // the actions in this test, so they pile up in order of activation.
    activate_palette_item(ctx, index_of("Open the tab to the side"));
    activate_palette_item(ctx, index_of("Split the editor: 3 columns"));
    activate_palette_item(ctx, index_of("New connection\xE2\x80\xA6"));
    activate_palette_item(ctx, index_of("Export connections\xE2\x80\xA6"));
    EXPECT_EQ(ui.actions, (std::vector<AppAction>{
                              action::OpenTabToSide{app.active_tab}, action::SetLayout{PaneLayout::Columns3},
                              action::NewConnection{}, action::OpenTransferDialog{TransferMode::Export}}));
    activate_palette_item(ctx, ui.palette.items.size() + 5);  // outside the rows: nothing
    EXPECT_EQ(ui.actions.size(), 4u);
}

TEST_F(PaletteTest, LogsFolderThatCannotBeOpenedShowsAPendingToast) {
    std::filesystem::path opened;
    // Stands in for the desktop's folder opener: it records the path asked for and always fails,
    // so the error path runs without opening a window.
    ctx.open_folder = [&](const std::filesystem::path& p) -> IoResult {
        opened = p;
        return core::err(IoError{2, "No such file or directory (os error 2)"});
    };
    for (std::size_t i = 0; i < ui.palette.items.size(); ++i) {
        if (ui.palette.items[i].title == "Open logs folder") activate_palette_item(ctx, i);
    }
    EXPECT_EQ(opened, store.folders.logs);
    // The failure is left as a pending toast, with the error's text as its body; the toast on show
    // stays unset.
    ASSERT_TRUE(app.pending_toast.has_value());
    EXPECT_EQ(app.pending_toast->title, "Logs folder not opened");
    EXPECT_EQ(app.pending_toast->body, "No such file or directory (os error 2)");
    EXPECT_EQ(app.pending_toast->icon, ui::Glyph::CircleX);
    EXPECT_FALSE(app.toast.has_value());
}

}  // namespace
}  // namespace korvel::app
