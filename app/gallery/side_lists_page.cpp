// The Register maps, Recordings and Problems panels over the demo world, each in a panel of the side
// panel's default width. The pointer rests on a row, which shows its hover fill and tip.
#include <chrono>
#include <memory>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/chrome/side_lists.hpp"

namespace korvel::gallery {
namespace {

using std::chrono::seconds;

// A fixed present instead of the clock, so the recordings' ages come out the same on every run.
const app::WallTime kNow{seconds(1'765'000'000)};

// Holds what the three panels read: the demo status, a store with map files, connection rows, one
// open tab and a finished folder scan. The rows are derived from the status, so it has to be
// initialised before the constructor body runs.
struct ListWorld {
    engine::SharedState status = app::build_fixture();
    app::Store store;
    std::vector<app::ConnRow> rows;
    std::vector<app::Tab> tabs;
    app::SideFolderScan scan;

    ListWorld() {
        store.folders.maps = "/home/ana/.local/share/korvel-app/maps";
        store.folders.recordings = "/home/ana/.local/share/korvel-app/recordings";
        store.map_files["cold-room-controller.json"] = std::make_shared<const core::Map>();
        store.map_files["eev-controller.json"] = std::make_shared<const core::Map>();
        store.map_files["irrigation-plc.json"] = std::make_shared<const core::Map>();
        // An entry holds either a map or, as here, the error text of a file that did not load.
        store.map_files["old-meter.json"] = std::string("line 12: expected a register list");
        store.map_files["three-phase-meter.json"] = std::make_shared<const core::Map>();
        for (const auto& c : status.connections) {
            app::ConnRow r;
            r.id = c.profile.id;
            r.name = c.profile.name;
            rows.push_back(r);
        }
        // The only tab, and active_tab is 0 in draw_list, so the irrigation map counts as the open
        // one.
        tabs = {app::Tab{std::nullopt, app::tab_kind::Map{"irrigation-plc.json"}}};
        scan.git_head = "plant-b";
        // Turns a stem and an age in seconds into a scan entry: "export-old" gets the path of
        // export-old-readings.csv and a time 40 days before kNow.
        const auto rec = [](std::string stem, int ago, std::uint64_t size) {
            return app::PanelRecording{
                stem, "/home/ana/.local/share/korvel-app/recordings/" + stem + "-readings.csv",
                kNow - seconds(ago), size};
        };
        // Newest first, from 40 seconds over two hours and two days to 40 days, so the ages range
        // over several units.
        scan.recordings = {
            rec("linea-20251206-101500", 40, 48'200), rec("bench-20251206-083012", 2 * 3600, 1'250'000),
            rec("pump-20251204-161000", 2 * 86400, 930), rec("export-old", 40 * 86400, 12'000)};
    }
};

// Shared by all three pages and built on the first draw. Being static, it also stays valid for the
// scan callback that captures it by reference.
ListWorld& list_world() {
    static ListWorld w;
    return w;
}

// Fills the panel, then gathers the shared world, the page's own list state and per-draw sinks
// into one context for the view. Actions and results end with the call, so a click changes nothing
// outside the list state.
void draw_list(ui::Ui& ui, app::ExplorerPanel panel, app::ListPanelState& state, bool live) {
    ListWorld& w = list_world();
    const ui::Rect area = ui.max_rect();
    const ui::ThemeColors& t = ui.theme();
    ui.painter().fill(area, t.fill_panel);
    ui::Ui body = ui.child(area, ui::Flow::TopDown, 9);
    std::vector<app::AppAction> actions;
    app::SidePanelResult result;
    std::map<std::string, std::vector<app::KeptProblems>> unit_problems;
    // A copy, because the recording set below would otherwise stay in the shared world and show up
    // on the other pages too.
    engine::SharedState status = w.status;
    // The start lies 754 s before the snapshot's time, an elapsed time of 12 min 34 s. The id
    // "linea" is also the prefix of the newest recording in the scan.
    if (live) status.recording = engine::RecordingInfo{"linea", "", status.changed_at - 754'000'000, 0, 0};
    ui::SideListContext ctx{.panel = panel,
                            .status = status,
                            .store = w.store,
                            .state = state,
                            .unit_problems = unit_problems,
                            .rows = w.rows,
                            .tabs = w.tabs,
                            .active_tab = 0,
                            .recording_started = std::nullopt,
                            .waker = nullptr,
                            .home = std::string("/home/ana"),
                            .wall_now = kNow,
                            .actions = actions,
                            .result = result,
                            .start_scan = [&w]() -> std::optional<app::ScanReceiver> {
                                // Stands in for a folder scan: the prepared result is sent before
                                // the receiver is returned, so no thread is needed and no disk is
                                // read.
                                auto [sender, receiver] = app::make_scan_channel();
                                sender.send(w.scan);
                                return receiver;
                            }};
    ui::show_side_list(body, ctx);
}

}  // namespace

// The sum puts the pointer at y 125. It must land on a row for the hover fill and tip to show, so
// a change in the heights above the rows has to be followed here.
const ui::Point kSideListPagePointer{150, 36 + 22 + 47 + 20};

// Each page keeps its own static list state, so what one panel remembers does not carry over to
// another.
void draw_side_list_problems_page(ui::Ui& ui) {
    static app::ListPanelState state;
    draw_list(ui, app::ExplorerPanel::Problems, state, false);
}

void draw_side_list_maps_page(ui::Ui& ui) {
    static app::ListPanelState state;
    draw_list(ui, app::ExplorerPanel::RegisterMaps, state, false);
}

void draw_side_list_recordings_page(ui::Ui& ui) {
    static app::ListPanelState state;
    // The only page that passes true, which adds the running recording to the status.
    draw_list(ui, app::ExplorerPanel::Recordings, state, true);
}

}  // namespace korvel::gallery
