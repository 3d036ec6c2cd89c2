#pragma once
// The map tab's decisions, apart from its drawing. Before drawing, `map_editor_frame` brings the draft
// in step with the maps-folder cache and builds what the frame shows; the draw file fills one input
// record with what the user did and calls `map_editor_step` once: it re-reads the folder, saves,
// reverts, starts and answers the CSV dialogs, asks git for the committed map, and applies row actions,
// cell edits and picks. Nothing here needs a frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/chrome/shortcuts.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/saved/state.hpp"
#include "model/views/map/map_csv.hpp"
#include "model/views/map/map_diff_view.hpp"
#include "model/views/map/map_editor.hpp"
#include "model/views/map/map_inspector.hpp"
#include "model/views/map/map_rows.hpp"
#include "model/workbench/map_tab_state.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// What a frame of the tab reads beside its state.
struct MapEditorFacts {
    const Store& store;
    std::span<const engine::ConnStatus> connections;  // the engine's, for "Used by"
    std::uint64_t revision = 0;                       // the status revision they were published at
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool dark = false;  // the theme the JSON text is coloured for
};

// What the frame draws. Pointers and views point into the tab's state and stay valid for the frame.
struct MapEditorFrame {
    MapFileLook look;
    std::string missing_text;  // NotFound: "{file} is not in the maps folder any more."
    std::string shown_path;    // the file's path, the home folder shortened to "~/"
    bool unsaved = false;      // Save and Revert are enabled, and the dot beside the path shows
    bool csv_enabled = false;  // Export CSV and Import CSV: one CSV dialog or import at a time
    // The file changed on disk under unsaved edits: the notice with its two choices.
    std::string changed_title, changed_detail;
    std::string importing;  // "Importing {file}…" while a CSV file is read
    // Table mode.
    const std::vector<std::string>* used_by = nullptr;  // the inspector's lines
    std::string used_by_count;
    const core::Register* selected = nullptr;  // the selected register of the draft
    std::vector<MapInspectorRow> selected_rows;
    std::string_view widest_address;  // fits the address column
    // Diff mode: git has not answered yet, so nothing is drawn.
    bool diff_waiting = false;
};

// Brings the draft in step with the cache (a missing draft, or a clean one whose base is not the map
// the cache holds, becomes a copy of it) and builds the caches the open mode draws: the notes row, and
// the "Used by" lines and widest address (Table), the JSON text (JSON) or the diff lines (Diff).
MapEditorFrame map_editor_frame(MapEditorState& s, const MapEditorFacts& facts);

// A row of the table's context menu.
struct MapRowMenuPick {
    MapRowAction action = MapRowAction::Add;
    std::size_t row = 0;
    bool operator==(const MapRowMenuPick&) const = default;
};

// What the user did in one frame, as the draw file saw it.
struct MapEditorInput {
    int frame = 0;      // the number of the frame the tab is drawn in: a gap since the last means it came back
    ViewKeys keys;      // the frame's Ctrl+S and Ctrl+D as the context hands them (none taken yet)
    // The mode whose body was drawn under the toolbar; none when the file did not open as a draft and
    // no toolbar was drawn. With a toolbar, Ctrl+S is this tab's, savable or not.
    std::optional<MapViewMode> shown;
    std::optional<MapViewMode> mode_picked;
    bool add_clicked = false;  // the toolbar's Add register, or the empty table's
    bool save_clicked = false;
    bool revert_clicked = false;
    bool export_clicked = false;
    bool import_clicked = false;
    bool reload_clicked = false;     // the changed-on-disk notice: drop the edits for the file's content
    bool overwrite_clicked = false;  // ... or save the tab's version over it
    bool delete_key = false;    // Delete or Backspace, no modifier held (Table mode only)
    bool text_focused = false;  // a text field has the keyboard: the row keys are not the table's
    std::optional<std::size_t> row_clicked;
    std::optional<CellOutcome> cell;  // the grid's committed edit or picked choice
    std::optional<MapRowMenuPick> row_menu;
};

// Where the step reaches beyond the tab's state.
struct MapEditorPorts {
    Store& store;        // the maps folder's cache: re-read, saved to
    RedrawRequest wake;  // asks for a frame when a file dialog or git answers
    // Starts git for the committed map; empty: a worker thread runs `git show` in the maps folder.
    CommittedTextStarter start_git = {};
    // Starts reading an imported CSV file; empty: a worker thread reads it.
    CsvImportStarter start_import = {};
};

// What one frame's input comes to, besides the changes to the tab's state.
struct MapEditorStep {
    ViewOutcome outcome;
    ViewKeys taken;  // the shortcuts this tab took: no later view of the frame sees them
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
};

// The end of a frame: a tab that came back into view reads the maps folder again, and one whose file's
// stamp moved compares the file with the cache (a change reloads a draft without edits, and shows the
// changed-on-disk notice over unsaved ones); a draft replaced so drops the frame's input. Then the
// notice's choices, the toolbar's clicks and Ctrl+S, the row keys (Ctrl+D duplicates, Delete or
// Backspace deletes the selected register while no cell editor and no text field has the keyboard),
// the grid's outcome and the row menu; then the CSV dialog's answer and the import's, and in the Diff
// mode git's (asked again on entering the mode and when the repository's HEAD or index moved).
MapEditorStep map_editor_step(MapEditorState& s, const MapEditorPorts& ports, const MapEditorInput& in);

}  // namespace korvel::app
