#pragma once
// The editor area: the tab row with the layout and overflow buttons, one pane or the split panes with
// their headers, and, while a tab is dragged, the drop targets and the label that follows the pointer.
#include <cstddef>
#include <optional>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/chrome/pane_content.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

struct EditorContext {
    app::WorkbenchState& app;
    std::vector<app::AppAction>& actions;
    PaneContext& panes;
};

// Draws the editor area over `ui`'s whole rect. Everything it changes goes through `actions`, except the
// focused pane when the pointer is pressed inside another pane.
void show_editor_area(Ui& ui, EditorContext& ctx);

// ---- Geometry, pure ----

inline constexpr float kTabRowHeight = 36.0f;
inline constexpr float kTabOverflowWidth = 32.0f;
inline constexpr float kLayoutAreaWidth = 37.0f;
inline constexpr float kPaneHeaderHeight = 30.0f;
// From this window width on, a pane header names the tab's connection after its title.
inline constexpr float kPaneHeaderNameMinWidth = 1100.0f;

// The parts of the tab row `row`, right to left: the overflow area (only while the row overflows), the
// layout area and the strip. All stop 1 px above the bottom line, whose y is `line_y`.
struct TabRowAreas {
    Rect strip;
    Rect layout;
    std::optional<Rect> overflow;
    float line_y = 0;  // the bottom line's pixel centre
    bool operator==(const TabRowAreas&) const = default;
};
TabRowAreas tab_row_areas(const Rect& row, bool overflow);
// The layout button in the layout area: 28 px square, 18 px left of its right edge, centred on it.
Rect layout_button_rect(const Rect& layout_area);
// The strip overflows when its content is wider than what shows of it by more than 1 px.
bool tab_row_overflows(float content_width, float visible_width);

// The panes' columns and rows in a layout.
struct PaneGrid {
    std::size_t columns = 1, rows = 1;
    bool operator==(const PaneGrid&) const = default;
};
PaneGrid pane_grid(app::PaneLayout layout);

// One pane of the split and its rect.
struct PaneSlot {
    std::size_t pane = 0;
    Rect rect;
    bool operator==(const PaneSlot&) const = default;
};
// The panes of `layout` in `area` with 1 px between them: edges rounded to whole pixels, the last
// column and row reaching the area's far edges, no pane smaller than 1 px. A maximized pane (below the
// pane count) fills the area alone.
std::vector<PaneSlot> pane_slots(const Rect& area, app::PaneLayout layout,
                                 std::optional<std::size_t> maximized);
// A pane's header (its top 30 px) and body (the rest; none when nothing is left of it).
Rect pane_header_rect(const Rect& pane);
std::optional<Rect> pane_body_rect(const Rect& pane);

// The layout picker: tile i of the row of four whose top left is `row`, the preview frame centred on a
// tile, and the preview's cells for a layout.
Rect layout_tile_rect(Point row, std::size_t i);
Rect layout_preview_rect(const Rect& tile);
std::vector<Rect> layout_preview_cells(const Rect& preview, app::PaneLayout layout);

// The widths a pane header gives its title and its connection's name in `space` px: both as measured
// when they fit, otherwise each shortened in proportion to its width.
struct HeaderTextWidths {
    float title = 0, name = 0;
    bool operator==(const HeaderTextWidths&) const = default;
};
HeaderTextWidths header_text_widths(float title_width, float name_width, float space);

}  // namespace korvel::ui
