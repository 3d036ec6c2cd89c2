#pragma once
// The application object's state, without the GUI toolkit: everything the interface keeps between
// frames. The shell wraps it with the toolkit's hooks (update, exit, clear colour, teardown). Only the
// GUI thread touches it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/saved/state.hpp"
#include "model/workbench/toast.hpp"
#include "model/workbench/workspace.hpp"
#include "korvel/core/address.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/engine.hpp"
#include "korvel/engine/shared.hpp"

namespace korvel::app {

// The key of an explorer node. Kinds: 0 Decoder, 1 Site, 2 Connection, 3 Bus, 4 Traffic, 5 Scan,
// 6 Simulator, 7 Device. `index` is a site index for kind 1 and a row index for kinds 2 to 7.
struct TreeNode {
    std::uint8_t kind = 0;
    std::uint8_t unit = 0;  // kind 7 only
    std::size_t index = 0;

    // Equal when the kinds are equal and, for kinds 1 to 7, the indices, and for kind 7 also the units.
    bool operator==(const TreeNode& o) const;
    bool operator<(const TreeNode& o) const;
};

inline constexpr std::uint8_t tree_decoder = 0;
inline constexpr std::uint8_t tree_site = 1;
inline constexpr std::uint8_t tree_connection = 2;
inline constexpr std::uint8_t tree_device = 7;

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
    std::string icon;
};

struct WorkbenchState {
    // Recording and editor layout.
    std::optional<double> recording_started;  // toolkit seconds at which the toolbar's recording started
    EditorState editor;

    // Explorer, tabs and connections.
    std::vector<std::string> sites;  // rebuilt with `rows`
    std::vector<ConnRow> rows;       // one per saved connection, in the order of the saved profiles
    std::vector<Tab> tabs;
    std::size_t active_tab = 0;
    std::string explorer_filter;
    std::set<TreeNode> expanded;
    bool side_panel_open = true;
    std::uint8_t side_panel = 0;  // 0 explorer, 1 register maps, 2 recordings, 3 problems
    bool polling = true;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::optional<std::uint64_t> seen_revision;

    // Transient messages. The command palette's fields (query, selection, items, actions, matches,
    // groups) join here with the palette.
    std::optional<Toast> toast;

    // Queues, saved state and engine. The action queue and the `modal` slot join here with the
    // actions and the modal host.
    Store store;
    EngineLink engine;
    std::map<std::string, std::string> port_labels;  // serial path -> label, filled once per path
    TabViews tab_views;
    std::optional<PendingToast> pending_toast;
    std::vector<engine::EngineCommand> engine_queue;
    std::optional<std::filesystem::path> ready_file;
    std::uint64_t last_request_id = 0;
    std::uint64_t frame_count = 0;
    bool light = false;
    bool rows_stale = true;
};

// The status the interface reads: the fixed status, or the engine's under its shared lock for the
// duration of `f`.
template <typename F>
auto with_engine_status(const WorkbenchState& app, F&& f) {
    if (const auto* fixed = std::get_if<EngineFixed>(&app.engine)) return f(fixed->status);
    return std::get<EngineRunning>(app.engine).handle.shared->with_read(std::forward<F>(f));
}

// Takes the request id of the next register write: the last one plus one, stored back.
std::uint64_t next_request_id(WorkbenchState& app);

// Local wall-clock microseconds now (UTC plus the current offset of the local time zone) minus x.
std::int64_t local_now_us(std::int64_t x);

}  // namespace korvel::app
