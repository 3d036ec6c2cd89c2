#pragma once
// The map tab's model: keeping the draft in step with the maps-folder cache, how much of the toolbar
// fits, saving and reverting, the path as shown, and the coloured runs of the read-only JSON text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/texts/home_path.hpp"
#include "model/saved/state.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/workbench/map_tab_state.hpp"

namespace korvel::app {

// What the tab shows for its file this frame.
enum class MapFileView : std::uint8_t { NotFound, ParseError, Draft };
struct MapFileLook {
    MapFileView view = MapFileView::NotFound;
    std::string error;  // ParseError: the cache's text, "unknown error" when it has none
    // Draft: the file no longer holds what the unsaved edits were made on (another writer saved it, or it
    // was changed on disk). The tab neither saves over it nor reloads it until the user chooses.
    bool changed_on_disk = false;
    bool unreadable = false;  // ... and it does not load now
};
// Looks the file up and keeps the draft in step with the cache: a missing draft, or a clean one whose
// base is not the very map the cache holds now, is replaced by a copy of it; a dirty draft stays. A
// dirty draft whose base the cache holds again with the same content takes that map as its base.
MapFileLook sync_map_draft(MapEditorState& s, const MapFiles& files);

// How much of the toolbar fits: every control with its label, the five buttons as icons, or mode
// options and buttons as icons with the two CSV buttons in a "More" menu.
enum class ToolbarFit : std::uint8_t { Full = 0, IconButtons = 1, Compact = 2 };
struct ToolbarWidths {
    float modes[3] = {0, 0, 0};    // Table, JSON, Diff with their labels
    float buttons[5] = {0, 0, 0, 0, 0};  // Save, Revert, Export CSV, Import CSV, Add register
};
// `width`: the width available to the view.
ToolbarFit toolbar_fit(float width, const ToolbarWidths& w);
// The five buttons with their 4 px gaps, as Full lays them out.
float toolbar_buttons_width(const ToolbarWidths& w);
// The room left for the path; it is drawn only from 40 px on.
float toolbar_path_room(float width, ToolbarFit fit, const ToolbarWidths& w);
inline constexpr float kToolbarPathMin = 40;

inline constexpr std::string_view kMapChangedOnDiskBody =
    "The file changed on disk. Reload it, or save your version over it.";

// Whether a save may write over the file only when it still holds what the draft was made on, or over
// whatever it holds (the user chose so after being told it changed).
enum class MapSaveOver : std::uint8_t { Unchanged, Changes };
// Writes the draft to the maps folder. The file is first compared with what the draft was made on, by
// content: when it changed, nothing is written, the cache takes what the file holds (so the tab shows the
// change) and a toast says so. Success: the cache's new map becomes the base, the draft is clean, and the
// engine is told to reload the file; a failure keeps everything and says why. `shown_path` is the path as
// the toolbar draws it. Does nothing without a dirty draft.
ViewOutcome save_map_draft(MapEditorState& s, Store& store, std::string_view shown_path,
                           MapSaveOver over = MapSaveOver::Unchanged);
// Drops the unsaved edits for what the file holds now (no draft when it does not load); the cell editor
// closes.
ViewOutcome reload_map_draft(MapEditorState& s, const Store& store);
// Back to the base (or no draft at all without one); the cell editor closes.
ViewOutcome revert_map_draft(MapEditorState& s);

// Cuts the text into runs: strings (keys when a colon follows), numbers, words, and merged runs of
// punctuation and of blanks.
std::vector<JsonRun> tokenize_map_json(std::string_view text);
// The JSON cache for the draft's generation and the theme; rebuilt only when either moved. None
// without a draft.
const JsonCache* map_json_cache(MapEditorState& s, bool dark);

}  // namespace korvel::app
