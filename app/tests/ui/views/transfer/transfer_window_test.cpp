// The transfer window drawn by the modal host: its export choices, the candidate list of a file read
// for import with conflicts, and the lines of the last import.
#include "ui/views/transfer/transfer_window.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "model/views/transfer/export_file.hpp"
#include "support/temp_dir.hpp"
#include "support/transfer_profiles.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/modal_scene.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// Puts the transfer window into a modal scene with fake file dialogs: a test clicks a button,
// answers through `held` when it wants to, and reads the result from the shared `state`.
struct TransferScene {
    KitHarness h;
    testing::ModalScene s;
    std::shared_ptr<app::TransferState> state;
    std::vector<app::DialogResult> answers;
    int opened = 0;
    // The sending end of the dialog opened last. While it is kept unanswered, the window stays
    // busy.
    std::optional<app::DialogSender> held;

    TransferScene() {
        state = std::make_shared<app::TransferState>(app::open_transfer_state(app::TransferMode::ImportAndExport));
        app::TransferDesktop d;
        // Both dialogs use this function and so share one counter. It captures this, so the scene
        // must not be moved after construction.
        auto next = [this] {
            ++opened;
            auto [handle, sender] = app::make_dialog_channel();
            held.emplace(std::move(sender));  // stays open until the test answers
            // A structured binding is not moved implicitly on return, hence the explicit move.
            return std::move(handle);
        };
        d.save_dialog = next;
        d.open_dialog = next;
        d.start_folder = [] { return std::filesystem::path("/nonexistent"); };
        state->desktop = d;
        // The request shares the state pointer, so what the window changes is visible to the test
        // and the other way round.
        app::modal::Transfer request{app::TransferMode::ImportAndExport, state};
        s.modal = app::ModalRequest{request};
        h.scene([this](Ui& ui) { s.draw(ui); });
    }
    bool enabled(std::string_view label) { return h.require(label).enabled; }
};

// Candidates of the demo connections: one saved already, one needing a map, one unreadable.
app::ImportCandidates sample_candidates(const app::Store& store) {
    std::vector<engine::ConnectionProfile> file = app::testing::transfer_profiles();
    file.resize(3);
    // Built as an export document and parsed again, so the entries take the same path as those of
    // a real file.
    auto list = app::parse_export_document(*app::build_export_document(file, nullptr));
    app::ImportCandidates c;
    c.path = "/tmp/connections.json";
    c.entries = app::collect_import_entries(*list);
    // A text in place of a profile marks an unreadable entry; it becomes the fourth row, index 3.
    c.entries.push_back(std::string("Entry 4 is not a connection"));
    // Conflicts are worked out against the store as it is now, so saved profiles and maps must be
    // filled in before this call.
    std::tie(c.rows, c.selection) = app::build_import_rows(c.entries, store.profiles, store.map_files);
    return c;
}

TEST(TransferWindowView, ExportChoicesAndBusyDialog) {
    TransferScene t;
    t.h.frames(2);
    EXPECT_EQ(t.h.texts("Import and export connections").size(), 1u);
    EXPECT_TRUE(t.h.texts("The file will contain plaintext credentials - store it somewhere safe.").empty());
    t.h.click("Include passwords (plaintext) in the exported file");
    EXPECT_TRUE(t.state->include_passwords);
    t.h.frame();
    EXPECT_EQ(t.h.texts("The file will contain plaintext credentials - store it somewhere safe.").size(), 1u);
    EXPECT_TRUE(t.h.item("Import 0 connections") == nullptr);  // no candidates: no import button

    t.h.click("Export to file\xE2\x80\xA6");
    t.h.frame();
    EXPECT_EQ(t.opened, 1);
    EXPECT_TRUE(app::transfer_busy(*t.state));
    EXPECT_FALSE(t.enabled("Export to file\xE2\x80\xA6"));
    EXPECT_FALSE(t.enabled("Choose file\xE2\x80\xA6"));
    EXPECT_FALSE(t.enabled("Include passwords (plaintext) in the exported file"));
    // A click on the disabled button must not open a second dialog, so the counter stays at 1.
    t.h.click("Export to file\xE2\x80\xA6");
    EXPECT_EQ(t.opened, 1);

    // The answer arrives; the work after the frame writes the export.
    app::testing::TempDir dir;
    t.held->send(app::DialogResult::chosen(dir.path() / "out.json"));
    // The window takes up the dialog's answer while it draws; only then is there work for the call
    // below.
    t.h.frame();
    app::testing::FlakySecretStore secrets;
    // The application makes this call after drawing a frame. The scene has no application around
    // it, so the test makes it.
    ASSERT_TRUE(app::run_transfer_work(*t.state, t.s.store, secrets).has_value());
    t.h.frames(2);
    EXPECT_EQ(t.h.texts("Exported 0 connections.").size(), 1u);
    EXPECT_TRUE(t.enabled("Export to file\xE2\x80\xA6"));
}

TEST(TransferWindowView, CandidatesWithConflictsAndSelection) {
    TransferScene t;
    t.s.store.profiles = {app::testing::transfer_profiles()[1]};  // "Irrigation PLC" saved already
    // With this entry only the plc map is reported missing below, although the value is a text and
    // not a parsed map.
    t.s.store.map_files["meter.korvelmap.json"] = std::string("unread");
    t.state->candidates = sample_candidates(t.s.store);
    t.h.frames(2);
    EXPECT_EQ(t.h.texts("Choose another file\xE2\x80\xA6").size(), 1u);
    // Of the four rows, the saved one starts unselected and the unreadable one cannot be selected,
    // which leaves indexes 0 and 2.
    EXPECT_EQ(t.h.texts("2 of 4 selected").size(), 1u);
    EXPECT_EQ(t.h.texts("already saved").size(), 1u);
    EXPECT_EQ(t.h.texts("can't import").size(), 1u);
    EXPECT_EQ(t.h.texts("needs attention").size(), 1u);  // plc's map is missing; saved or not
    EXPECT_EQ(t.h.texts("(unnamed)").size(), 1u);
    EXPECT_EQ(t.h.texts("Can't import: Entry 4 is not a connection").size(), 1u);
    EXPECT_EQ(t.h.texts("Map plc.korvelmap.json is not in the maps folder").size(), 1u);
    EXPECT_TRUE(t.enabled("Import 2 connections"));
    // The list box is framed in the separator colour, the same line as under its "Select all" row.
    const Color32 separator = band_rule_color(current_theme(), BandRule::Separator);
    std::size_t framed = 0;
    // The corner radius tells the list box apart from other strokes in the same colour.
    for (const PaintOp& op : t.h.ops_of(PaintKind::Stroke))
        if (op.color == separator && op.radius == 6) ++framed;
    EXPECT_EQ(framed, 1u);

    t.h.click("Irrigation PLC");  // the saved one can be chosen anyway
    EXPECT_EQ(t.state->candidates->selection, (std::set<std::size_t>{0, 1, 2}));
    t.h.frame();
    EXPECT_EQ(t.h.texts("3 of 4 selected").size(), 1u);
    t.h.click("Select all");  // every selectable row was chosen: the selection empties
    EXPECT_TRUE(t.state->candidates->selection.empty());
    t.h.frame();
    // With candidates present the button stays and is disabled; without any it is not drawn at
    // all.
    EXPECT_FALSE(t.enabled("Import 0 connections"));
    t.h.click("Select all");
    // Three and not four: selecting all leaves out the unreadable row.
    EXPECT_EQ(t.state->candidates->selection.size(), 3u);
    t.h.frame();
    t.h.click("Import 3 connections");
    // The click only records the wish; the import itself is not run here.
    EXPECT_TRUE(t.state->import_asked);
}

TEST(TransferWindowView, LastImportLinesAndStatus) {
    TransferScene t;
    // The last two numbers are the imported and skipped counts. The skipped count is shown as
    // given: 3, although only one entry is listed.
    t.state->last_import = app::ImportOutcome{{"Pump: Map a.korvelmap.json is not in the maps folder"},
                                              {"Entry 3 is not a connection"}, 0, 3};
    t.state->status = "No file dialog on this desktop: put connections.json in /home/ops and choose again";
    t.h.frames(2);
    EXPECT_EQ(t.h.texts("Imported 0 connections. 3 skipped.").size(), 1u);
    EXPECT_EQ(t.h.texts("Pump: Map a.korvelmap.json is not in the maps folder").size(), 1u);
    EXPECT_EQ(t.h.texts("Entry 3 is not a connection").size(), 1u);
    bool status = false;
    for (const PaintOp& op : t.h.ops_of(PaintKind::Text))
        status = status || op.text.rfind("No file dialog on this desktop", 0) == 0;
    EXPECT_TRUE(status);
}

}  // namespace
}  // namespace korvel::ui
