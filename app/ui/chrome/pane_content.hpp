#pragma once
// One editor pane's content: the start page when it holds no tab, otherwise the tab's view, whose state
// is found (or made) in the view-state table and drawn by the body the application hands in; what the
// view asked of the application is collected into the frame's view requests.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/engine/shared.hpp"
#include "model/actions/requests.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// Draws a tab's view from its state into `body`.
using TabBody = std::function<void(Ui& body, app::TabViewState& state)>;

// Built by the frame update once per frame and handed to every pane.
struct PaneContext {
    const engine::SharedState& status;
    const std::vector<app::ConnRow>& rows;
    std::optional<app::WelcomeRequest>& welcome;
    app::Store& store;
    app::TabViews& views;
    // The frame's requests, in the order the views made them; each carries the requesting tab's
    // connection.
    std::vector<app::ViewRequest>& view_requests;
    TabBody tab_body;  // none: the tab's area stays empty
};

// Which start page a pane without a tab shows: the key hints while any connection is connected or
// serving, else the welcome page.
enum class StartPage : std::uint8_t { Welcome, KeyHints };
StartPage start_page_for(const std::vector<engine::ConnStatus>& statuses);

// Draws one pane into `ui`. `connection_id` is the id of the tab's connection row, empty when the tab has
// none or its index lies past the rows.
void show_pane_content(Ui& ui, PaneContext& ctx, const std::optional<app::Tab>& tab,
                       const std::string& connection_id);

}  // namespace korvel::ui
