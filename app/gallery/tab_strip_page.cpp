// Tab rows: a single editor with the current tab underlined, a hovered tab and a long title cut to
// the button's limit; a 2 × 2 split whose tabs carry their pane badges; and a tab's context menu.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/chrome/tab_strip.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/kit/section_band.hpp"

namespace korvel::gallery {

// Where the tab-strip page's pointer rests: on the first row's third tab.
const ui::Point kTabStripPagePointer{520, 37};

namespace {

// Builds the workbench both rows start from. A tab's first value is an index into the connection
// rows, so their order matters: tab {0, Device{3}} is unit 3, "Inlet pump", of "Pump house". The
// map and decoder tabs belong to no connection and carry nullopt instead.
app::WorkbenchState tabs_world() {
    app::WorkbenchState app;
    app::ConnRow pump;
    pump.id = "pump-house";
    pump.name = "Pump house";
    pump.initials = "PH";
    pump.colour = app::Color32::rgb(0x4C, 0xB0, 0x6E);
    pump.transport = app::row_transport::Tcp{"10.0.4.21", 502};
    pump.units = {app::UnitRow{.name = "Inlet pump", .unit = 3}};
    app::ConnRow line;
    line.id = "line-2";
    line.name = "Line 2";
    line.initials = "L2";
    line.colour = app::Color32::rgb(0xE0, 0x8A, 0x3C);
    line.transport = app::row_transport::Serial{"ttyUSB0", "8N1", "", 19200};
    app.rows = {pump, line};
    app.tabs = {
        app::Tab{0, app::tab_kind::Bus{}},
        app::Tab{0, app::tab_kind::Device{3}},
        app::Tab{1, app::tab_kind::Traffic{}},
        app::Tab{std::nullopt, app::tab_kind::Map{"boiler-house-secondary-circuit-registers-rev-14.json"}},
        app::Tab{std::nullopt, app::tab_kind::Decoder{}},
    };
    app.active_tab = 1;
    return app;
}

// Draws one tab row in a horizontal scroll area. Actions raised by the tabs land in a local vector
// and are dropped on return, so a click cannot change the const workbench. The salt keeps the ids
// of the two rows apart and must differ between calls.
void strip(ui::Ui& page, const ui::Rect& r, const app::WorkbenchState& app, bool split, std::uint64_t salt) {
    std::vector<app::AppAction> actions;
    ui::TabStripInput in{app, app::marked_tab(app), split, false, std::nullopt, actions};
    ui::Ui host = page.child(r, ui::Flow::TopDown, salt);
    // Painted before the tabs, so that whatever they draw at the bottom edge lies over the rule.
    ui::paint_bottom_rule(host.painter(), r, ui::band_rule_color(host.theme(), ui::BandRule::Separator));
    ui::ScrollAreaSpec spec;
    spec.id_salt = salt;
    spec.horizontal = true;
    spec.vertical = false;
    // The content takes the full width of all tabs, not that of the view; a row wider than its
    // rectangle can then scroll.
    spec.content = ui::Size{ui::tab_strip_width(app, split), ui::kTabButtonHeight};
    ui::ScrollArea area(host, ui::Rect{r.x, r.y, r.width, ui::kTabButtonHeight}, spec);
    ui::show_tab_strip_row(area.ui(), area, in);
}

}  // namespace

void draw_tab_strip_page(ui::Ui& page) {
    static const app::WorkbenchState single = tabs_world();
    static const app::WorkbenchState grid = [] {
        app::WorkbenchState app = tabs_world();
        app.tabs.pop_back();  // the row fits
        app.editor.layout = app::PaneLayout::Grid2x2;
        // The panes hold copies of tabs, so this comes after the tab list is final. The third pane
        // stays empty and the map tab sits in no pane, which gives the row tabs both with and
        // without a place. Focused pane 1 holds tab 1, the same tab that is active.
        app.editor.panes = {app.tabs[0], app.tabs[1], std::nullopt, app.tabs[2]};
        app.editor.focused_pane = 1;
        return app;
    }();
    strip(page, ui::Rect{20, 20, 1060, 36}, single, false, 1);
    strip(page, ui::Rect{20, 90, 1060, 36}, grid, true, 2);

    // The context menu of the second row's first tab, as a secondary click opens it.
    ui::Ui probe = page.child(ui::Rect{20, 150, 300, 200}, ui::Flow::TopDown, 3);
    const ui::WidgetId menu = probe.id("tab-menu");
    // Opened again on every frame, ahead of show_popup and with the same id, so the menu stays up
    // even if something closed it.
    ui::open_popup(page.kit(), menu);
    const std::vector<ui::TabMenuItem> items =
        ui::tab_menu_items(0, grid.tabs.size(), true, grid.editor.panes, 0);
    // The anchor has no size, so the menu hangs from the point 60, 140, just under the second row,
    // which ends at 126.
    ui::show_popup(probe, menu,
                   ui::anchored_popup(ui::Rect{60, 140, 0, 0}, ui::Side::Below, ui::Side::Above, 0),
                   [&](ui::Ui& m) {
                       for (const ui::TabMenuItem& item : items) {
                           if (item.separator)
                               ui::menu_separator(m);
                           else
                               ui::menu_item(m, {.icon = item.icon,
                                                 .label = item.label,
                                                 .shortcut = item.shortcut,
                                                 .enabled = item.enabled});
                       }
                   });
}

}  // namespace korvel::gallery
