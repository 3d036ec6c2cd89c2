#include "ui/chrome/editor_area.hpp"

namespace korvel::ui {

void show_editor_area(Ui& ui, EditorContext& ctx) {
    const std::optional<app::Tab> tab = app::current_tab(ctx.app);
    std::string conn_id;
    if (tab && tab->connection && *tab->connection < ctx.app.rows.size())
        conn_id = ctx.app.rows[*tab->connection].id;
    show_pane_content(ui, ctx.panes, tab, conn_id);
}

}  // namespace korvel::ui
