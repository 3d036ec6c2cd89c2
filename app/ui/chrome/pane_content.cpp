/*
 * Fills a pane with either a start page or its tab's view, and hands on what the user asked for
 * there. A tab's state is created when it is first shown and found again by the tab afterwards.
 * Requests are gathered after the view has been drawn, so those it makes in this frame are
 * included.
 */
#include "ui/chrome/pane_content.hpp"

#include <algorithm>
#include <iterator>
#include <variant>

#include "model/actions/take_requests.hpp"
#include "ui/chrome/welcome.hpp"

namespace korvel::ui {

namespace {

void show_start_page(Ui& ui, PaneContext& ctx, StartPage page) {
    const Rect area = ui.available();
    const Rect pane = ui.allocate_rect(Size{std::max(area.width, 1.0f), std::max(area.height, 1.0f)});
    if (page == StartPage::KeyHints) {
        show_key_hints(ui, pane);
        return;
    }
    // Assigned only when there is a request, so a pane without one does not erase what another
    // pane asked for in the same frame.
    if (auto request =
            show_welcome_start(ui, pane, ctx.store.profiles, ctx.status.connections, ui.kit().screen().width))
        ctx.welcome = std::move(*request);
}

}  // namespace

StartPage start_page_for(const std::vector<engine::ConnStatus>& statuses) {
    // One connected or serving link is enough; with no connections at all the result is the
    // welcome page.
    const bool live = std::any_of(statuses.begin(), statuses.end(), [](const engine::ConnStatus& s) {
        return std::holds_alternative<engine::link_state::Connected>(s.link) ||
               std::holds_alternative<engine::link_state::Serving>(s.link);
    });
    return live ? StartPage::KeyHints : StartPage::Welcome;
}

void show_pane_content(Ui& ui, PaneContext& ctx, const std::optional<app::Tab>& tab,
                       const std::string& connection_id) {
    if (!tab) {
        show_start_page(ui, ctx, start_page_for(ctx.status.connections));
        return;
    }
    auto it = ctx.views.find(*tab);
    // `connection_id` is used only when the state is made; a later change of it does not reach an
    // existing state.
    if (it == ctx.views.end())
        it = ctx.views.emplace(*tab, app::init_tab_view_state(*tab, connection_id)).first;

    // A scope of the tab's own, so that its widgets keep their memory wherever the tab is shown.
    const Rect area = ui.available();
    const Rect region = ui.allocate_rect(Size{std::max(area.width, 1.0f), std::max(area.height, 1.0f)});
    Ui body = ui.child(region, Flow::TopDown, app::TabHash{}(*tab), true);
    if (ctx.tab_body) ctx.tab_body(body, it->second);

    std::vector<app::ViewRequest> taken = app::take_view_requests(it->second, tab->connection);
    std::move(taken.begin(), taken.end(), std::back_inserter(ctx.view_requests));
}

}  // namespace korvel::ui
