// The map tab's frame and step without a frame: what a frame shows, what its input does to the draft
// and sends, which shortcuts it takes, the folder read again when the tab comes back, the CSV import's
// answer and git's for the Diff mode.
#include "model/views/map/map_editor_step.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "korvel/core/map_json.hpp"
#include "model/views/map/map_csv.hpp"
#include "model/views/scan/range_probe.hpp"
#include "support/tab_samples.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

// This one name is the key in the store's map files, the file name of the tab and the name on disk
// under the temporary folder. The three have to agree for a step to find the file of the tab.
constexpr const char* kStepFile = "plant.korvelmap.json";

// The title is what the tests use to tell versions of the map apart, such as the cached Plant from
// Theirs on disk; the registers are the same in each.
core::Map step_map(std::string title = "Plant") {
    return testing::plant_map_sample(std::move(title));
}

// A tab on the plant map, drawn in the frame before (no re-read due), its maps folder an empty temporary
// one unless a test writes into it.
struct StepWorld {
    testing::TempDir dir;
    Store store;
    MapEditorState s;
    engine::SharedState status;
    std::optional<DialogSender> dialog;  // keeps an open dialog open
    int next_frame = 10;                 // frames follow one another unless a test says otherwise

    // The map goes into the store's cache and not onto the disk, so a test that needs the file
    // writes it itself. With the last drawn frame at 9 and the next at 10, the first step counts
    // as following on and does not read the folder again.
    StepWorld() {
        store.folders.maps = dir.path();
        store.map_files.emplace(kStepFile, std::make_shared<const core::Map>(step_map()));
        s.file_name = kStepFile;
        s.drawn_frame = 9;
    }
    // Besides describing what is shown, this fills the draft from the cached map, so tests call it
    // before they touch w.s.draft. It does not move the frame number on; step() does that.
    MapEditorFrame frame(core::AddressNotation notation = core::AddressNotation::Protocol) {
        return map_editor_frame(s, MapEditorFacts{store, status.connections, status.revision, notation, true});
    }
    // Reads an imported file at once, on this thread.
    CsvImportStarter start_import = [](CsvImportRequest request) -> std::optional<CsvImportReceiver> {
        // The report is sent before the receiver is handed over and waits in the channel, so the
        // step that starts an import can also take its result.
        auto [sender, receiver] = make_report_channel<CsvImportReport>();
        sender.send(read_csv_import(request));
        return std::move(receiver);
    };

    MapEditorStep step(MapEditorInput in, CommittedTextStarter start_git = {}) {
        // A frame number of 0 means the one after the last step. A test that names a number leaves
        // a gap if it skips one: 25 after 23 stands for a tab that was out of view during frame
        // 24.
        if (in.frame == 0) in.frame = next_frame;
        next_frame = in.frame + 1;
        return map_editor_step(s, MapEditorPorts{store, {}, std::move(start_git), start_import}, in);
    }
    void write_file(const core::Map& m) {
        // Binary mode keeps the bytes exactly as map_to_json gave them, and the temporary stream
        // is closed at the end of the statement, so the next line can read the whole file. The
        // store is not told, which makes this a write by another program.
        std::ofstream(dir / kStepFile, std::ios::binary) << core::map_to_json(m);
    }
};

TEST(MapEditorFrame, WhatAFrameShowsOfTheFile) {
    StepWorld w;
    w.store.map_files.clear();
    MapEditorFrame f = w.frame();
    EXPECT_EQ(f.look.view, MapFileView::NotFound);
    EXPECT_EQ(f.missing_text, "plant.korvelmap.json is not in the maps folder any more.");

    // An entry of the store's map files holds either the loaded map or, as here, the text of the
    // error that kept it from loading. A missing entry is the NotFound case above.
    w.store.map_files.emplace(kStepFile, std::string("map JSON: expected value"));
    f = w.frame();
    EXPECT_EQ(f.look.view, MapFileView::ParseError);
    EXPECT_EQ(f.look.error, "map JSON: expected value");
    EXPECT_FALSE(w.s.notes);

    w.store.map_files[kStepFile] = std::make_shared<const core::Map>(step_map());
    // Index 1 is setpoint. In Modicon notation a holding register at protocol address 100 reads
    // 40101, the widest address expected below.
    w.s.selected = 1;
    f = w.frame(core::AddressNotation::Modicon);
    EXPECT_EQ(f.look.view, MapFileView::Draft);
    EXPECT_EQ(f.shown_path, (w.dir / kStepFile).string());
    EXPECT_FALSE(f.unsaved);
    EXPECT_TRUE(f.csv_enabled);
    ASSERT_TRUE(w.s.notes);
    ASSERT_NE(f.used_by, nullptr);
    EXPECT_EQ(f.used_by_count, "0 devices");
    ASSERT_NE(f.selected, nullptr);
    EXPECT_EQ(f.selected->name, "setpoint");
    EXPECT_FALSE(f.selected_rows.empty());
    EXPECT_EQ(f.widest_address, "40101");
    EXPECT_FALSE(w.s.json) << "the JSON text is built in its own mode only";

    w.s.dirty = true;
    w.s.mode = MapViewMode::Json;
    // The other half of the channel is gone at once, and CSV is still shown as busy: the frame
    // goes by a pending dialog being there and leaves its answer to the step.
    w.s.pending_dialog = PendingCsvDialog{CsvDialogKind::Export, make_dialog_channel().first};
    f = w.frame();
    EXPECT_TRUE(f.unsaved);
    EXPECT_FALSE(f.csv_enabled) << "one CSV dialog at a time";
    EXPECT_TRUE(w.s.json);
    EXPECT_EQ(f.used_by, nullptr);

    w.s.mode = MapViewMode::Diff;
    f = w.frame();
    EXPECT_TRUE(f.diff_waiting) << "git was not asked yet";
    EXPECT_FALSE(w.s.diff.cache);
}

// One frame's input on the plant map in the Table mode, register 0 selected.
TEST(MapEditorStep, WhatAFramesInputDoes) {
    using Prepare = void (*)(StepWorld&);
    using Check = void (*)(const StepWorld&, const MapEditorStep&);
    // The setup may be null; otherwise it runs after the first frame has filled the draft and
    // register 0 is selected, so it can change either. The check sees the world as the single step
    // left it.
    struct Case {
        const char* name;
        Prepare setup;
        MapEditorInput in;
        Check check;
    };
    // This is the mode the frame drew, which is separate from the mode in the state. An input that
    // leaves it empty stands for a frame without the toolbar.
    const auto table = std::optional<MapViewMode>(MapViewMode::Table);
    const Case cases[] = {
        {"nothing done", nullptr, {.shown = table},
         [](const StepWorld& w, const MapEditorStep& step) {
             EXPECT_FALSE(step.redraw);
             EXPECT_FALSE(step.outcome.toast);
             EXPECT_FALSE(step.taken.save);
             EXPECT_FALSE(step.taken.duplicate);
             EXPECT_FALSE(w.s.dirty);
         }},
        {"Ctrl+S with nothing to save is taken all the same", nullptr, {.keys = {true, false}, .shown = table},
         [](const StepWorld& w, const MapEditorStep& step) {
             // Whether the shortcut is taken depends on the toolbar being shown, not on there
             // being edits, so the key is used up while no toast, command or file comes of it.
             EXPECT_TRUE(step.taken.save);
             EXPECT_FALSE(step.outcome.toast);
             EXPECT_TRUE(step.outcome.commands.empty());
             EXPECT_FALSE(w.s.dirty);
         }},
        {"Ctrl+S is not taken without a toolbar", nullptr, {.keys = {true, true}},
         [](const StepWorld&, const MapEditorStep& step) {
             EXPECT_FALSE(step.taken.save);
             EXPECT_FALSE(step.taken.duplicate);
         }},
        {"Ctrl+S saves unsaved edits", [](StepWorld& w) { w.s.dirty = true; }, {.keys = {true, false}, .shown = table},
         [](const StepWorld& w, const MapEditorStep& step) {
             EXPECT_TRUE(step.taken.save);
             ASSERT_TRUE(step.outcome.toast);
             EXPECT_EQ(step.outcome.toast->title, "Map saved");
             EXPECT_EQ(step.outcome.toast->body, (w.dir / kStepFile).string() + " \xC2\xB7 commit when ready");
             ASSERT_EQ(step.outcome.commands.size(), 1u);
             EXPECT_EQ(std::get<engine::cmd::ReloadMap>(step.outcome.commands[0]).map_file, kStepFile);
             EXPECT_FALSE(w.s.dirty);
             // The file was in the cache alone before this step, so finding it on disk shows that
             // the save wrote it. The command checked above tells the engine to load the map
             // again.
             EXPECT_TRUE(std::filesystem::exists(w.dir / kStepFile));
         }},
        {"Revert goes back to the file",
         [](StepWorld& w) {
             w.s.draft->registers[0].unit = "K";
             w.s.dirty = true;
         },
         {.shown = table, .revert_clicked = true},
         [](const StepWorld& w, const MapEditorStep& step) {
             ASSERT_TRUE(step.outcome.toast);
             EXPECT_EQ(step.outcome.toast->title, "Edits reverted");
             // The unit comes back from the map cached in the store; no file is on disk in this
             // case.
             EXPECT_EQ(w.s.draft->registers[0].unit, "degC");
             EXPECT_FALSE(w.s.dirty);
             EXPECT_TRUE(step.redraw);
         }},
        {"Revert without edits does nothing", nullptr, {.shown = table, .revert_clicked = true},
         [](const StepWorld&, const MapEditorStep& step) {
             EXPECT_FALSE(step.outcome.toast);
             EXPECT_FALSE(step.redraw);
         }},
        {"a mode picked", nullptr, {.shown = table, .mode_picked = MapViewMode::Json},
         [](const StepWorld& w, const MapEditorStep& step) {
             EXPECT_EQ(w.s.mode, MapViewMode::Json);
             EXPECT_TRUE(step.redraw);
         }},
        {"Add register opens the Table mode on the new row", [](StepWorld& w) { w.s.mode = MapViewMode::Json; },
         {.shown = MapViewMode::Json, .add_clicked = true},
         [](const StepWorld& w, const MapEditorStep&) {
             // The new register goes in at index 1, behind the selected one at 0, and pushes
             // setpoint to 2. The selection and the scroll both move to 1. The scroll is still
             // waiting after the step because the frame had drawn the JSON text and not the grid.
             EXPECT_EQ(w.s.mode, MapViewMode::Table);
             ASSERT_EQ(w.s.draft->registers.size(), 3u);
             EXPECT_EQ(w.s.draft->registers[1].name, "reg_102") << "after the selected register";
             EXPECT_EQ(w.s.selected, 1u);
             EXPECT_EQ(w.s.scroll_to, 1u);
             EXPECT_TRUE(w.s.dirty);
         }},
        {"Ctrl+D duplicates the selected register", nullptr, {.keys = {false, true}, .shown = table},
         [](const StepWorld& w, const MapEditorStep& step) {
             EXPECT_TRUE(step.taken.duplicate);
             ASSERT_EQ(w.s.draft->registers.size(), 3u);
             EXPECT_EQ(w.s.draft->registers[1].name, "temp_room_2");
         }},
        {"Ctrl+D is left while a cell editor is open", [](StepWorld& w) { w.s.cell_edit = CellEdit{}; },
         {.keys = {false, true}, .shown = table, .delete_key = true},
         [](const StepWorld& w, const MapEditorStep& step) {
             // The input carries the Delete key as well. A count of 2 together with a duplicate
             // not taken shows that neither key reached the table while the cell editor had them.
             EXPECT_FALSE(step.taken.duplicate);
             EXPECT_EQ(w.s.draft->registers.size(), 2u);
         }},
        {"Ctrl+D is left while a text field has the keyboard", nullptr,
         {.keys = {false, true}, .shown = table, .text_focused = true},
         [](const StepWorld& w, const MapEditorStep& step) {
             EXPECT_FALSE(step.taken.duplicate);
             EXPECT_EQ(w.s.draft->registers.size(), 2u);
         }},
        {"Ctrl+D is left outside the Table mode", [](StepWorld& w) { w.s.mode = MapViewMode::Json; },
         {.keys = {false, true}, .shown = MapViewMode::Json},
         [](const StepWorld& w, const MapEditorStep& step) {
             EXPECT_FALSE(step.taken.duplicate);
             EXPECT_EQ(w.s.draft->registers.size(), 2u);
         }},
        {"Ctrl+D is left without a selection", [](StepWorld& w) { w.s.selected.reset(); },
         {.keys = {false, true}, .shown = table},
         [](const StepWorld&, const MapEditorStep& step) { EXPECT_FALSE(step.taken.duplicate); }},
        {"Delete deletes the selected register", nullptr, {.shown = table, .delete_key = true},
         [](const StepWorld& w, const MapEditorStep& step) {
             ASSERT_EQ(w.s.draft->registers.size(), 1u);
             EXPECT_EQ(w.s.draft->registers[0].name, "setpoint");
             ASSERT_TRUE(step.outcome.toast);
             EXPECT_EQ(step.outcome.toast->title, "Register deleted");
         }},
        {"a row clicked", nullptr, {.shown = table, .row_clicked = 1},
         [](const StepWorld& w, const MapEditorStep& step) {
             EXPECT_EQ(w.s.selected, 1u);
             EXPECT_TRUE(step.redraw);
         }},
        {"a cell edited", nullptr, {.shown = table, .cell = CellEdited{0, 8, "K"}},
         [](const StepWorld& w, const MapEditorStep&) {
             // A cell is given by row and column, then the new text. Row 0, column 8 turns out to
             // be the unit of the first register; the case below reaches its name through column
             // 1.
             EXPECT_EQ(w.s.draft->registers[0].unit, "K");
             EXPECT_TRUE(w.s.dirty);
         }},
        {"a cell refused", nullptr, {.shown = table, .cell = CellEdited{0, 1, "temp room"}},
         [](const StepWorld& w, const MapEditorStep& step) {
             ASSERT_TRUE(step.outcome.toast);
             EXPECT_EQ(step.outcome.toast->title, "Not applied");
             // A refused text does not reach the draft, so the tab stays without edits. The editor
             // stays open with the text as typed, for the user to correct it.
             ASSERT_TRUE(w.s.cell_edit);
             EXPECT_TRUE(w.s.cell_edit->refused);
             EXPECT_EQ(w.s.cell_edit->text, "temp room");
             EXPECT_FALSE(w.s.dirty);
         }},
        {"a choice picked", nullptr, {.shown = table, .cell = CellPicked{0, 4, 5}},
         [](const StepWorld& w, const MapEditorStep& step) {
             EXPECT_NE(w.s.draft->registers[0].type, core::DataType::of(core::DataTypeKind::Int16));
             EXPECT_TRUE(w.s.dirty);
             EXPECT_TRUE(step.redraw);
         }},
        {"the row menu's Delete", nullptr, {.shown = table, .row_menu = MapRowMenuPick{MapRowAction::Delete, 1}},
         [](const StepWorld& w, const MapEditorStep&) {
             // The menu acts on the row it was opened on, here row 1, although row 0 is the
             // selected one.
             ASSERT_EQ(w.s.draft->registers.size(), 1u);
             EXPECT_EQ(w.s.draft->registers[0].name, "temp_room");
         }},
        {"the scroll to a row is done once the grid drew it", [](StepWorld& w) { w.s.scroll_to = 1; },
         {.shown = table},
         [](const StepWorld& w, const MapEditorStep&) { EXPECT_FALSE(w.s.scroll_to); }},
        {"the scroll waits for the grid", [](StepWorld& w) { w.s.scroll_to = 1; }, {.shown = MapViewMode::Json},
         [](const StepWorld& w, const MapEditorStep&) { EXPECT_EQ(w.s.scroll_to, 1u); }},
        {"the table's keys and clicks count only in the Table mode", [](StepWorld& w) { w.s.mode = MapViewMode::Diff; },
         {.shown = MapViewMode::Json, .delete_key = true, .row_clicked = 1},
         [](const StepWorld& w, const MapEditorStep&) {
             // Neither the state (Diff) nor the frame (JSON) is in the Table mode here, so the
             // Delete key and the row click that arrive with the input are dropped.
             EXPECT_EQ(w.s.draft->registers.size(), 2u);
             EXPECT_EQ(w.s.selected, 0u);
         }},
        {"a CSV click while a dialog is open starts none",
         [](StepWorld& w) {
             // The sender is kept in the world, so the import dialog counts as still open when the
             // step looks at it. The export click must then leave it in place and not put a second
             // dialog over it.
             auto [handle, sender] = make_dialog_channel();
             w.s.pending_dialog = PendingCsvDialog{CsvDialogKind::Import, std::move(handle)};
             w.dialog.emplace(std::move(sender));
         },
         {.shown = table, .export_clicked = true},
         [](const StepWorld& w, const MapEditorStep& step) {
             ASSERT_TRUE(w.s.pending_dialog);
             EXPECT_EQ(w.s.pending_dialog->kind, CsvDialogKind::Import);
             EXPECT_FALSE(step.redraw);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a world of its own, so edits, files and frame numbers do not carry
        // over to the next.
        StepWorld w;
        w.frame();
        w.s.selected = 0;
        if (c.setup) c.setup(w);
        const MapEditorStep step = w.step(c.in);
        // An ASSERT that fails inside a check returns from that check alone, so the cases after it
        // still run.
        c.check(w, step);
    }
}

TEST(MapEditorStep, ATabThatComesBackReadsTheFolderAgain) {
    StepWorld w;
    w.s.drawn_frame.reset();  // a tab drawn for the first time
    w.write_file(step_map("On disk"));
    w.frame();
    // The frame draws from the cache and does not look at the disk. It is the step after it that
    // reads the folder, replaces the draft and asks for a redraw.
    EXPECT_EQ(w.s.draft->title, "Plant");
    MapEditorStep step = w.step({.frame = 20, .shown = MapViewMode::Table});
    EXPECT_EQ(w.s.draft->title, "On disk");
    EXPECT_TRUE(step.redraw) << "the frame drew the map as it was";

    // Drawn frame after frame: the folder is not read, only the tab's own file when it changed.
    const std::string other = "other.korvelmap.json";
    // The second file shows whether the folder was read: frame 21 follows 20, so it must not turn
    // up in the store, not even at frame 22, where the tab's own file is loaded again.
    std::ofstream(w.dir / other, std::ios::binary) << core::map_to_json(step_map("Other"));
    step = w.step({.frame = 21, .shown = MapViewMode::Table});
    EXPECT_FALSE(step.redraw);
    EXPECT_FALSE(w.store.map_files.contains(other));
    w.write_file(step_map("Later"));
    step = w.step({.frame = 22, .shown = MapViewMode::Table});
    EXPECT_TRUE(step.redraw);
    EXPECT_FALSE(w.store.map_files.contains(other));
    w.frame();
    EXPECT_EQ(w.s.draft->title, "Later");
    // The title is put back to the earlier one so that writing Later below is a real change for
    // the tab to find when it returns.
    w.write_file(step_map("On disk"));
    w.step({.frame = 23, .shown = MapViewMode::Table});
    w.frame();

    // Away for a frame and back: read again. The same content read again redraws nothing.
    w.write_file(step_map("Later"));
    std::filesystem::remove(w.dir / other);
    // Frame 24 was skipped, so the folder is due again. The step at 30 comes after a gap as well,
    // but reads the same content and has nothing new to draw.
    step = w.step({.frame = 25, .shown = MapViewMode::Table});
    EXPECT_TRUE(step.redraw);
    EXPECT_EQ(w.s.draft->title, "Later");
    step = w.step({.frame = 30, .shown = MapViewMode::Table});
    EXPECT_FALSE(step.redraw);

    // Unsaved edits survive the read.
    w.s.draft->title = "Edited";
    w.s.dirty = true;
    // The disk now differs from the draft and the gap before frame 40 makes a read due, but the
    // draft is dirty, so the read must leave it alone.
    w.write_file(step_map("Other"));
    w.step({.frame = 40, .shown = MapViewMode::Table});
    EXPECT_EQ(w.s.draft->title, "Edited");
}

TEST(MapEditorStep, AnImportedCsvReplacesTheRegisters) {
    StepWorld w;
    w.frame();
    const std::filesystem::path csv = w.dir / "in.csv";
    core::Register flow;
    flow.address = 7;
    flow.name = "flow";
    // The CSV is written by map_csv_text, the text the export side produces, so the test does not
    // spell out the columns the reader expects.
    std::ofstream(csv, std::ios::binary) << map_csv_text({flow});
    w.s.pending_dialog = PendingCsvDialog{CsvDialogKind::Import, DialogHandle::ready(DialogResult::chosen(csv))};
    // One step does it all here: the dialog is already answered, the starter reads the file at
    // once and the report is waiting when the step looks for it. The two registers of the plant
    // map give way to the single one in the file, in the draft and not on disk.
    const MapEditorStep step = w.step({.shown = MapViewMode::Table});
    EXPECT_FALSE(w.s.pending_dialog);
    ASSERT_EQ(w.s.draft->registers.size(), 1u);
    EXPECT_EQ(w.s.draft->registers[0].name, "flow");
    EXPECT_TRUE(w.s.dirty);
    ASSERT_TRUE(step.outcome.toast);
    EXPECT_TRUE(step.redraw);

    // A cancelled dialog ends quietly.
    w.s.pending_dialog = PendingCsvDialog{CsvDialogKind::Export, DialogHandle::ready(DialogResult::cancelled())};
    const MapEditorStep cancelled = w.step({.shown = MapViewMode::Table});
    EXPECT_FALSE(w.s.pending_dialog);
    EXPECT_FALSE(cancelled.outcome.toast);
}

TEST(MapEditorStep, TheDiffModeAsksGitOnceAndShowsTheLinesWhenItAnswers) {
    StepWorld w;
    w.s.mode = MapViewMode::Diff;
    int starts = 0;
    std::optional<ReportSender<CommittedTextReport>> sender;
    const CommittedTextStarter start = [&]() -> std::optional<CommittedTextReceiver> {
        ++starts;
        auto [s, r] = make_report_channel<CommittedTextReport>();
        sender.emplace(std::move(s));
        return std::move(r);
    };
    // The input has no frame number and step() takes it by value, so the same object can be passed
    // again and each use counts as the next frame.
    const MapEditorInput diff{.shown = MapViewMode::Diff};
    EXPECT_TRUE(w.frame().diff_waiting);
    // The worker is started by the step and not by the frame. No redraw is asked for, since the
    // frame already showed that an answer is awaited and nothing has come in.
    EXPECT_FALSE(w.step(diff, start).redraw);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(w.frame().diff_waiting);
    EXPECT_FALSE(w.step(diff, start).redraw);
    EXPECT_EQ(starts, 1);

    core::Map committed = step_map();
    // The draft has degC and the committed map K, so the cache checked below holds one removed and
    // one added line. Its source is Head although the tab has no edits.
    committed.registers[0].unit = "K";
    ASSERT_TRUE(sender->send(CommittedTextReport{core::map_to_json(committed)}));
    EXPECT_TRUE(w.step(diff, start).redraw) << "the frame drew nothing in the lines' place";
    EXPECT_FALSE(w.frame().diff_waiting);
    ASSERT_TRUE(w.s.diff.cache);
    EXPECT_EQ(w.s.diff.cache->source, DiffSource::Head);
    EXPECT_EQ(w.s.diff.cache->added, 1u);
    EXPECT_EQ(w.s.diff.cache->removed, 1u);

    // Other modes leave git alone; a save asks it again the next time the Diff mode shows.
    w.s.dirty = true;
    // The save drops the committed text, but the Table mode does not ask git, so the count of
    // starts stays at 1 until the Diff mode is stepped again.
    w.step({.shown = MapViewMode::Table, .save_clicked = true}, start);
    EXPECT_TRUE(std::holds_alternative<committed_text::NotFetched>(w.s.diff.committed));
    EXPECT_EQ(starts, 1);
    w.step(diff, start);
    EXPECT_EQ(starts, 2);

    // No git worker: nothing committed to compare with, shown at once.
    StepWorld none;
    none.s.mode = MapViewMode::Diff;
    none.frame();
    // The answer is settled within the step, after its frame had shown the waiting state, and that
    // is why a redraw is needed.
    EXPECT_TRUE(none.step(diff, [] { return std::optional<CommittedTextReceiver>(); }).redraw);
    EXPECT_TRUE(std::holds_alternative<committed_text::Missing>(none.s.diff.committed));
    EXPECT_FALSE(none.frame().diff_waiting);
}


// The file on disk as the cache holds it, read back.
core::Map step_disk_map(const StepWorld& w) {
    std::ifstream in(w.dir / kStepFile, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto map = core::map_from_json(text);
    EXPECT_TRUE(map.ok()) << text;
    // A file that does not load has already failed the test above, and an empty map is returned so
    // that the caller gets a value to go on with.
    return map.ok() ? std::move(map).value() : core::Map{};
}

// A tab on a file that is on disk, drawn once, with a label edited and not saved.
void step_edit_on_disk(StepWorld& w) {
    // The order matters: the file is written, drawn and seen by one step before the edit, so what
    // the tab knows of the disk is the plain plant map and a difference found later comes from
    // another writer.
    w.write_file(step_map());
    w.frame();
    w.step({.shown = MapViewMode::Table});
    w.s.draft->registers[0].label = "Room";
    w.s.dirty = true;
    // The draft is changed behind the editor's back, so the generation is raised by hand; the Diff
    // mode's cache goes by it to see that its lines are out of date.
    ++w.s.generation;
}

// "Add to map" of a Scan tab saves 20 coils into the file of a tab that holds unsaved edits.
TEST(MapEditorStep, CoilsAddedFromAScanAreNeverSavedOver) {
    const auto table = std::optional<MapViewMode>(MapViewMode::Table);
    struct Case {
        const char* name;
        MapEditorInput choice;
        // Adding the 20 coils to the 2 registers of the plant map makes 22. Reloading keeps those
        // and loses the label, while saving over them leaves 2 with the label Room.
        std::size_t registers_on_disk;
        const char* label_on_disk;
    };
    const Case cases[] = {
        {"reload: the coils, without the edit", {.shown = table, .reload_clicked = true}, 22, "Room temperature"},
        {"save my version: the edit, without the coils", {.shown = table, .overwrite_clicked = true}, 2, "Room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepWorld w;
        step_edit_on_disk(w);
        engine::UnitStatus device;
        device.map_file = kStepFile;
        // This row covers addresses 0 to 19, which are the 20 coils. They are saved under the file
        // of the device, and that has to be the file of the tab for the two to collide.
        const ViewOutcome added = probe_add_to_map(
            w.store, device, ProbeTableRow{true, 0, 19, false, 0, core::RegisterKind::Coil, 20},
            core::AddressNotation::Protocol);
        ASSERT_TRUE(added.toast);
        ASSERT_EQ(added.toast->title, "Added 20 registers to the map");

        // The notice appears in the next frame, with no step between the scan's save and it.
        MapEditorFrame f = w.frame();
        EXPECT_EQ(f.changed_title, "plant.korvelmap.json changed on disk.");
        EXPECT_EQ(f.changed_detail, "Reload it and lose your edits, or save your version over it.");
        EXPECT_TRUE(f.unsaved);

        // Ctrl+S writes nothing and says why.
        MapEditorStep step = w.step({.keys = {true, false}, .shown = table});
        EXPECT_TRUE(step.taken.save);
        ASSERT_TRUE(step.outcome.toast);
        EXPECT_EQ(step.outcome.toast->title, "Not saved");
        EXPECT_EQ(step.outcome.toast->body, "The file changed on disk. Reload it, or save your version over it.");
        EXPECT_TRUE(step.outcome.commands.empty());
        // The disk still has all 22 registers and the draft its edit, so the refused save has lost
        // nothing on either side and the user can still choose.
        EXPECT_EQ(step_disk_map(w).registers.size(), 22u);
        EXPECT_TRUE(w.s.dirty);
        EXPECT_EQ(w.s.draft->registers[0].label, "Room");

        step = w.step(c.choice);
        EXPECT_TRUE(step.redraw);
        f = w.frame();
        EXPECT_TRUE(f.changed_title.empty());
        EXPECT_FALSE(w.s.dirty);
        const core::Map disk = step_disk_map(w);
        EXPECT_EQ(disk.registers.size(), c.registers_on_disk);
        // The register is looked up by name so that the check does not depend on where the coils
        // were put among the registers.
        const auto room = std::find_if(disk.registers.begin(), disk.registers.end(),
                                       [](const core::Register& r) { return r.name == "temp_room"; });
        ASSERT_NE(room, disk.registers.end());
        EXPECT_EQ(room->label, c.label_on_disk);
        // Whichever side was chosen, the draft and the file must end up equal; otherwise the tab
        // would show itself as saved while holding something else.
        EXPECT_EQ(*w.s.draft, disk);
        EXPECT_EQ(w.s.draft->registers.size(), c.registers_on_disk);
    }
}

// The file written by another program while the tab is in view, frame after frame.
TEST(MapEditorStep, AFileChangedOnDiskIsNoticedByItsContent) {
    using Change = void (*)(StepWorld&);
    using Check = void (*)(StepWorld&, const MapEditorStep&);
    struct Case {
        const char* name;
        // False makes the loop undo the edit of step_edit_on_disk, so that the same change is met
        // by a tab with nothing to lose.
        bool edited;
        Change change;
        Check check;
    };
    const auto table = std::optional<MapViewMode>(MapViewMode::Table);
    const Case cases[] = {
        {"without edits the tab reloads by itself", false, [](StepWorld& w) { w.write_file(step_map("Theirs")); },
         [](StepWorld& w, const MapEditorStep& step) {
             EXPECT_TRUE(step.redraw);
             EXPECT_EQ(w.s.draft->title, "Theirs");
             EXPECT_TRUE(w.frame().changed_title.empty());
         }},
        {"a new time alone is no change", true,
         [](StepWorld& w) {
             // An hour ahead is far more than the resolution of a file clock, so the stamp is
             // certain to differ while the content stays the same.
             std::filesystem::last_write_time(w.dir / kStepFile, std::filesystem::file_time_type::clock::now() +
                                                                      std::chrono::hours(1));
         },
         [](StepWorld& w, const MapEditorStep& step) {
             EXPECT_FALSE(step.redraw);
             EXPECT_TRUE(w.frame().changed_title.empty());
             EXPECT_EQ(w.s.draft->registers[0].label, "Room");
         }},
        {"under unsaved edits the notice shows and the edits stay", true,
         [](StepWorld& w) { w.write_file(step_map("Theirs")); },
         [](StepWorld& w, const MapEditorStep& step) {
             EXPECT_TRUE(step.redraw);
             EXPECT_EQ(w.frame().changed_title, "plant.korvelmap.json changed on disk.");
             EXPECT_EQ(w.s.draft->title, "Plant");
             EXPECT_EQ(w.s.draft->registers[0].label, "Room");
             EXPECT_TRUE(w.s.dirty);
         }},
        {"a change the stamp misses is found when saving", true,
         [](StepWorld& w) {
             w.write_file(step_map("Theirs"));
             // The tab is made to believe it has already seen this write, so the check on each
             // frame finds nothing. The save must therefore compare the content itself before it
             // writes.
             w.s.disk_stamp = file_stamp(w.dir / kStepFile);
         },
         [](StepWorld& w, const MapEditorStep& step) {
             EXPECT_FALSE(step.redraw);
             EXPECT_TRUE(w.frame().changed_title.empty());
             const MapEditorStep save = w.step({.keys = {true, false}, .shown = MapViewMode::Table});
             ASSERT_TRUE(save.outcome.toast);
             EXPECT_EQ(save.outcome.toast->title, "Not saved");
             EXPECT_EQ(step_disk_map(w).title, "Theirs");
             // The refused save also brings up the notice that the step before had no reason to
             // show, which gives the user the choice to reload or overwrite.
             EXPECT_EQ(w.frame().changed_title, "plant.korvelmap.json changed on disk.");
         }},
        {"a file that no longer loads", true,
         [](StepWorld& w) { std::ofstream(w.dir / kStepFile, std::ios::binary) << "{ half"; },
         [](StepWorld& w, const MapEditorStep&) {
             // The notice has a wording of its own when the new content cannot be read. Reloading
             // is still possible: it gives up the edited draft and shows the parse error in its
             // place.
             EXPECT_EQ(w.frame().changed_title, "plant.korvelmap.json changed on disk and does not load.");
             w.step({.shown = MapViewMode::Table, .reload_clicked = true});
             EXPECT_EQ(w.frame().look.view, MapFileView::ParseError);
             EXPECT_EQ(std::ifstream(w.dir / kStepFile).get(), '{');
         }},
        {"a file removed is written again: nothing is lost", true,
         [](StepWorld& w) { std::filesystem::remove(w.dir / kStepFile); },
         [](StepWorld& w, const MapEditorStep&) {
             const MapEditorStep save = w.step({.keys = {true, false}, .shown = MapViewMode::Table});
             ASSERT_TRUE(save.outcome.toast);
             // With no file left there is no other version to overwrite, so a plain save goes
             // through instead of being refused.
             EXPECT_EQ(save.outcome.toast->title, "Map saved");
             EXPECT_EQ(step_disk_map(w).registers[0].label, "Room");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepWorld w;
        step_edit_on_disk(w);
        if (!c.edited) {
            w.s.draft = step_map();
            w.s.dirty = false;
        }
        c.change(w);
        // The step follows the last one directly, so the change is found by watching the tab's own
        // file and not by reading the whole folder again.
        const MapEditorStep step = w.step({.shown = table});
        c.check(w, step);
    }
}

TEST(MapEditorStep, ACsvImportIntoAChangedFileDoesNotSaveOverIt) {
    StepWorld w;
    step_edit_on_disk(w);
    ASSERT_TRUE(save_map_file(w.store, kStepFile, step_map("Theirs")).ok());  // another writer
    const std::filesystem::path csv = w.dir / "in.csv";
    // The CSV holds the unedited registers, so the label going from Room back to Room temperature
    // shows that the import replaced the draft.
    std::ofstream(csv, std::ios::binary) << map_csv_text(step_map().registers);
    w.s.pending_dialog = PendingCsvDialog{CsvDialogKind::Import, DialogHandle::ready(DialogResult::chosen(csv))};
    w.frame();
    MapEditorStep step = w.step({.shown = MapViewMode::Table});
    ASSERT_TRUE(step.outcome.toast);
    EXPECT_EQ(step.outcome.toast->title, "CSV imported");
    EXPECT_EQ(w.s.draft->registers[0].label, "Room temperature");
    // Importing puts new registers into the draft but does not settle the conflict with the file:
    // the notice stays, and the save after it is refused until the user chooses.
    EXPECT_EQ(w.frame().changed_title, "plant.korvelmap.json changed on disk.");
    step = w.step({.keys = {true, false}, .shown = MapViewMode::Table});
    ASSERT_TRUE(step.outcome.toast);
    EXPECT_EQ(step.outcome.toast->title, "Not saved");
    EXPECT_EQ(step_disk_map(w).title, "Theirs");
}

// The import reads the file off the window's thread: the tab says so and offers no other CSV action
// until the outcome is in, and a worker that ends without one still ends in a toast.
TEST(MapEditorStep, AnImportRunsBesideTheFrames) {
    StepWorld w;
    w.frame();
    std::optional<ReportSender<CsvImportReport>> worker;
    std::optional<CsvImportRequest> asked;
    // This starter keeps the request and the sender and reads nothing, so the import stays under
    // way for as long as the test likes and big.csv need not exist.
    w.start_import = [&](CsvImportRequest request) -> std::optional<CsvImportReceiver> {
        asked = std::move(request);
        auto [s, r] = make_report_channel<CsvImportReport>();
        worker.emplace(std::move(s));
        return std::move(r);
    };
    w.s.pending_dialog = PendingCsvDialog{CsvDialogKind::Import,
                                          DialogHandle::ready(DialogResult::chosen(w.dir / "big.csv"))};
    MapEditorStep step = w.step({.shown = MapViewMode::Table});
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->path, w.dir / "big.csv");
    EXPECT_FALSE(step.outcome.toast);
    MapEditorFrame f = w.frame();
    EXPECT_EQ(f.importing, "Importing big.csv\u2026");
    EXPECT_FALSE(f.csv_enabled);
    // The click comes while the import is running and must open no dialog; the frame had already
    // shown the CSV actions as disabled.
    step = w.step({.shown = MapViewMode::Table, .import_clicked = true});
    EXPECT_FALSE(w.s.pending_dialog) << "no second CSV action while one runs";

    core::Register flow;
    flow.address = 7;
    flow.name = "flow";
    ASSERT_TRUE(worker->send(CsvImportReport{"big.csv", MapCsvRows{{flow}, MapCsvColumns(0b11)}, std::nullopt}));
    step = w.step({.shown = MapViewMode::Table});
    ASSERT_TRUE(step.outcome.toast);
    // Two registers were in the draft and neither is in the report, hence the 2 removed beside the
    // 1 that came in.
    EXPECT_EQ(step.outcome.toast->body, "1 registers from big.csv (unsaved) \u00B7 2 removed (not in the file)");
    EXPECT_TRUE(step.redraw);
    f = w.frame();
    EXPECT_TRUE(f.importing.empty());
    EXPECT_TRUE(f.csv_enabled);
    EXPECT_EQ(w.s.draft->registers.size(), 1u);

    w.s.pending_dialog = PendingCsvDialog{CsvDialogKind::Import,
                                          DialogHandle::ready(DialogResult::chosen(w.dir / "big.csv"))};
    w.step({.shown = MapViewMode::Table});
    // Destroying the sender closes the channel. The next step has to take that as the end of the
    // import, or the tab would go on saying that it is importing and keep CSV disabled.
    worker.reset();  // the worker ends without a report
    step = w.step({.shown = MapViewMode::Table});
    ASSERT_TRUE(step.outcome.toast);
    EXPECT_EQ(step.outcome.toast->title, "Could not import the CSV");
    EXPECT_EQ(step.outcome.toast->body, "the import stopped without a result");
    EXPECT_FALSE(w.s.importing);

    // No worker at all: said at once.
    w.start_import = [](CsvImportRequest) { return std::optional<CsvImportReceiver>(); };
    w.s.pending_dialog = PendingCsvDialog{CsvDialogKind::Import,
                                          DialogHandle::ready(DialogResult::chosen(w.dir / "big.csv"))};
    // The dialog's answer, the failed start and the toast all fall into this one step, since there
    // is no channel to wait on.
    step = w.step({.shown = MapViewMode::Table});
    ASSERT_TRUE(step.outcome.toast);
    EXPECT_EQ(step.outcome.toast->body, "the import could not be started");
}

// Entering the Diff mode asks git again, keeping the lines it gave until it answers.
TEST(MapEditorStep, EnteringTheDiffModeAsksGitAgain) {
    StepWorld w;
    int starts = 0;
    std::optional<ReportSender<CommittedTextReport>> sender;
    const CommittedTextStarter start = [&]() -> std::optional<CommittedTextReceiver> {
        ++starts;
        auto [s, r] = make_report_channel<CommittedTextReport>();
        sender.emplace(std::move(s));
        return std::move(r);
    };
    w.s.mode = MapViewMode::Diff;
    w.frame();
    w.step({.shown = MapViewMode::Diff}, start);
    core::Map committed = step_map();
    committed.registers[0].unit = "K";
    ASSERT_TRUE(sender->send(CommittedTextReport{core::map_to_json(committed), {}}));
    w.step({.shown = MapViewMode::Diff}, start);
    w.frame();
    EXPECT_EQ(w.s.diff.cache->added, 1u);

    // The mode is left by a pick made in a frame that still showed Diff, and entered again the
    // same way below, so both changes pass through the step as a user's clicks would.
    w.step({.shown = MapViewMode::Diff, .mode_picked = MapViewMode::Table}, start);
    w.frame();
    w.step({.shown = MapViewMode::Table, .mode_picked = MapViewMode::Diff}, start);
    // Asking again must not empty the view: the old text stays in use until the new one arrives,
    // unlike after a save, which goes back to NotFetched.
    EXPECT_FALSE(w.frame().diff_waiting) << "the lines git gave last stay meanwhile";
    w.step({.shown = MapViewMode::Diff}, start);
    EXPECT_EQ(starts, 2);
    // Committed in a terminal since: the same map.
    ASSERT_TRUE(sender->send(CommittedTextReport{core::map_to_json(step_map()), {}}));
    // The new text equals the draft, so the lines shown so far are out of date and a redraw is
    // due. The rebuilt cache then counts nothing added and nothing removed.
    EXPECT_TRUE(w.step({.shown = MapViewMode::Diff}, start).redraw);
    w.frame();
    EXPECT_EQ(w.s.diff.cache->added, 0u);
    EXPECT_EQ(w.s.diff.cache->removed, 0u);
}

}  // namespace
}  // namespace korvel::app
