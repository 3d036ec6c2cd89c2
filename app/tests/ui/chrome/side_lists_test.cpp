// The Register maps, Recordings and Problems panels drawn over a status and real folders.
#include "ui/chrome/side_lists.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "support/temp_dir.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::ExplorerPanel;
using testing::KitHarness;

constexpr Rect kPanel{48, 40, 320, 640};

// Holds everything a side list reads or writes. The scene lambda reads these fields afresh on each
// frame, so a test changes a field and then runs a frame to see the effect. The lambda captures
// this, so the object must stay where it was constructed.
struct ListFixture {
    KitHarness h{Size{1000, 720}};
    app::testing::TempDir dir;
    engine::SharedState status = app::build_fixture();
    app::Store store;
    app::ListPanelState state;
    std::map<std::string, std::vector<app::KeptProblems>> unit_problems;
    std::vector<app::ConnRow> rows;
    std::vector<app::Tab> tabs;
    std::size_t active_tab = 0;
    std::optional<double> recording_started;
    std::vector<app::AppAction> actions;
    app::SidePanelResult result;
    ExplorerPanel panel = ExplorerPanel::Problems;
    bool drawn = true;  // false: the side panel shows something else, or nothing
    int scans = 0;

    ListFixture() {
        // Both folders lie under the temporary directory that is also passed as home, which is why
        // the maps folder is shown as "~/maps".
        store.folders.maps = dir / "maps";
        store.folders.recordings = dir / "recordings";
        std::filesystem::create_directories(store.folders.maps);
        std::filesystem::create_directories(store.folders.recordings);
        h.scene([this](Ui& ui) {
            // Cleared before the drawn check, so hidden frames empty them too. What a test reads
            // after a frame therefore comes from that frame alone and not from an earlier click.
            actions.clear();
            result = {};
            if (!drawn) return;
            Ui body = ui.child(kPanel, Flow::TopDown, 7);
            SideListContext ctx{.panel = panel,
                                .status = status,
                                .store = store,
                                .state = state,
                                .unit_problems = unit_problems,
                                .rows = rows,
                                .tabs = tabs,
                                .active_tab = active_tab,
                                .recording_started = recording_started,
                                .waker = nullptr,
                                .home = dir.path().string(),
                                .wall_now = std::chrono::system_clock::now(),
                                .actions = actions,
                                .result = result,
                                // The real scan, run at once, so the frame that starts it shows it.
                                .start_scan = [this]() -> std::optional<app::ScanReceiver> {
                                    // Counts the scans the panel asks for; the tests use it to
                                    // tell a needed rescan from one repeated on each frame.
                                    ++scans;
                                    auto [sender, receiver] = app::make_scan_channel();
                                    // Runs on the calling thread and finishes before the receiver
                                    // is returned, so no test has to wait for a result. The null
                                    // argument matches the null waker in the context.
                                    app::scan_side_folders(std::move(sender), store.folders.maps,
                                                           store.folders.recordings, nullptr);
                                    return receiver;
                                }};
            show_side_list(body, ctx);
        });
    }
    // Rebuilds the rows in the order of the status's connections, clearing first so that a second
    // call would not double them. Only id and name are filled in; the other fields keep their
    // defaults.
    void rows_from_status() {
        rows.clear();
        for (const auto& c : status.connections) {
            app::ConnRow r;
            r.id = c.profile.id;
            r.name = c.profile.name;
            rows.push_back(r);
        }
    }
    bool shows(std::string_view text) const { return !h.texts(text).empty(); }
    // A text drawn with this start (a wrapped note's first line).
    bool shows_start(std::string_view start) const {
        for (const PaintOp& op : h.ops_of(PaintKind::Text))
            if (op.text.rfind(start, 0) == 0) return true;
        return false;
    }
};

// Uses the demo status unchanged, so the count of 10 and the texts below depend on what
// build_fixture() puts there and have to change with it.
TEST(SideLists, ProblemsFromTheDemoStatus) {
    ListFixture f;
    f.rows_from_status();
    f.h.frame();
    EXPECT_TRUE(f.shows("Problems"));
    EXPECT_TRUE(f.shows("10"));  // the count in the header
    EXPECT_TRUE(f.shows("Unit not answering"));
    EXPECT_TRUE(f.shows("unit 41 \xC2\xB7 EEV controller"));
    EXPECT_TRUE(f.shows("Connection refused"));
    EXPECT_TRUE(f.shows("192.168.50.31:502"));
    EXPECT_TRUE(f.shows("Adapter latency timer"));
    // The adapter's long name is cut to the row.
    bool cut = false;
    // Looks for the prefix because the place of the cut depends on the row's width; the check
    // after it makes sure that the full name was not drawn.
    for (const PaintOp& op : f.h.ops_of(PaintKind::Text))
        cut = cut || op.text.rfind("usb-FTDI_FT232R", 0) == 0;
    EXPECT_TRUE(cut);
    EXPECT_FALSE(f.shows("usb-FTDI_FT232R_USB_UART_A10K3XQ2-if00-port0"));
    EXPECT_TRUE(f.shows("Bench RS-485 \xC2\xB7 "));
    // Errors come first: the silent unit, then the failed link, then the adapter hint.
    EXPECT_LT(f.h.require("Unit not answering").rect.y, f.h.require("Connection refused").rect.y);
    EXPECT_LT(f.h.require("Connection refused").rect.y, f.h.require("Adapter latency timer").rect.y);

    // The duration is part of the hover text, so the pointer has to rest on the row for a while
    // before it is looked for.
    f.h.move_to("Connection refused");
    f.h.wait(1.0);
    EXPECT_TRUE(f.shows("No answer for 12 min"));

    // One click has two effects: an action that opens the tab of the bus at index 0, and a result
    // that names the connection "bench" with both optional parts left empty.
    f.h.click("Unit not answering");
    ASSERT_EQ(f.actions.size(), 1u);
    app::TreeNode bus;
    bus.kind = app::TreeNodeKind::Bus;
    bus.index = 0;
    EXPECT_EQ(f.actions[0], app::AppAction(app::action::OpenTab{bus}));
    EXPECT_EQ(f.result.open_problem, (app::ProblemRef{"bench", std::nullopt, std::nullopt}));
}

TEST(SideLists, NoProblemsNote) {
    ListFixture f;
    // Replaces the demo status with an empty one. The unit problems are empty as well, so the
    // header counts 0 and the note takes the place of the rows.
    f.status = engine::SharedState{};
    f.h.frame();
    EXPECT_TRUE(f.shows("0"));
    EXPECT_TRUE(f.shows("No problems. Every connection answers."));
}

// Passes the command to the system shell, so the caller must quote paths itself. The test takes 0
// as success.
int run(const std::string& command) {
    return std::system(command.c_str());
}

TEST(SideLists, MapsShowTheFolderAndItsBranch) {
    ListFixture f;
    f.panel = ExplorerPanel::RegisterMaps;
    const std::string maps = f.store.folders.maps.string();
    // Has to come before the first frame, since that frame starts the scan that reads the branch.
    // Naming the branch with -b keeps the test independent of the machine's git settings. Nothing
    // is committed, so the name must be found in a repository without commits.
    ASSERT_EQ(run("git init -q -b lab-maps '" + maps + "'"), 0) << "git is listed in scripts/packages.txt";
    // The map entries go straight into the store and not onto the disk, so the rows come from
    // here. An entry holds either a loaded map or the text of its load error, and both kinds get a
    // row.
    f.store.map_files["meter.json"] = std::make_shared<const core::Map>();
    f.store.map_files["broken.json"] = std::string("line 3: not JSON");
    // With active_tab left at 0, this tab is the active one, and its file name ties it to the
    // meter.json row.
    f.tabs = {app::Tab{std::nullopt, app::tab_kind::Map{"meter.json"}}};
    f.h.frame();
    EXPECT_EQ(f.scans, 1);
    EXPECT_TRUE(f.shows("Register maps"));
    EXPECT_TRUE(f.shows("~/maps"));
    EXPECT_TRUE(f.shows("\xC2\xB7 git lab-maps"));
    EXPECT_TRUE(f.shows("meter.json"));
    EXPECT_TRUE(f.shows("broken.json"));
    // Two matches, one for each file: the broken one gets a usage count as well.
    EXPECT_EQ(f.h.texts("0 in use").size(), 2u);
    // The active Map tab's row is drawn in the selection colour.
    const Rect meter = f.h.require("meter.json").rect;
    bool selected = false;
    // The row counts as selected if some fill has exactly the same rectangle and the dark theme's
    // selection colour.
    for (const PaintOp& op : f.h.ops_of(PaintKind::Fill))
        selected = selected || (op.rect == meter && op.color == dark_theme.fill_selected);
    EXPECT_TRUE(selected);

    f.h.move_to("broken.json");
    f.h.wait(1.0);
    EXPECT_TRUE(f.shows("line 3: not JSON"));
    // A file that failed to load can still be opened; its error only adds the hover text.
    f.h.click("broken.json");
    EXPECT_EQ(f.result.open_map, "broken.json");
    f.h.click("New map");
    EXPECT_TRUE(f.result.new_map);
    f.h.click("Import CSV");
    EXPECT_TRUE(f.result.import_csv);
    f.h.frame();
    EXPECT_EQ(f.scans, 1);  // no new scan without a recording ending
}

TEST(SideLists, MapsFolderWithoutRepository) {
    ListFixture f;
    f.panel = ExplorerPanel::RegisterMaps;
    f.h.frame();
    EXPECT_TRUE(f.shows("~/maps"));
    EXPECT_TRUE(f.shows("No map files yet. Import a CSV or create a new map."));
    // Searches each drawn text for "git", so a branch label with an empty or wrong name would be
    // caught too.
    for (const PaintOp& op : f.h.ops_of(PaintKind::Text)) EXPECT_EQ(op.text.find("git"), std::string::npos);
}

// Builds a connection whose id and name matter to the tests: the id is matched against recording
// file names, and the name is what the row shows. The remaining arguments are fixed filler.
engine::ConnStatus conn(const std::string& id, const std::string& name) {
    engine::ConnStatus c;
    c.profile = app::fixture_connection(id, name, "Site", "#D6453D", engine::TcpTransport{});
    return c;
}

TEST(SideLists, RecordingsGroupAPairAndMatchIdsWithDotsAndSpaces) {
    ListFixture f;
    f.panel = ExplorerPanel::Recordings;
    f.status = engine::SharedState{};
    // The id "plant.a b" appears in file names as "plant-a-b", with the dot and the space turned
    // into hyphens. The other id, "plant", is a prefix of that, so matching by prefix alone could
    // credit the pair to the wrong connection.
    f.status.connections = {conn("plant", "Plant"), conn("plant.a b", "Line A B")};
    const auto rec = f.store.folders.recordings;
    // The two files share a stem and differ in their ending, so they form one row with their sizes
    // added: 1500 + 600 = 2100 bytes, shown as 2 KB.
    app::testing::spit(rec / "plant-a-b-20250101-101010-readings.csv", std::string(1500, 'x'));
    app::testing::spit(rec / "plant-a-b-20250101-101010-frames.txt", std::string(600, 'x'));
    app::testing::spit(rec / "plant-20250101-090000-frames.txt", std::string(10, 'x'));
    app::testing::spit(rec / "notes.txt", "x");
    f.h.frame();
    EXPECT_TRUE(f.shows("Recordings"));
    EXPECT_TRUE(f.shows("plant-a-b-20250101-101010"));
    EXPECT_TRUE(f.shows("plant-20250101-090000"));
    EXPECT_FALSE(f.shows("notes.txt")) << "no recording: the Recordings tab does not list it either";
    EXPECT_TRUE(f.shows("Line A B \xC2\xB7 "));
    // Sizes as the Recordings tab writes them.
    EXPECT_TRUE(f.shows("just now \xC2\xB7 2 KB"));  // 2 100 bytes of the pair
    EXPECT_TRUE(f.shows("Plant \xC2\xB7 "));
    EXPECT_TRUE(f.shows("just now \xC2\xB7 10 B"));
    // Exactly one row per connection: the pair is not listed twice, and neither recording is
    // credited to the other connection.
    EXPECT_EQ(f.h.texts("Line A B \xC2\xB7 ").size(), 1u);
    EXPECT_EQ(f.h.texts("Plant \xC2\xB7 ").size(), 1u);

    f.h.move_to("plant-a-b-20250101-101010");
    f.h.wait(1.0);
    EXPECT_TRUE(f.shows((rec / "plant-a-b-20250101-101010-readings.csv").string()));
    f.h.click("plant-a-b-20250101-101010");
    EXPECT_TRUE(f.result.open_recordings);
}

TEST(SideLists, LiveRecordingRowAndRescanWhenItEnds) {
    ListFixture f;
    f.panel = ExplorerPanel::Recordings;
    f.status = engine::SharedState{};
    f.status.connections = {conn("plant", "Plant")};
    f.status.recording = engine::RecordingInfo{"plant", "~/rec", 1'000'000, 0, 0};
    // Times are in microseconds. The difference is 7200 + 300 + 7 = 7507 seconds, shown as 125:07,
    // since minutes run on past 60 without an hours part. The ull suffix matters because 7507
    // million does not fit in 32 bits.
    f.status.changed_at = 1'000'000 + (2 * 3600 + 5 * 60 + 7) * 1'000'000ull;
    f.h.frame();
    EXPECT_TRUE(f.shows("Recording Plant"));
    EXPECT_TRUE(f.shows("125:07 \xC2\xB7 stop to save"));
    // The folder is empty, and the live row stands alone.
    EXPECT_FALSE(f.shows_start("No recordings yet."));
    // Stopping only queues an action here. The status still says a recording is running, so no
    // second scan has started yet.
    f.h.click("Stop recording");
    EXPECT_EQ(f.actions, (std::vector<app::AppAction>{app::action::ToggleRecording{}}));
    EXPECT_EQ(f.scans, 1);

    // The end of the recording is what triggers the rescan. The file must exist before the next
    // frame, because the scan runs within it.
    f.status.recording.reset();
    app::testing::spit(f.store.folders.recordings / "plant-20250101-101010-readings.csv", "x");
    f.h.frame();
    EXPECT_EQ(f.scans, 2);
    EXPECT_TRUE(f.shows("plant-20250101-101010"));
    // Another frame without a change must leave the count at 2, so the end of a recording is acted
    // on once.
    f.h.frame();
    EXPECT_EQ(f.scans, 2);
}

// A recording made while the panel showed something else: the folder is read again as the panel
// comes back, and again when the lists switch between the two folder lists.
TEST(SideLists, RecordingsAreReadAgainWhenThePanelIsShownAgain) {
    ListFixture f;
    f.panel = ExplorerPanel::Recordings;
    f.status = engine::SharedState{};
    f.status.connections = {conn("plant", "Plant")};
    const char* const empty_note = "No recordings yet.";
    f.h.frame();
    EXPECT_TRUE(f.shows_start(empty_note));
    EXPECT_EQ(f.scans, 1);

    // While hidden, show_side_list is not called at all, so the recording below starts and ends
    // without the panel seeing either state.
    f.drawn = false;
    f.h.frames(3);
    f.status.recording = engine::RecordingInfo{"plant", "~/rec", 1'000'000, 0, 0};
    f.h.frames(2);
    f.status.recording.reset();
    const auto rec = f.store.folders.recordings;
    app::testing::spit(rec / "plant-20250101-101010-readings.csv", "x");
    app::testing::spit(rec / "plant-20250101-101010-frames.txt", "y");
    f.h.frames(2);

    f.drawn = true;
    f.h.frame();
    // The second scan therefore comes from the panel being shown again and not from a recording
    // seen to end.
    EXPECT_EQ(f.scans, 2);
    EXPECT_TRUE(f.shows("plant-20250101-101010"));
    EXPECT_FALSE(f.shows_start(empty_note));
    f.h.frames(3);
    EXPECT_EQ(f.scans, 2);  // drawn frame after frame: no more reading

    app::testing::spit(rec / "plant-20250101-111111-readings.csv", "x");
    // Each switch costs one scan: the maps list makes the third and the return to the recordings
    // the fourth, which finds the file written just before.
    f.panel = ExplorerPanel::RegisterMaps;
    f.h.frame();
    f.panel = ExplorerPanel::Recordings;
    f.h.frame();
    EXPECT_EQ(f.scans, 4);
    EXPECT_TRUE(f.shows("plant-20250101-111111"));
}

}  // namespace
}  // namespace korvel::ui
