// The map tab in frames: its empty states, the table's cells edited, refused, cancelled and dropped,
// the choice lists, the toolbar's fit and its Ctrl+S, Add register, and the JSON body.
#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <memory>
#include <string>

#include "korvel/core/map_json.hpp"
#include "model/views/map/map_csv.hpp"
#include "model/views/map/map_editor.hpp"
#include "support/tab_samples.hpp"
#include "support/temp_dir.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/table_layout.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/map/map_editor.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;
using testing::Views;

// Runs the map tab frame by frame in a KitHarness, with clicks, typing and key flags going in and
// the painted texts, the items and the editor state coming out. On its first frame the tab takes
// its draft from the map in the store, and edits change that draft. A test that edits the draft
// directly sets the dirty flag and raises the generation itself, as far as the checks depend on
// them. Tests about saving also put the file in a temporary folder, which has to happen before the
// first frame.
constexpr const char* kMapViewFile = "plant.korvelmap.json";

// The tests count on its two registers: temp_room at address 100 with type int16 and unit degC,
// then setpoint without a unit.
core::Map map_view_sample(std::string title = "Plant") {
    return app::testing::plant_map_sample(std::move(title));
}

// Holds what outlives a frame: the store and toast in v, the key flags and the editor's state.
// Passing nullopt leaves the store without an entry for the file, which is the "not found" case.
struct MapViewWorld {
    Views v;
    app::ViewKeys keys;
    app::MapEditorState s;
    Rect area{0, 0, 1300, 600};

    explicit MapViewWorld(std::optional<core::Map> map = map_view_sample()) {
        s.file_name = kMapViewFile;
        if (map) v.store.map_files.emplace(kMapViewFile, std::make_shared<const core::Map>(std::move(*map)));
    }
    // The maps folder is `dir`, holding the file as the cache does (the tab reads the folder when it
    // comes into view).
    void put_on_disk(const app::testing::TempDir& dir) {
        // Call this before the first frame. The file gets the sample with its default title, so it
        // matches a world built with the default map.
        v.store.folders.maps = dir.path();
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // frame reads it. Binary mode keeps the bytes as map_to_json made them.
        std::ofstream(dir / kMapViewFile, std::ios::binary) << core::map_to_json(map_view_sample());
    }
    void draw(Ui& ui) {
        // The area is read anew in each frame, so a test can resize the tab between two frames.
        Ui pane = ui.child(area, Flow::TopDown, 7);
        ViewContext ctx = v.context();
        // The view gets a pointer to the flags and clears the one it takes, which is how a test
        // sees that a key was used.
        ctx.keys = &keys;
        show_map_editor(pane, ctx, s);
    }
};

TEST(MapEditorView, EmptyStatesForAMissingAndABrokenFile) {
    MapViewWorld w(std::nullopt);
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_EQ(h.texts("Map file not found").size(), 1u);
    EXPECT_EQ(h.texts("plant.korvelmap.json is not in the maps folder any more.").size(), 1u);

    // A string in place of a map is how the store keeps a file that failed to parse; the tab shows
    // it as the reason.
    w.v.store.map_files.emplace(kMapViewFile, std::string("map JSON: expected value at line 1 column 1"));
    h.frame();
    EXPECT_EQ(h.texts("The file does not parse:").size(), 1u);
    EXPECT_EQ(h.texts("map JSON: expected value at line 1 column 1").size(), 1u);
    EXPECT_EQ(h.texts("Fix the JSON on disk").size(), 1u);
    EXPECT_EQ(h.item("Save"), nullptr);  // no toolbar
}

TEST(MapEditorView, TheInspectorsNotesSitInsideThePanel) {
    MapViewWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    const std::vector<PaintOp> title = h.texts("Used by");
    ASSERT_EQ(title.size(), 1u);
    for (const char* text : {"No connection polls this map yet.", "Select a register to see its fields."}) {
        const std::vector<PaintOp> note = h.texts(text);
        ASSERT_EQ(note.size(), 1u) << text;
        // Inset as the title is, and clear of the title bar's line.
        EXPECT_EQ(note[0].a.x, title[0].a.x) << text;
        // The note starts at least 20 px below the bottom of the title's text.
        EXPECT_GE(note[0].a.y, title[0].rect.y + title[0].rect.height + 20) << text;
    }
}

TEST(MapEditorView, ACellOpensOnAClickAndCommitsOnEnter) {
    MapViewWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    ASSERT_TRUE(w.s.draft);
    EXPECT_FALSE(h.require("Save").enabled);
    // Clicks the unit cell of the first row, which also selects that row.
    h.click("degC");
    ASSERT_TRUE(w.s.cell_edit);
    EXPECT_EQ(w.s.selected, 0u);
    // The text field needs these frames to take the focus; typing is checked only after that.
    h.frames(2);
    EXPECT_TRUE(text_input_active());
    // The text lands behind the existing value, so the cell holds "degC!" and not just "!".
    h.type("!");
    h.key(ImGuiKey_Enter);
    EXPECT_FALSE(w.s.cell_edit);
    EXPECT_EQ(w.s.draft->registers[0].unit, "degC!");
    EXPECT_TRUE(w.s.dirty);
    // Another frame draws the toolbar and the cell from the changed draft.
    h.frame();
    EXPECT_TRUE(h.require("Save").enabled);
    EXPECT_FALSE(h.texts("degC!").empty());
}

TEST(MapEditorView, ARefusedValueStaysInTheEditorWithItsMessage) {
    MapViewWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    h.click("temp_room");
    h.frame();
    // Makes "temp_room x", which the space turns into two words, so the name is refused on Enter.
    h.type(" x");
    h.key(ImGuiKey_Enter);
    ASSERT_TRUE(w.v.toast);
    EXPECT_EQ(w.v.toast->title, "Not applied");
    EXPECT_EQ(w.v.toast->body, "a name is one word, e.g. temp_room");
    // A refusal keeps the editor open with the typed text, while the draft keeps its old name and
    // stays clean.
    ASSERT_TRUE(w.s.cell_edit);
    EXPECT_TRUE(w.s.cell_edit->refused);
    EXPECT_EQ(w.s.cell_edit->text, "temp_room x");
    EXPECT_EQ(w.s.draft->registers[0].name, "temp_room");
    EXPECT_FALSE(w.s.dirty);
    h.frames(2);
    EXPECT_TRUE(text_input_active());
    bool danger = false;
    // The refused cell is recognised by its 2 px outline in the danger colour.
    for (const PaintOp& op : h.ops_of(PaintKind::Stroke)) danger = danger || (op.color == current_theme().danger && op.width == 2);
    EXPECT_TRUE(danger);
}

TEST(MapEditorView, EscapeRestoresAndAVanishedRowDropsTheEditor) {
    MapViewWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    h.click("degC");
    h.frame();
    h.type("zz");
    h.key(ImGuiKey_Escape);
    EXPECT_FALSE(w.s.cell_edit);
    EXPECT_EQ(w.s.draft->registers[0].unit, "degC");
    EXPECT_FALSE(w.s.dirty);
    h.frame();
    EXPECT_FALSE(h.texts("degC").empty());
    EXPECT_TRUE(h.texts("degCzz").empty());

    // The row goes while its editor is open: the editor goes with it, nothing is applied.
    h.click("setpoint");
    ASSERT_TRUE(w.s.cell_edit);
    h.frame();
    h.type("_x");
    // Removes setpoint, the last register and the one being edited, behind the view's back.
    w.s.draft->registers.pop_back();
    h.frame();
    EXPECT_FALSE(w.s.cell_edit);
    EXPECT_EQ(w.s.draft->registers.size(), 1u);
    // Neither a success nor a refusal is reported, since the typed text was never submitted.
    EXPECT_FALSE(w.v.toast);
}

TEST(MapEditorView, ChoiceListsMarkTheCurrentValueAndAPickEditsTheDraft) {
    MapViewWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    h.click("int16");
    h.frame();
    // The list holds every type; only the current one carries the check mark.
    const auto checks = h.texts(icon::check);
    ASSERT_EQ(checks.size(), 1u);
    const auto current = h.texts("int16");
    ASSERT_FALSE(current.empty());
    // The cell under the list shows "int16" too. The list is painted after it, so the last match
    // is the list's entry, and the check mark must be level with it to within 4 px.
    EXPECT_NEAR(checks[0].rect.y + checks[0].rect.height / 2, current.back().rect.y + current.back().rect.height / 2, 4);
    h.click("float32");
    EXPECT_EQ(w.s.draft->registers[0].type, core::DataType::of(core::DataTypeKind::Float32));
    EXPECT_TRUE(w.s.dirty);
    h.frame();
    // A float32 takes two 16-bit registers, so address 100 now reads as 100–101. The literal is
    // split because a hex escape would otherwise swallow the digits that follow it.
    EXPECT_FALSE(h.texts("100\xE2\x80\x93" "101").empty());  // now two words wide
}

TEST(MapEditorView, CtrlSSavesAndIsTakenEvenWithNothingToSave) {
    app::testing::TempDir dir;
    MapViewWorld w;
    w.put_on_disk(dir);
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    // Stands for Ctrl+S on an unchanged draft: the flag is taken although there is nothing to
    // write.
    w.keys.save = true;
    h.frame();
    EXPECT_FALSE(w.keys.save);
    EXPECT_FALSE(w.v.toast);
    EXPECT_TRUE(w.v.queue.empty());  // nothing saved, no reload

    w.s.draft->registers[1].unit = "%";
    w.s.dirty = true;
    // A direct edit has to raise the generation too, as texts kept for the draft are rebuilt by
    // it.
    ++w.s.generation;
    // Taken before the frame that saves, so the file is compared with the draft as it was edited.
    const std::string expected = core::map_to_json(*w.s.draft);
    w.keys.save = true;
    h.frame();
    ASSERT_TRUE(w.v.toast);
    EXPECT_EQ(w.v.toast->title, "Map saved");
    // The single queued entry is the reload that follows a save.
    ASSERT_EQ(w.v.queue.size(), 1u);
    EXPECT_FALSE(w.s.dirty);
    std::ifstream in(dir / kMapViewFile, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), expected);
    h.frame();
    EXPECT_FALSE(h.require("Revert").enabled);
}

TEST(MapEditorView, AddRegisterSwitchesToTheTableAndTheKeysDuplicateAndDelete) {
    MapViewWorld w;
    // Starting in JSON mode shows that adding a register brings the table forward.
    w.s.mode = app::MapViewMode::Json;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    h.click("Add register");
    EXPECT_EQ(w.s.mode, app::MapViewMode::Table);
    ASSERT_EQ(w.s.draft->registers.size(), 3u);
    EXPECT_EQ(w.s.draft->registers[2].name, "reg_0");
    EXPECT_EQ(w.s.selected, 2u);

    // Copies the selected register, here the new reg_0, and the copy gets the next free name,
    // reg_1.
    w.keys.duplicate = true;
    h.frame();
    ASSERT_EQ(w.s.draft->registers.size(), 4u);
    EXPECT_EQ(w.s.draft->registers[3].name, "reg_1");
    // Delete takes the selected register, which brings the count from four back to three.
    h.key(ImGuiKey_Delete);
    EXPECT_EQ(w.s.draft->registers.size(), 3u);
    ASSERT_TRUE(w.v.toast);
    EXPECT_EQ(w.v.toast->title, "Register deleted");
}

TEST(MapEditorView, TheToolbarNarrowsToIconsThenCompact) {
    MapViewWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    EXPECT_FALSE(h.texts("Export CSV").empty());
    w.area.width = 520;
    h.frame();
    EXPECT_TRUE(h.texts("Export CSV").empty());
    EXPECT_NE(h.item("Export CSV"), nullptr);  // an icon with its label as the tip
    w.area.width = 360;
    h.frame();
    // At 360 px the action is no longer an item of its own in the toolbar, and a More button
    // appears.
    EXPECT_EQ(h.item("Export CSV"), nullptr);
    EXPECT_NE(h.item("More"), nullptr);
}

TEST(MapEditorView, JsonModeColoursTheDraftsText) {
    MapViewWorld w;
    w.s.mode = app::MapViewMode::Json;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    // The key and its value are painted as separate texts, each with its own colour.
    const auto key = h.texts("\"title\"");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0].color, current_theme().accent_value);
    const auto value = h.texts("\"Plant\"");
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0].color, current_theme().code_string);
    ASSERT_TRUE(w.s.json);
    const std::uint64_t g = w.s.json->generation;
    h.frame();
    // The kept text still carries the same generation after a second frame with an unchanged
    // draft.
    EXPECT_EQ(w.s.json->generation, g);
}


// Another writer saved the file under unsaved edits: the notice says so and offers its two choices.
TEST(MapEditorView, AFileChangedOnDiskShowsANoticeWithItsTwoChoices) {
    // Each choice gets a fresh folder, world and harness, since either one ends the conflict.
    for (const bool reload : {true, false}) {
        SCOPED_TRACE(reload ? "Reload" : "Save my version");
        app::testing::TempDir dir;
        MapViewWorld w;
        w.put_on_disk(dir);
        KitHarness h;
        h.scene([&](Ui& ui) { w.draw(ui); });
        h.frame();
        w.s.draft->registers[1].unit = "%";
        w.s.dirty = true;
        ++w.s.generation;
        EXPECT_EQ(h.item("Reload"), nullptr);

        core::Map theirs = map_view_sample("Theirs");
        // Writes the file without going through the tab, so the view meets it as another writer's
        // change while its own edit is unsaved.
        ASSERT_TRUE(app::save_map_file(w.v.store, kMapViewFile, theirs).ok());
        h.frame();
        EXPECT_EQ(h.texts("plant.korvelmap.json changed on disk.").size(), 1u);
        EXPECT_EQ(h.texts("Reload it and lose your edits, or save your version over it.").size(), 1u);
        ASSERT_NE(h.item("Reload"), nullptr);
        ASSERT_NE(h.item("Save my version"), nullptr);

        h.click(reload ? "Reload" : "Save my version");
        h.frame();
        EXPECT_EQ(h.item("Reload"), nullptr);
        EXPECT_FALSE(w.s.dirty);
        std::ifstream in(dir / kMapViewFile, std::ios::binary);
        const std::string disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Both choices end with the file and the draft alike: Reload brings "Theirs" into the
        // draft, and saving puts the draft with its "%" into the file.
        EXPECT_EQ(disk, core::map_to_json(*w.s.draft));
        EXPECT_EQ(w.s.draft->title, reload ? "Theirs" : "Plant");
        EXPECT_EQ(w.s.draft->registers[1].unit, reload ? "" : "%");
        ASSERT_TRUE(w.v.toast);
        EXPECT_EQ(w.v.toast->title, reload ? "Map reloaded" : "Map saved");
    }
}

// While the import's worker reads a file the tab is drawn and used as ever, with a line that says so.
TEST(MapEditorView, TheTabStaysInUseWhileACsvFileIsRead) {
    MapViewWorld w;
    KitHarness h;
    h.scene([&](Ui& ui) { w.draw(ui); });
    h.frame();
    // The test keeps the sending end and so plays the worker: the import stays pending until it
    // sends a report.
    auto [sender, receiver] = app::make_report_channel<app::CsvImportReport>();
    w.s.importing.emplace(app::CsvImportJob{"big.csv", std::move(receiver)});
    h.frame();
    EXPECT_EQ(h.texts("Importing big.csv\u2026").size(), 1u);
    EXPECT_FALSE(h.require("Import CSV").enabled);
    EXPECT_FALSE(h.require("Export CSV").enabled);
    h.click("degC");
    EXPECT_TRUE(w.s.cell_edit) << "the table answers meanwhile";
    // Closes the cell editor again before the import replaces the rows.
    h.key(ImGuiKey_Escape);
    h.frames(3);
    EXPECT_EQ(h.texts("Importing big.csv\u2026").size(), 1u);

    core::Register flow;
    flow.address = 7;
    flow.name = "flow";
    // The report carries the file's name, the rows read with the set of columns they came with,
    // and an empty last field.
    ASSERT_TRUE(sender.send(app::CsvImportReport{"big.csv", app::MapCsvRows{{flow}, app::MapCsvColumns(0b11)}, {}}));
    h.frame();
    h.frame();
    EXPECT_TRUE(h.texts("Importing big.csv\u2026").empty());
    EXPECT_TRUE(h.require("Import CSV").enabled);
    ASSERT_TRUE(w.v.toast);
    EXPECT_EQ(w.v.toast->title, "CSV imported");
    // The imported row takes the place of the sample's two registers and is not appended to them.
    EXPECT_EQ(w.s.draft->registers.size(), 1u);
    EXPECT_EQ(h.texts("flow").size(), 1u);
}

// What the table is opened for (each register's address, name, type, unit and access) lies in view
// without scrolling sideways at the usual window sizes and in a pane of a split; the other columns give
// way.
TEST(MapEditorView, TheAnswerColumnsStayInViewInNarrowAreas) {
    for (const testing::TabArea& area : testing::tab_areas()) {
        SCOPED_TRACE(area.what);
        // A new world for each area keeps the table's state from one size out of the next.
        MapViewWorld w;
        w.area = area.rect;
        KitHarness h;
        h.scene([&](Ui& ui) { w.draw(ui); });
        h.frames(2);
        for (std::string_view title : {"address", "name", "type", "unit", "access"})
            testing::expect_header_in_view(h, title);
    }
}

}  // namespace
}  // namespace korvel::ui
