#pragma once
// The traffic tab's toolbar without a frame: the function and unit lists it offers, the filter it keeps,
// which of its four forms fits a width, what its buttons do (pause, clear, export) and the frame log an
// export writes as CSV or as text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/engine/shared.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/views/traffic/frame_summary.hpp"
#include "model/views/traffic/traffic_view.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// "03 Read holding registers": the code in two digits and the protocol's name of it.
std::string traffic_function_label(std::uint8_t function);

// The function and unit lists the toolbar offers, with the choice and the unit filter that go with them.
struct TrafficLists {
    std::vector<std::uint8_t> function_codes;
    std::vector<std::string> function_labels;
    std::vector<std::pair<std::uint8_t, std::string>> unit_list;
    std::size_t function_choice = 0;
    std::optional<std::uint8_t> unit_filter;
    bool operator==(const TrafficLists&) const = default;
};

// The lists made anew when `revision` differs from the one the state's were built for (or they were
// never built); none while the state's still hold. The function list always offers 1, 3, 4, 5, 6, 15 and
// 16 and every code the ring holds; a chosen code stays chosen at its new place. A unit filter whose unit
// has no row goes.
std::optional<TrafficLists> traffic_lists_due(const TrafficViewState& state, const engine::ConnStatus& conn,
                                              std::uint64_t revision);
// Keeps lists made for `revision` in the state.
void store_traffic_lists(TrafficViewState& state, TrafficLists lists, std::uint64_t revision);

// The toolbar's forms, roomiest first.
enum class TrafficToolbarForm : std::uint8_t { Full, Compact, Menu, TwoRows };

inline constexpr float kTrafficIconOnlyWidth = 28.0f;  // a button that shows only its icon

// Measured widths: the room inside the toolbar and each button with its icon and label.
struct TrafficToolbarWidths {
    float available = 0;
    float chip_row = 0;  // from traffic_chip_row_width
    float errors_only = 0;
    float csv = 0;
    float txt = 0;
    float clear = 0;
    float pause = 0;  // "Pause" or "Resume", as shown
};

// The unit chips' row: the chips (at most 16 counted) with 2 px between neighbours and 4 px more.
float traffic_chip_row_width(std::span<const float> chip_widths);

// The first form that fits.
TrafficToolbarForm choose_traffic_toolbar_form(const TrafficToolbarWidths& widths);

enum class FrameLogFormat : std::uint8_t { Csv, Text };

// What the user did to the toolbar in one frame.
struct TrafficToolbarInput {
    std::optional<std::size_t> chip;             // a unit chip: 0 is "All", n the unit list's entry n - 1
    std::optional<std::size_t> function_choice;  // the picker's choice: 0 is "All"
    bool toggle_errors_only = false;
    bool pause = false;  // Pause or Resume pressed
    bool clear = false;
    std::optional<FrameLogFormat> export_format;
    bool operator==(const TrafficToolbarInput&) const = default;
};

// What an export reads besides the tab's state.
struct TrafficExportContext {
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::filesystem::path recordings;
    RedrawRequest redraw;
    LocalClock local_clock = &local_now_us;  // names the file
    LocalZone zone = &local_wall_us;         // times the frames
};

// "HH:MM:SS.mmm" of the frame's start in local time, from the wall time recorded with it.
std::string frame_log_time(const engine::FrameRecord& frame, LocalZone zone);

// The frame log of `conn`'s frames that pass `filter`, oldest first: the CSV file (a header line, then
// one line per frame) or the text log (one line per frame). `frames` receives the count written.
std::string frame_log_content(const engine::ConnStatus& conn, const FrameFilter& filter,
                              FrameLogFormat format, core::AddressNotation notation, LocalZone zone,
                              std::uint64_t& frames);

// "traffic-{slug}-{YYYYMMDD-HHMMSS}.{csv|txt}" in the recordings folder, the slug being the recorder's
// of the connection id and the time the local one of `local_us` (microseconds since 1970).
std::filesystem::path frame_log_path(const std::filesystem::path& recordings, std::string_view connection_id,
                                     std::int64_t local_us, FrameLogFormat format);

// Applies one frame's toolbar input in order: the unit chip (from the state's unit list), the function
// choice and Errors only, Pause or Resume, Clear (a ClearFrames command; unpaused and nothing selected),
// then an export, unless one is under way.
ViewOutcome apply_traffic_toolbar(TrafficViewState& state, const TrafficToolbarInput& input,
                                  const engine::ConnStatus& conn, const TrafficExportContext& export_context);

// Polls the export under way: nothing while its dialog is open or when it was cancelled; otherwise
// the toast that tells how it ended ("Exported {} frames" with the path, or "Export failed").
std::optional<PendingToast> poll_frame_log_export(TrafficViewState& state);

}  // namespace korvel::app
