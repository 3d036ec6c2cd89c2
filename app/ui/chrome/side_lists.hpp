#pragma once
// The body of the side panel while it shows Register maps, Recordings or Problems: a header row, the
// maps folder line (Register maps) and the list in a scroll area. The lists only read; a click becomes
// an action or a side-panel request that the frame carries out afterwards.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/engine/shared.hpp"
#include "model/actions/actions.hpp"
#include "model/actions/requests.hpp"
#include "model/chrome/side_lists.hpp"
#include "model/chrome/side_scan.hpp"
#include "model/saved/folders.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

inline constexpr float side_list_header_height = 36;
inline constexpr float side_list_folder_line_height = 22;
inline constexpr float side_list_row_height = 47;
inline constexpr float side_list_map_row_height = 24;

struct SideListContext {
    app::ExplorerPanel panel = app::ExplorerPanel::Problems;
    const engine::SharedState& status;
    const app::Store& store;  // the folders and the maps-folder cache
    app::ListPanelState& state;
    // The units' problems as last found, shared with the explorer's rows.
    std::map<std::string, std::vector<app::KeptProblems>>& unit_problems;
    const std::vector<app::ConnRow>& rows;
    const std::vector<app::Tab>& tabs;
    std::size_t active_tab = 0;
    std::optional<double> recording_started;  // toolkit seconds of the toolbar's recording
    std::uint64_t recordings_changed = 0;     // raised whenever recordings were deleted
    // Handed to the scan worker; the program clears it at teardown.
    std::shared_ptr<app::RepaintWaker> waker;
    std::string home = app::home_folder().value_or(std::filesystem::path()).native();  // for the folder line
    app::WallTime wall_now = std::chrono::system_clock::now();
    std::vector<app::AppAction>& actions;
    app::SidePanelResult& result;
    // Starts a scan; empty: the worker thread on the store's maps and recordings folders.
    app::ScanStarter start_scan;
};

// Draws the header, the folder line and the list of `ctx.panel` (Register maps, Recordings, or else
// Problems) into the whole of `ui`.
void show_side_list(Ui& ui, SideListContext& ctx);

// An empty-state or waiting note across the available width.
void show_panel_note(Ui& ui, std::string_view text);
// The second line of a row: a colour square at `left`, then "primary · secondary" cut to fit before
// `right`; allocates nothing.
void show_panel_row_text(Ui& ui, app::Color32 colour, std::string_view primary, std::string_view secondary,
                         float left, float centre_y, float right, bool secondary_mono);

// The live recording's elapsed seconds: the toolkit clock since the toolbar's start, else the status's
// change time since the recording's start; never negative.
std::uint64_t live_recording_seconds(const std::optional<double>& recording_started, double toolkit_now,
                                     const engine::SharedState& status);

}  // namespace korvel::ui
