// Empty panes of a split editor: a focused one offering the open tabs no pane shows, an unfocused one
// in a 3-column split with nothing to offer, one too short for its placeholder (it scrolls), and the
// pane badges.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/chrome/empty_pane.hpp"

namespace korvel::gallery {

namespace {

// Draws empty panes from two prepared workbenches, then a row of pane badges. Each workbench
// starts with the wanted number of tabs, at most the seven listed, and with every pane empty; the
// page then puts tabs into some panes, which decides what the remaining ones can offer. The
// workbenches are static and constant, so each frame draws the same state.
app::WorkbenchState panes_world(app::PaneLayout layout, std::size_t tabs) {
    app::WorkbenchState app;
    app::ConnRow pump;
    pump.id = "pump-house";
    pump.name = "Pump house";
    pump.colour = app::Color32::rgb(0x4C, 0xB0, 0x6E);
    pump.transport = app::row_transport::Tcp{"10.0.4.21", 502};
    pump.units = {app::UnitRow{.name = "Inlet pump", .unit = 3}};
    app.rows = {pump};
    const app::Tab all[] = {
        app::Tab{0, app::tab_kind::Bus{}},
        app::Tab{0, app::tab_kind::Device{3}},
        app::Tab{0, app::tab_kind::Traffic{}},
        app::Tab{std::nullopt, app::tab_kind::Map{"boiler-house-secondary-circuit-registers-rev-14.json"}},
        app::Tab{std::nullopt, app::tab_kind::Decoder{}},
        app::Tab{0, app::tab_kind::Scan{}},
        app::Tab{std::nullopt, app::tab_kind::Recordings{}},
    };
    for (std::size_t i = 0; i < tabs; ++i) app.tabs.push_back(all[i]);
    app.editor.layout = layout;
    app.editor.panes.assign(app::pane_count(layout), std::nullopt);
    return app;
}

// Actions queued by the body are discarded on return. The salt must differ between the panes of
// the page to keep their ids apart.
void pane(ui::Ui& page, const ui::Rect& r, const app::WorkbenchState& app, std::size_t index,
          std::uint64_t salt) {
    page.painter().fill(r, page.theme().fill_base);
    ui::Ui body = page.child(r, ui::Flow::TopDown, salt, true);
    std::vector<app::AppAction> actions;
    ui::show_empty_pane_body(body, app, index, actions);
}

}  // namespace

void draw_empty_pane_page(ui::Ui& page) {
    // One of seven tabs is placed, so the focused pane 1 has six left to offer.
    static const app::WorkbenchState grid = [] {
        app::WorkbenchState app = panes_world(app::PaneLayout::Grid2x2, 7);
        app.editor.panes[0] = app.tabs[1];
        app.editor.focused_pane = 1;
        return app;
    }();
    // Both tabs are already in panes 0 and 1, which leaves nothing for pane 2.
    static const app::WorkbenchState columns = [] {
        app::WorkbenchState app = panes_world(app::PaneLayout::Columns3, 2);
        app.editor.panes[0] = app.tabs[0];
        app.editor.panes[1] = app.tabs[1];
        return app;
    }();
    const ui::ThemeColors& t = page.theme();
    // Shows through the one-point gaps between the panes, such as x 420 to 421, as dividing lines.
    page.painter().fill(page.max_rect(), t.fill_popup);
    pane(page, ui::Rect{0, 0, 420, 440}, grid, 1, 1);
    pane(page, ui::Rect{421, 0, 300, 250}, columns, 2, 2);
    pane(page, ui::Rect{421, 251, 300, 189}, grid, 3, 3);

    // Badges: focused and not, one and two digits.
    float x = 740;
    for (std::size_t i : {0u, 1u, 3u, 11u}) {
        // The plate is centred on the badge's y of 25. It is painted before its badge, and starts
        // 15 points past the previous badge's advance (7 + 12 - 4), so it does not cover that
        // badge.
        page.painter().fill(ui::Rect{x - 4, 10, 44, 30}, t.fill_panel);
        x += ui::paint_pane_badge(page.painter(), i, i == 1, t, x, 25) + 7 + 12;
    }
}

}  // namespace korvel::gallery
