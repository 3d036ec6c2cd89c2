#pragma once
// The application object's state, without the GUI toolkit: everything the interface keeps between
// frames. The shell wraps it with the toolkit's hooks (update, exit, clear colour, teardown). Only the
// GUI thread touches it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/engine.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/problems.hpp"
#include "model/workbench/register_count.hpp"
#include "model/workbench/toast.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// The kinds of explorer node; keys sort by kind first, in this order.
enum class TreeNodeKind : std::uint8_t { Decoder, Site, Connection, Bus, Traffic, Scan, Simulator, Device };

// The key of an explorer node. `index` is a site index for Site and a row index for the kinds after it;
// the Decoder node has none.
struct TreeNode {
    TreeNodeKind kind = TreeNodeKind::Decoder;
    std::uint8_t unit = 0;  // Device only
    std::size_t index = 0;

    // Equal when the kinds are equal and, past Decoder, the indices, and for Device also the units.
    bool operator==(const TreeNode& o) const;
    bool operator<(const TreeNode& o) const;
};

// Which list the side panel shows.
enum class ExplorerPanel : std::uint8_t { Explorer, RegisterMaps, Recordings, Problems };

// No engine runs: the demo world's status in fixture mode, or an empty status when the engine could
// not start. Read without a lock; queued engine commands are dropped.
struct EngineFixed {
    engine::SharedState status;
};
struct EngineRunning {
    engine::EngineHandle handle;
};
using EngineLink = std::variant<EngineFixed, EngineRunning>;

// A toast waiting for the update to stamp it with the toolkit time.
struct PendingToast {
    std::string title;
    std::string body;
    Glyph icon = toast_icon_default;
    ToastKind kind = ToastKind::Done;
};

// The engine's clock at a frame: the status's time moved on by the toolkit time since that status was
// first seen, so that ages shown follow the clock while nothing else changes.
struct EngineClock {
    std::uint64_t status_at = 0;  // the status time last seen
    double seen_at = 0;           // toolkit seconds when it was first seen
    bool started = false;
    // Microseconds on the engine's time base; never behind `changed_at`.
    std::uint64_t now(std::uint64_t changed_at, double toolkit_now);
};

// The toast of something that did not happen: the error icon and colour.
inline PendingToast failed_toast(std::string title, std::string body) {
    return PendingToast{std::move(title), std::move(body), toast_icon_failed, ToastKind::Failed};
}

// What a connection's row takes from one unit's published status, kept with the unit's revision and the
// link state it was built at, so that a new state revision walks only the readings of units that changed.
struct UnitSummary {
    std::uint64_t revision = 0;  // the unit's own; 0 never matches
    std::size_t link = 0;        // the link state's kind
    bool alarm = false;
    UnitRow row;
    std::shared_ptr<const core::Map> counted;  // the map `kinds` counts
    KindCounts kinds{};
};

// What a connection's row was last filled from, so that a new state revision fills again only the rows
// whose connection changed.
struct ConnRowSource {
    static constexpr std::size_t no_status = static_cast<std::size_t>(-1);
    bool filled = false;
    std::size_t status = no_status;    // the index of the connection's status, or none
    std::uint64_t revision = 0;        // the connection's own
    std::size_t link = 0;              // the link state's kind
    std::optional<std::uint64_t> now;  // set when the row's problems count time
};

struct WorkbenchState {
    // Recording and editor layout.
    std::optional<double> recording_started;  // toolkit seconds at which the toolbar's recording started
    // The engine's recording the clock above follows (connection id, engine start time), once reported.
    std::optional<std::pair<std::string, std::uint64_t>> recording_seen;
    std::uint64_t recordings_changed = 0;  // raised when recordings were deleted: every list reads again
    EditorState editor;

    // Explorer, tabs and connections.
    std::vector<std::string> sites;  // rebuilt with `rows`
    std::vector<ConnRow> rows;       // one per saved connection, in the order of the saved profiles
    std::vector<engine::ConnectionProfile> rows_profiles;  // what `rows` and `sites` were built from
    std::vector<ConnRowSource> row_sources;                // one per row
    std::size_t row_statuses = 0;  // how many statuses the engine listed when the rows were filled
    std::vector<Tab> tabs;
    std::size_t active_tab = 0;
    std::string explorer_filter;
    std::set<TreeNode> expanded;
    bool side_panel_open = true;
    ExplorerPanel side_panel = ExplorerPanel::Explorer;
    bool polling = true;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::optional<std::uint64_t> seen_revision;

    // Transient messages.
    std::optional<Toast> toast;

    // Queues and engine.
    EngineLink engine;
    std::map<std::string, std::string> port_labels;  // serial path -> label, filled once per path
    std::map<std::string, std::vector<UnitSummary>> unit_summaries;  // by connection id, unit position
    // The units' problems as last found, by connection id and unit position: the rows and the Problems
    // list both take them from here.
    std::map<std::string, std::vector<KeptProblems>> unit_problems;
    TabViews tab_views;
    std::optional<PendingToast> pending_toast;
    std::vector<engine::EngineCommand> engine_queue;
    std::optional<std::filesystem::path> ready_file;
    std::uint64_t last_request_id = 0;
    std::uint64_t frame_count = 0;
    bool light = false;
    // Set by every change of the saved profiles (and of what else the rows show): the rows are then
    // filled again at the next frame, and only then compared with the profiles as a whole.
    bool rows_stale = true;
    bool quit = false;  // the program ends after this frame
};

// The status the interface reads: the fixed status, or the engine's under its shared lock for the
// duration of `f`.
template <typename F>
auto with_engine_status(const WorkbenchState& app, F&& f) {
    if (const auto* fixed = std::get_if<EngineFixed>(&app.engine)) return f(fixed->status);
    return std::get<EngineRunning>(app.engine).handle.shared->with_read(std::forward<F>(f));
}

// Whether a connection should be connected: it has no status entry, or its link is disconnected or
// failed.
bool link_needs_connect(const WorkbenchState& app, std::string_view id);

// Local wall-clock microseconds now (UTC plus the current offset of the local time zone) minus x.
std::int64_t local_now_us(std::int64_t x);
// local_now_us, or a fixed clock in tests.
using LocalClock = std::int64_t (*)(std::int64_t);
// The local wall-clock microseconds of a UTC time (microseconds since 1970): the time plus the offset the
// local time zone had then.
std::int64_t local_wall_us(std::int64_t utc_us);
// local_wall_us, or a fixed zone in tests.
using LocalZone = std::int64_t (*)(std::int64_t);

}  // namespace korvel::app
