#pragma once
// The tab row's buttons: one per open tab, side by side, each activating, closing, reordering and
// dragging its tab, with a hover tip and a context menu.
#include <optional>
#include <string>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// The kit's drag payload while a tab is dragged.
struct TabDragPayload {
    std::string title;
    std::size_t index = 0;
};

struct TabStripInput {
    const app::WorkbenchState& app;
    std::optional<app::Tab> current;
    bool split = false;
    bool current_changed = false;  // the current tab differs from last frame's
    std::optional<TabDragPayload> payload_at_start;
    std::vector<app::AppAction>& actions;
};

// The content of the tab strip's scroll area: the buttons left to right, touching, vertically centred.
// `area` is the strip's scroll area (to bring the current tab into view).
void show_tab_strip_row(Ui& ui, ScrollArea& area, TabStripInput& in);

}  // namespace korvel::ui
