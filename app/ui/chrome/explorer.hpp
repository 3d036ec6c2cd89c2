#pragma once
// The Explorer: the side panel's body with its header, the search field and the tree of sites, their
// connections and each connection's views and units, with a context menu on every site, connection
// and unit row. The tree is built from the connection rows, again only when they, the sites, the
// expanded nodes, the query or the selection changed; a row's texts are laid out again when it changed. Every
// reaction is an action on the queue. The rows, the filter, the badges and the menu items are the model's
// (model/chrome/explorer.hpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/chrome/explorer.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

struct ExplorerContext {
    const app::WorkbenchState& app;
    std::string& query;                // the raw search text, edited by the search field
    bool recording_running = false;    // a recording runs (of any connection)
    std::string recording_connection;  // the id of the connection being recorded, when known
    std::vector<app::AppAction>& actions;
};

// Draws the Explorer over `ui`'s whole rect.
void show_explorer(Ui& ui, ExplorerContext& ctx);

inline constexpr float kExplorerHeaderHeight = 36;
inline constexpr float kExplorerRowHeight = 24;
inline constexpr float kExplorerSearchHeight = 28;

}  // namespace korvel::ui
