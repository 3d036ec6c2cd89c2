#pragma once
// One frame of a Traffic tab (its toolbar above the table) or of a device tab's Traffic sub-tab (the
// table alone). `traffic_frame` reads what the frame shows from the tab's state and the connection's
// status without changing them; the draw file draws that, records what the user did in one
// `TrafficInput`, and `traffic_step` makes every decision of the frame from it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/desktop/file_dialog.hpp"
#include "model/views/traffic/traffic_toolbar.hpp"
#include "model/views/traffic/traffic_view.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// What the toolbar shows: the lists it offers and the filter it holds.
struct TrafficToolbarShown {
    std::span<const std::string> function_labels;
    std::span<const std::pair<std::uint8_t, std::string>> unit_chips;  // the units with a chip after "All"
    std::optional<std::size_t> chip;  // the chip of the unit filter: 0 "All"; none when its unit has none
    std::size_t function_choice = 0;
    std::optional<std::uint8_t> unit_filter;
    bool errors_only = false;
    bool paused = false;
};

// The chip row has room for "All" and this many units.
inline constexpr std::size_t kTrafficUnitChips = 15;

// The inspector of the frame shown in it.
struct TrafficInspectorShown {
    std::size_t row = 0;  // of the table
    const engine::FrameRecord* frame = nullptr;
    const TrafficFieldCache* fields = nullptr;
    const core::Map* map = nullptr;  // the frame's unit's, when loaded
    std::string subtitle;            // "#{} · unit {} · hh:mm:ss.mmm"
    std::string salt;                // the panel's id within the tab
    std::optional<core::LineSettings> line;  // the serial line that times the bytes; none for MBAP frames
    std::uint32_t timeout_ms = 0;
    std::optional<std::uint32_t> inter_frame_us;
    bool offers_decoder = false;  // "Open in decoder": only for an exchange with a reply
};

// What one frame shows. It points into the state, the status and itself: it lives for the frame, and
// moves but is never copied.
struct TrafficFrame {
    const engine::ConnStatus* conn = nullptr;  // none: the connection has no status and nothing is drawn
    std::optional<std::uint8_t> device_unit;   // set on a device tab
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::uint64_t revision = 0;    // of the connection
    bool mbap = false;
    LocalZone zone = &local_wall_us;             // turns the frames' wall times into local ones
    std::optional<std::uint64_t> pause_limit;    // the state's, unless it went stale
    std::optional<TrafficLists> fresh_lists;     // made for this revision; none while the state's hold
    TrafficToolbarShown toolbar;
    FrameFilter filter;
    const TrafficFilterCache* rows = nullptr;
    TrafficHeaderTexts header;
    TrafficEmptyText empty;
    std::optional<TrafficInspectorShown> inspector;  // none without a listed frame

    TrafficFrame() = default;
    TrafficFrame(TrafficFrame&&) = default;
    TrafficFrame& operator=(TrafficFrame&&) = default;
    TrafficFrame(const TrafficFrame&) = delete;
    TrafficFrame& operator=(const TrafficFrame&) = delete;
};

// What the frame shows of `connection` (the one the state names on a Traffic tab); `device_unit` on a
// device tab. Frames are timed in `zone`.
TrafficFrame traffic_frame(const TrafficViewState& state, const engine::SharedState& status,
                           std::string_view connection, std::optional<std::uint8_t> device_unit,
                           core::AddressNotation notation, LocalZone zone = &local_wall_us);

// What the user did in one frame.
struct TrafficInput {
    std::optional<TrafficToolbarInput> toolbar;  // the Traffic tab's toolbar; none on a device tab
    std::optional<std::size_t> row_clicked;      // a row of the table
    bool copy_frames = false;                    // the inspector's footer
    bool open_in_decoder = false;
};

// What one frame's input comes to besides the changes to the tab's state.
struct TrafficStep {
    ViewOutcome outcome;
    std::optional<std::string> clipboard;
    bool redraw = false;  // the state changed after the frame was drawn: the next one shows it
};

// The frame's decisions, in order: what the frame read is kept (a stale pause limit goes, fresh lists),
// the export under way is polled, the toolbar's input applied (the filter,
// Pause, Clear, an export that saves to `recordings` unless a dialog says otherwise and wakes the window
// with `wake`), then the row clicked, Copy frames and Open in decoder.
TrafficStep traffic_step(TrafficViewState& state, const TrafficFrame& frame, const TrafficInput& input,
                         const std::filesystem::path& recordings, const RedrawRequest& wake);

}  // namespace korvel::app
