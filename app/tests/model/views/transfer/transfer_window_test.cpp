/*
 * Drives the transfer window frame by frame, with queued answers in place of real file dialogs and
 * a temporary folder for its files. In each frame transfer_step applies the input and collects a
 * dialog's answer, then run_transfer_work does the file, store and secret work that follows from
 * it. An answer is handled in a frame after the one that opened the dialog, so a test usually runs
 * one frame with the press and an empty one for the result. An import needs no dialog and finishes
 * in its own frame. The tests share one capturing logger, which each new TransferRig empties.
 */
#include "model/views/transfer/transfer_window.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <string_view>

#include "capturing_logger.hpp"
#include "model/views/transfer/export_file.hpp"
#include "support/temp_dir.hpp"
#include "support/transfer_profiles.hpp"
#include "support/transfer_round_trip.hpp"

namespace korvel::app {
namespace {

using core::testing::Captured;
using testing::FlakySecretStore;
using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::transfer_profiles;

// The static pointer installs the logger on the first call and hands the same one to every later
// caller.
core::testing::CapturingLogger* transfer_logger() {
    static core::testing::CapturingLogger* l = core::testing::install_capturing_logger();
    return l;
}

// Masks off the file type bits so the result compares directly with values such as 0600. A failed
// stat is reported as a test failure and does not stop the caller.
unsigned file_mode(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// A window whose dialogs answer with what the test queues, counting how often each was opened.
struct TransferRig {
    TempDir dir;
    Store store;
    FlakySecretStore secrets;
    TransferState state;
    std::vector<DialogResult> answers;  // given to the dialogs in order; none left: a dialog that stays open
    int opened = 0;
    // Sending end of the dialog that was left open, kept so that a test can answer it later.
    std::optional<DialogSender> held;

    // Starts with an empty log and two folders: "config" is where the store keeps
    // connections.json, and "docs" is the start folder, which is also where an export or import
    // goes when no dialog is available.
    explicit TransferRig(TransferMode start = TransferMode::ImportAndExport) {
        transfer_logger()->take();
        store.folders.config = dir.path() / "config";
        std::filesystem::create_directories(store.folders.config);
        std::filesystem::create_directories(dir.path() / "docs");
        state = open_transfer_state(start);
        TransferDesktop d;
        // Export and import share this function, so they draw from one queue and one counter. It
        // captures the rig's address, and the state keeps it through the desktop, so a rig must
        // stay where it was built.
        auto next = [this] {
            ++opened;
            if (answers.empty()) {
                auto [handle, sender] = make_dialog_channel();
                held.emplace(std::move(sender));
                // A structured binding is not moved implicitly on return, so the handle is moved
                // by hand.
                return std::move(handle);
            }
            DialogResult r = answers.front();
            answers.erase(answers.begin());
            // The answer is ready at once, but the state still picks it up in a later step, as it
            // would with a real dialog.
            return DialogHandle::ready(std::move(r));
        };
        d.save_dialog = next;
        d.open_dialog = next;
        d.start_folder = [this] { return dir.path() / "docs"; };
        state.desktop = d;
    }

    // One frame: the step of its input, then the work after the frame.
    std::optional<TransferRun> frame(const TransferInput& input = {}) {
        open = transfer_step(state, input).stays_open;
        return run_transfer_work(state, store, secrets);
    }
    // Result of the latest step; true until a frame says otherwise.
    bool open = true;
};

TEST(TransferWindow, StartRequestOpensItsDialogOnce) {
    TransferRig rig(TransferMode::Export);
    // No button is pressed: the Export start mode alone opens the dialog. With no answer queued it
    // stays open, which keeps the state busy for the next frame.
    rig.frame();
    EXPECT_EQ(rig.opened, 1);
    EXPECT_TRUE(transfer_busy(rig.state));
    EXPECT_EQ(rig.state.pending_kind, TransferDialogKind::Export);
    // Presses meet the open dialog: ignored.
    rig.frame(TransferInput{.export_file = true, .choose_file = true});
    EXPECT_EQ(rig.opened, 1);

    TransferRig bar;  // from the activity bar nothing starts
    bar.frame();
    EXPECT_EQ(bar.opened, 0);
    EXPECT_FALSE(transfer_busy(bar.state));
}

TEST(TransferWindow, ExportAndChooseInOneFrameStartOnlyTheSave) {
    TransferRig rig;
    // One dialog can be pending at a time, so the second press is dropped, not kept for later: the
    // counter stays at 1 and the pending kind is the export.
    rig.frame(TransferInput{.export_file = true, .choose_file = true});
    EXPECT_EQ(rig.opened, 1);
    EXPECT_EQ(rig.state.pending_kind, TransferDialogKind::Export);
}

TEST(TransferWindow, ClosingGestures) {
    // The footer button, the header button and a dismissal are separate inputs with one result:
    // the step reports that the window does not stay open.
    for (TransferInput p : {TransferInput{.close_footer = true}, TransferInput{.close_header = true},
                            TransferInput{.dismissed = true}}) {
        TransferRig rig;
        rig.frame(p);
        EXPECT_FALSE(rig.open);
    }
}

// Three rows: two that can be imported (the first chosen) and one that cannot.
ImportCandidates three_candidates() {
    // Fills only the rows and the selection, which is enough for choosing rows and for the texts;
    // entries and path stay empty.
    ImportCandidates c;
    c.rows = {ImportRow{.label = "Line A"}, ImportRow{.label = "Line B"}, ImportRow{.error = "not a connection"}};
    c.selection = {0};
    return c;
}

TEST(TransferWindow, TheStepChoosesCandidatesAndTheOptionWhileNoDialogIsOpen) {
    struct Case {
        const char* what;
        TransferInput input;
        bool dialog_open;
        std::set<std::size_t> selection;
        bool include_passwords;
        bool redraw;
    };
    // The redraw flag follows an accepted press, not a changed selection: row 2 has an error, so
    // clicking it leaves {0} as it was but still asks for a redraw. While a dialog is open the
    // press is ignored and no redraw is asked for.
    const Case cases[] = {
        {"nothing", {}, false, {0}, false, false},
        {"a row joins", {.row_clicked = 1}, false, {0, 1}, false, true},
        {"a row leaves", {.row_clicked = 0}, false, {}, false, true},
        {"a row that cannot be imported", {.row_clicked = 2}, false, {0}, false, true},
        {"select all", {.select_all_clicked = true}, false, {0, 1}, false, true},
        {"the option", {.include_passwords_clicked = true}, false, {0}, true, true},
        {"a row while a dialog is open", {.row_clicked = 1}, true, {0}, false, false},
        {"the option while a dialog is open", {.include_passwords_clicked = true}, true, {0}, false, false},
    };
    for (const Case& c : cases) {
        TransferRig rig;
        rig.state.candidates = three_candidates();
        // The rig has no queued answer, so this dialog is still open when the case's own input
        // arrives.
        if (c.dialog_open) rig.frame(TransferInput{.choose_file = true});
        // Called directly instead of through frame(), which keeps only stays_open and would lose
        // the redraw flag.
        const TransferStep step = transfer_step(rig.state, c.input);
        EXPECT_EQ(rig.state.candidates->selection, c.selection) << c.what;
        EXPECT_EQ(rig.state.include_passwords, c.include_passwords) << c.what;
        EXPECT_EQ(step.redraw, c.redraw) << c.what;
        EXPECT_TRUE(step.stays_open) << c.what;
    }
    // Select all with every importable row chosen empties the selection.
    TransferRig rig;
    rig.state.candidates = three_candidates();
    // Rows 0 and 1 are all that can be chosen; row 2 with its error does not keep the selection
    // from counting as complete.
    rig.state.candidates->selection = {0, 1};
    transfer_step(rig.state, {.select_all_clicked = true});
    EXPECT_TRUE(rig.state.candidates->selection.empty());
}

TEST(TransferWindow, TheFrameTellsTheTextsAndWhetherTheButtonsWait) {
    TransferRig rig;
    TransferFrame f = transfer_frame(rig.state);
    EXPECT_FALSE(f.busy);
    // The three escaped bytes are the UTF-8 form of the ellipsis character.
    EXPECT_EQ(f.choose_label, "Choose file\xE2\x80\xA6");
    EXPECT_FALSE(f.exported || f.imported);
    // Without candidates the label counts zero connections instead of being empty.
    EXPECT_EQ(f.import_label, "Import 0 connections");

    rig.state.candidates = three_candidates();
    rig.state.last_export = ExportOutcome{2, "/tmp/c.json"};
    rig.state.last_import = ImportOutcome{{}, {}, 1, 2};
    f = transfer_frame(rig.state);
    EXPECT_EQ(f.choose_label, "Choose another file\xE2\x80\xA6");
    // The total counts the row with the error too, so one chosen row gives 1 of 3.
    EXPECT_EQ(f.selection_count, "1 of 3 selected");
    EXPECT_EQ(f.import_label, "Import 1 connection");
    EXPECT_EQ(f.select_all, (SelectAllState{true, false}));
    EXPECT_EQ(f.exported, "Exported 2 connections.");
    EXPECT_EQ(f.imported, "Imported 1 connection. 2 skipped.");

    // An open dialog holds the buttons, and so does its answer until the work after the frame took it.
    rig.frame(TransferInput{.export_file = true});
    EXPECT_TRUE(transfer_frame(rig.state).busy);
    rig.held->send(DialogResult::cancelled());
    // The step runs without the work here, to stop between the two: the dialog is gone, so
    // transfer_busy is false, but its answer still waits, so the frame stays busy. A call to
    // frame() would pass over this moment.
    transfer_step(rig.state, {});
    EXPECT_FALSE(transfer_busy(rig.state));
    EXPECT_TRUE(transfer_frame(rig.state).busy);
    run_transfer_work(rig.state, rig.store, rig.secrets);
    EXPECT_FALSE(transfer_frame(rig.state).busy);
}

TEST(TransferWindow, WorkerWithoutAnswerCountsAsCancelled) {
    TransferRig rig;
    // This particular text makes a failure count as a cancel: no status, no outcome and no file in
    // the start folder. A failure with another text leads to the fallback export instead, as
    // FallbackExportTakesTheNextFreeNumberAndToasts shows.
    rig.answers = {DialogResult::failed(std::string(kDialogFailedText))};
    rig.frame(TransferInput{.export_file = true});
    rig.frame();
    EXPECT_FALSE(transfer_busy(rig.state));
    EXPECT_EQ(rig.state.status, std::nullopt);
    EXPECT_EQ(rig.state.last_export, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(rig.dir.path() / "docs"));
}

TEST(TransferWindow, ChosenExportWritesAndLogs) {
    TransferRig rig;
    const auto path = rig.dir.path() / "out.json";
    rig.answers = {DialogResult::chosen(path)};
    rig.frame(TransferInput{.export_file = true});
    auto run = rig.frame();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(rig.state.last_export, (ExportOutcome{0, path}));
    // The store holds no profiles, so the file must equal the document built from an empty list.
    // The null secret store asks for a document without secrets.
    EXPECT_EQ(slurp(path), *build_export_document({}, nullptr));
    auto logs = transfer_logger()->take();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().message, "exported 0 connections; secrets included: no");
    EXPECT_EQ(logs.back().target, "store");
}

TEST(TransferWindow, FallbackExportTakesTheNextFreeNumberAndToasts) {
    TransferRig rig;
    rig.store.profiles = transfer_profiles();
    // Both the plain name and number 2 are taken, so the export must move on to connections-3.json
    // and leave these two texts untouched.
    spit(rig.dir.path() / "docs" / "connections.json", "keep");
    spit(rig.dir.path() / "docs" / "connections-2.json", "keep too");
    rig.answers = {DialogResult::failed("No file dialog is available on this desktop")};
    rig.frame(TransferInput{.export_file = true});
    auto run = rig.frame();
    const auto third = rig.dir.path() / "docs" / "connections-3.json";
    ASSERT_TRUE(run && run->toast);
    EXPECT_EQ(run->toast->title, "No file dialog on this desktop");
    EXPECT_EQ(run->toast->body, "Connections exported to " + third.string());
    EXPECT_EQ(slurp(rig.dir.path() / "docs" / "connections.json"), "keep");
    EXPECT_EQ(slurp(rig.dir.path() / "docs" / "connections-2.json"), "keep too");
    EXPECT_EQ(rig.state.last_export, (ExportOutcome{5, third}));
    auto logs = transfer_logger()->take();
    ASSERT_GE(logs.size(), 2u);
    // The dialog's own error text goes to the log, while the toast has its own wording and names
    // the file that was written.
    EXPECT_EQ(logs[0].message, "no file dialog for the export: No file dialog is available on this desktop");
    EXPECT_EQ(logs[0].target, "files");
}

TEST(TransferWindow, SecretFailureAndWriteFailureGoToTheStatus) {
    TransferRig rig;
    rig.store.profiles = transfer_profiles();
    rig.state.include_passwords = true;
    rig.secrets.failing_get = true;
    const auto path = rig.dir.path() / "out.json";
    // One answer for each of the two exports below: the first meets the locked keychain, the
    // second a folder that does not exist.
    rig.answers = {DialogResult::chosen(path), DialogResult::chosen(rig.dir.path() / "no" / "such" / "x.json")};
    rig.frame(TransferInput{.export_file = true});
    rig.frame();
    EXPECT_EQ(rig.state.status, "\"Irrigation PLC\": could not read its SSH secret: keychain is locked");
    // The secrets are read before the file is opened, so a failure there leaves no partial export
    // behind.
    EXPECT_FALSE(std::filesystem::exists(path));
    rig.secrets.failing_get = false;
    rig.frame(TransferInput{.export_file = true});
    rig.frame();
    ASSERT_TRUE(rig.state.status.has_value());
    // rfind with position 0 is a prefix test. What follows the path is the system's error text,
    // which is not pinned here.
    EXPECT_EQ(rig.state.status->rfind((rig.dir.path() / "no" / "such" / "x.json").string() + ": ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "no"));  // no folder is created
}

TEST(TransferWindow, FilesWithSecretsArePrivate) {
    TempDir dir;
    // The umask belongs to the whole process and clears bits from the mode of new files: with 022,
    // a file created as 0666 would end up as 0644. Zero lets the requested modes show, and the old
    // value is put back after the loop.
    const mode_t old = ::umask(0);
    struct Case {
        const char* name;
        bool existing;
        bool secrets;
        unsigned mode;
    };
    // Secrets decide the mode: with them the file ends as 0600 even if it existed as 0644. Without
    // them an existing file keeps its 0644 and a new one gets 0666 less the umask.
    for (const Case& c : {Case{"new with secrets", false, true, 0600}, Case{"existing with secrets", true, true, 0600},
                          Case{"new without", false, false, 0666}, Case{"existing without", true, false, 0644}}) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / (std::string(c.name) + ".json");
        if (c.existing) {
            // Longer than the new content, so any old bytes left after "{}" would fail the
            // comparison below.
            spit(path, std::string(100, 'x'));
            ::chmod(path.c_str(), 0644);
        }
        ASSERT_TRUE(write_export_file(path, "{}", c.secrets).ok());
        EXPECT_EQ(file_mode(path), c.mode);
        EXPECT_EQ(slurp(path), "{}");
        // This function picks a free name itself and returns the path it used, so the mode is
        // checked on the returned path.
        const auto fallback = write_new_export_file(dir.path() / (std::string(c.name) + "-new.json"), "{}", c.secrets);
        ASSERT_TRUE(fallback.ok());
        EXPECT_EQ(file_mode(*fallback), c.secrets ? 0600u : 0666u);
    }
    ::umask(old);
    // A FIFO is refused at once instead of holding the window.
    const auto fifo = dir.path() / "fifo.json";
    // Opening a FIFO for writing normally waits until something opens it for reading, and nothing
    // does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(write_export_file(fifo, "{}", true).ok());
}

TEST(TransferWindow, ImportFallbackReadsOrAsks) {
    TransferRig rig;
    rig.answers = {DialogResult::failed("no portal"), DialogResult::failed("no portal")};
    rig.frame(TransferInput{.choose_file = true});
    rig.frame();
    // The start folder has no connections.json yet, so the window tells the user where to put one.
    EXPECT_EQ(rig.state.status, "No file dialog on this desktop: put connections.json in " +
                                    (rig.dir.path() / "docs").string() + " and choose again");
    // The same failure now finds the file and reads it without asking; the success also clears the
    // earlier status.
    spit(rig.dir.path() / "docs" / "connections.json", *build_export_document(transfer_profiles(), nullptr));
    rig.frame(TransferInput{.choose_file = true});
    rig.frame();
    EXPECT_EQ(rig.state.status, std::nullopt);
    ASSERT_TRUE(rig.state.candidates.has_value());
    EXPECT_EQ(rig.state.candidates->path, rig.dir.path() / "docs" / "connections.json");
    EXPECT_EQ(rig.state.candidates->rows.size(), 5u);
}

TEST(TransferWindow, BadFilesKeepTheCandidates) {
    TransferRig rig;
    const auto good = rig.dir.path() / "good.json";
    spit(good, *build_export_document(transfer_profiles(), nullptr));
    const auto newer = rig.dir.path() / "newer.json";
    spit(newer, R"({"type": "Korvel Connections", "version": 2})");
    const auto binary = rig.dir.path() / "binary.json";
    // Neither of these bytes can occur in valid UTF-8.
    spit(binary, "\xff\xfe");
    const auto fifo = rig.dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The answers are used in this order: the good file first, then one bad choice for each text
    // in `expected`. The last is a folder, for which only the path at the start of the message is
    // checked.
    rig.answers = {DialogResult::chosen(good), DialogResult::chosen(newer), DialogResult::chosen(binary),
                   DialogResult::chosen(fifo), DialogResult::chosen(rig.dir.path())};
    rig.frame(TransferInput{.choose_file = true});
    rig.frame();
    ASSERT_TRUE(rig.state.candidates.has_value());
    const std::vector<std::string> expected = {
        "This file is version 2, from a newer Korvel: update to import it",
        binary.string() + ": stream did not contain valid UTF-8",
        fifo.string() + ": not a regular file",
        rig.dir.path().string() + ": ",
    };
    for (const std::string& status : expected) {
        rig.frame(TransferInput{.choose_file = true});
        rig.frame();
        ASSERT_TRUE(rig.state.status.has_value());
        EXPECT_EQ(rig.state.status->rfind(status, 0), 0u) << *rig.state.status;
        ASSERT_TRUE(rig.state.candidates.has_value());
        // A failed read changes the status alone; the candidates from the good file stay on offer.
        EXPECT_EQ(rig.state.candidates->path, good);
    }
}

// Reads `profiles` exported (with `secrets` when given) into the rig as candidates.
void load_candidates(TransferRig& rig, const std::vector<ConnectionProfile>& profiles, SecretStore* secrets,
                     const std::string& extra_elements = "") {
    std::string text = *build_export_document(profiles, secrets);
    if (!extra_elements.empty()) {
        // The last closing bracket is taken as the end of the connections array, and the extra
        // JSON goes in just before it. A comma is needed only after existing elements: five
        // profiles and "7" end in ",7]".
        const auto at = text.rfind(']');
        text.insert(at, (profiles.empty() ? "" : ",") + extra_elements);
    }
    const auto path = rig.dir.path() / "import.json";
    spit(path, text);
    // Replaces any answers still queued, so the next dialog is sure to return this file.
    rig.answers = {DialogResult::chosen(path)};
    rig.frame(TransferInput{.choose_file = true});
    rig.frame();
    // A failed ASSERT returns from this helper only; the calling test would carry on.
    ASSERT_TRUE(rig.state.candidates.has_value()) << rig.state.status.value_or("");
}

TEST(TransferWindow, ImportSavesChosenEntriesWithFreshIdsAndSecrets) {
    TransferRig rig;
    std::vector<ConnectionProfile> profiles = transfer_profiles();
    profiles[3].name = profiles[1].name;  // two alike
    FlakySecretStore source;
    source.entries[{"plc", SecretKind::SshPassword}] = "hunter2";
    source.entries[{"line-a", SecretKind::SshKeyPassphrase}] = "phrase";
    rig.store.profiles = {transfer_profiles()[0]};  // "Bench RS-485" saved already, id "bench"
    // The extra 7 becomes the sixth element of the file and gives an error row at index 5.
    load_candidates(rig, profiles, &source, "7");
    // Row 0 is saved already and row 5 is an error, so neither is chosen at first.
    EXPECT_EQ(rig.state.candidates->selection, (std::set<std::size_t>{1, 2, 3, 4}));
    rig.state.candidates->selection.insert(0);  // the saved one chosen anyway
    rig.state.candidates->selection.erase(4);
    auto run = rig.frame(TransferInput{.import = true});
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->profiles_changed);
    EXPECT_FALSE(rig.state.candidates.has_value());
    ASSERT_TRUE(rig.state.last_import.has_value());
    EXPECT_EQ(rig.state.last_import->imported, 4u);
    // The two are entry 4, taken out of the selection, and the 7, which is not a connection.
    EXPECT_EQ(rig.state.last_import->skipped, 2u);
    EXPECT_EQ(rig.state.last_import->failures, (std::vector<std::string>{"Entry 6 is not a connection"}));
    std::vector<std::string> ids;
    for (const auto& p : rig.store.profiles) ids.push_back(p.id);
    // New ids come from the names, not from the file: "Bench RS-485" gives bench-rs-485 beside the
    // saved bench, and the second "Irrigation PLC" gets the suffix -2.
    EXPECT_EQ(ids, (std::vector<std::string>{"bench", "bench-rs-485", "irrigation-plc", "cold-rooms-line-a",
                                             "irrigation-plc-2"}));
    // The maps are missing from the empty maps folder: one notice per imported connection with devices.
    EXPECT_EQ(rig.state.last_import->notices.size(), 2u);
    // The secrets are filed under the new ids; "plc" and "line-a" were their ids in the source.
    EXPECT_EQ(rig.secrets.entries.at({"irrigation-plc", SecretKind::SshPassword}), "hunter2");
    EXPECT_EQ(rig.secrets.entries.at({"cold-rooms-line-a", SecretKind::SshKeyPassphrase}), "phrase");
    EXPECT_EQ(rig.secrets.entries.size(), 2u);
    ASSERT_EQ(run->commands.size(), 4u);
    // One command is issued per imported connection, in file order, so index 1 is the first
    // "Irrigation PLC", already with its new id.
    const auto* open = std::get_if<engine::cmd::OpenConnectionNoPoll>(&run->commands[1]);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->profile.id, "irrigation-plc");
    // What was saved is what connections.json holds.
    auto saved = parse_connections(slurp(rig.store.connections_path()));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, rig.store.profiles);
    // No secret reaches the log.
    for (const Captured& r : transfer_logger()->take()) {
        EXPECT_EQ(r.message.find("hunter2"), std::string::npos);
        EXPECT_EQ(r.message.find("phrase"), std::string::npos);
    }
}

TEST(TransferWindow, FailedSaveLeavesNothingBehindAndSecretFailureIsANotice) {
    TransferRig rig;
    FlakySecretStore source;
    source.entries[{"plc", SecretKind::SshPassword}] = "hunter2";
    load_candidates(rig, {transfer_profiles()[1]}, &source);
    // Set after the export document was built from `source`, so only storing the imported secret
    // fails. The connection itself still counts as imported, and the lost secret becomes a notice
    // and a log record.
    rig.secrets.failing_set = true;
    rig.frame(TransferInput{.import = true});
    ASSERT_TRUE(rig.state.last_import.has_value());
    EXPECT_EQ(rig.state.last_import->imported, 1u);
    EXPECT_EQ(rig.state.last_import->notices.front(),
              "Irrigation PLC: the SSH secret was not saved (keychain is locked); enter it again");
    auto logs = transfer_logger()->take();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const Captured& r) {
        return r.target == "secrets" && r.message == "imported SSH secret of irrigation-plc not saved: keychain is locked";
    }));

    // connections.json cannot be written: the profile leaves the list again.
    load_candidates(rig, {transfer_profiles()[3]}, nullptr);
    std::filesystem::remove_all(rig.store.folders.config);
    // With a plain file in place of the folder, no connections.json can be created under that
    // path.
    spit(rig.store.folders.config, "a file where the folder was");
    const std::size_t before = rig.store.profiles.size();
    auto run = rig.frame(TransferInput{.import = true});
    EXPECT_EQ(rig.store.profiles.size(), before);
    // A connection that was not saved must not be opened, so no command is issued for it.
    EXPECT_TRUE(run->commands.empty());
    ASSERT_EQ(rig.state.last_import->failures.size(), 1u);
    EXPECT_EQ(rig.state.last_import->failures[0].rfind("\"Pump house\" not saved: ", 0), 0u);
    EXPECT_EQ(rig.state.last_import->skipped, 1u);
}

// Thousands of connections are written as one connections.json, not once per connection: the file is
// replaced once, watched through the folder's rename events.
TEST(TransferWindow, ImportOfThousandsSavesTheFileOnce) {
    TransferRig rig;
    std::vector<ConnectionProfile> many;
    for (int i = 0; i < 3000; ++i) {
        ConnectionProfile p = transfer_profiles()[i % 2];
        p.name = i % 3 == 0 ? std::string("Line") : "Line " + std::to_string(i);  // alike names too
        many.push_back(std::move(p));
    }
    load_candidates(rig, many, nullptr);
    for (std::size_t i = 0; i < many.size(); ++i) rig.state.candidates->selection.insert(i);
    // Non-blocking, so that the read below fails once the events are used up and ends the loop
    // instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to exist before the import, as earlier renames are not reported. IN_MOVED_TO
    // reports each file renamed into the folder.
    ASSERT_GE(::inotify_add_watch(watch, rig.store.folders.config.c_str(), IN_MOVED_TO), 0);
    auto run = rig.frame(TransferInput{.import = true});
    std::size_t replaced = 0;
    // The bytes are read as inotify_event, so the buffer needs that type's alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        // One read can return several events of different lengths, so the inner loop walks through
        // all n bytes.
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // `len` includes the zero bytes that pad the name, so the view is built from the C
            // string and ends at the first zero.
            if (event->len > 0 && std::string_view(event->name) == "connections.json") ++replaced;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(replaced, 1u);
    ASSERT_TRUE(rig.state.last_import.has_value());
    EXPECT_EQ(rig.state.last_import->imported, 3000u);
    ASSERT_EQ(run->commands.size(), 3000u);
    std::set<std::string> ids;
    for (const auto& p : rig.store.profiles) ids.insert(p.id);
    EXPECT_EQ(ids.size(), 3000u);
    // The first and the last "Line" number show that the numbering neither stops early nor skips a
    // taken id.
    EXPECT_TRUE(ids.contains("line") && ids.contains("line-2") && ids.contains("line-1000"));
    auto saved = parse_connections(slurp(rig.store.connections_path()));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, rig.store.profiles);
}

TEST(TransferWindow, RoundTripWithSecretsIntoAFreshConfiguration) {
    TransferRig from;
    from.store.profiles = transfer_profiles();
    from.secrets.entries[{"plc", SecretKind::SshPassword}] = "pw";
    from.secrets.entries[{"line-a", SecretKind::SshKeyPassphrase}] = "pp";
    from.state.include_passwords = true;
    const auto file = from.dir.path() / "export.json";
    from.answers = {DialogResult::chosen(file)};
    from.frame(TransferInput{.export_file = true});
    from.frame();
    ASSERT_TRUE(from.state.last_export.has_value()) << from.state.status.value_or("");
    // The option to include passwords was on, so the new file is readable and writable by its
    // owner alone.
    EXPECT_EQ(file_mode(file), 0600u);

    TransferRig to;
    to.answers = {DialogResult::chosen(file)};
    to.frame(TransferInput{.choose_file = true});
    to.frame();
    ASSERT_TRUE(to.state.candidates.has_value());
    // The new store is empty, so every row was chosen when the file was read and no clicks are
    // needed.
    to.frame(TransferInput{.import = true});
    ASSERT_EQ(to.store.profiles.size(), from.store.profiles.size());
    for (std::size_t i = 0; i < to.store.profiles.size(); ++i) {
        ConnectionProfile p = to.store.profiles[i];
        // Import gives new ids, so the id is aligned on a copy first; every other compared field
        // has to survive the trip.
        p.id = from.store.profiles[i].id;
        EXPECT_EQ(p, from.store.profiles[i]);
    }
    EXPECT_EQ(to.secrets.entries.at({"irrigation-plc", SecretKind::SshPassword}), "pw");
    EXPECT_EQ(to.secrets.entries.at({"cold-rooms-line-a", SecretKind::SshKeyPassphrase}), "pp");
    EXPECT_EQ(to.secrets.entries.size(), 2u);
}

}  // namespace
}  // namespace korvel::app

namespace korvel::app {
namespace {

// Repeats the round trip with secret stores that keep their entries in files, to cover writing and
// reading them back as well.
TEST(TransferWindow, RoundTripThroughEncryptedFileStores) {
    testing::TempDir dir;
    auto from = open_encrypted_file_store(dir.path() / "from");
    auto to = open_encrypted_file_store(dir.path() / "to");
    ASSERT_TRUE(from.ok() && to.ok());
    ASSERT_TRUE((*from)->set("plc", SecretKind::SshPassword, "pw").ok());
    ASSERT_TRUE((*from)->set("line-a", SecretKind::SshKeyPassphrase, "pp").ok());
    const std::vector<ConnectionProfile> profiles = testing::transfer_profiles();
    const auto imported = testing::transfer_round_trip(profiles, **from, **to, dir.path() / "connections.json",
                                                       dir.path() / "to-config");
    ASSERT_EQ(imported.size(), profiles.size());
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        ConnectionProfile p = imported[i];
        p.id = profiles[i].id;
        EXPECT_EQ(p, profiles[i]);
    }
    // Read back through a second store over the same files: the secrets were written encrypted.
    auto again = open_encrypted_file_store(dir.path() / "to");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*(*again)->get("irrigation-plc", SecretKind::SshPassword), std::optional<std::string>("pw"));
    EXPECT_EQ(*(*again)->get("cold-rooms-line-a", SecretKind::SshKeyPassphrase), std::optional<std::string>("pp"));
    // An absent secret is a successful read with an empty optional, not an error.
    EXPECT_FALSE((*again)->get("pump-house", SecretKind::SshPassword)->has_value());
    // The closing quote is part of the search, so it looks for a JSON string that ends in the
    // password, not for the two letters inside longer text.
    EXPECT_EQ(slurp(dir.path() / "to" / "secrets.enc.json").find("pw\""), std::string::npos);
}

}  // namespace
}  // namespace korvel::app
