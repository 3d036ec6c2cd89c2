// The Explorer over the demo world, three times side by side: opened connections with a unit's tab
// active and the pointer on a unit row (its menu button shows), a query narrowing the tree, and a
// query that matches nothing.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/actions/actions.hpp"
#include "model/fixture/fixture.hpp"
#include "model/workbench/rows.hpp"
#include "ui/chrome/explorer.hpp"

namespace korvel::gallery {

// Over the second unit row of the bench connection in the first panel.
const ui::Point kExplorerPagePointer{150, 252};

namespace {

app::WorkbenchState demo_state() {
    app::WorkbenchState s;
    const app::StatusSnapshot snap = app::build_fixture();
    std::vector<engine::ConnectionProfile> profiles;
    for (const auto& c : snap.connections) profiles.push_back(c.profile);
    app::refresh_problem_summaries(s, profiles, snap.connections, snap.changed_at);
    for (std::size_t i = 0; i < s.sites.size(); ++i)
        s.expanded.insert(app::TreeNode{app::TreeNodeKind::Site, 0, i});
    for (std::size_t i = 0; i < s.rows.size(); ++i)
        if (s.rows[i].name == "Bench RS-485" || s.rows[i].name == "Simulator" ||
            s.rows[i].name == "Cold rooms, line A")
            s.expanded.insert(app::TreeNode{app::TreeNodeKind::Connection, 0, i});
    s.tabs.push_back(app::Tab{0, app::tab_kind::Device{10}});
    s.active_tab = 0;
    return s;
}

}  // namespace

void draw_explorer_page(ui::Ui& ui) {
    static const app::WorkbenchState state = demo_state();
    static std::string queries[] = {"", "  Cold ROOM ", "valve 9"};
    const ui::Rect area = ui.max_rect();
    ui.painter().fill(area, ui.theme().fill_base);
    std::vector<app::AppAction> ignored;
    float x = area.x;
    int salt = 1;
    for (std::string& q : queries) {
        ui::Ui panel = ui.child(ui::Rect{x, area.y, 300, area.height}, ui::Flow::TopDown, salt++);
        ui::ExplorerContext ctx{state, q, salt == 3, "bench", ignored};
        ui::show_explorer(panel, ctx);
        x += 310;
    }
}

}  // namespace korvel::gallery
