// The editor area split 2 × 2 with one empty pane, while a tab is dragged over that pane.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/gallery.hpp"
#include "korvel/engine/shared.hpp"
#include "model/saved/state.hpp"
#include "ui/chrome/editor_area.hpp"
#include "ui/chrome/tab_strip.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::gallery {

// Builds a workbench with two connections and four tabs, then draws its editor area with a tab
// drag in progress. The state lives in one static EditorPage, so it carries over from frame to
// frame, and the area's contexts are rebuilt around it on each draw. Pane contents come through a
// callback that wraps the same state in a view context for the tab being shown.
const ui::Point kEditorAreaPagePointer{330, 520};

namespace {

struct EditorPage {
    EditorPage() {
        app::ConnRow plc;
        plc.id = "plc";
        plc.name = "Line 3 PLC";
        plc.initials = "L3";
        plc.colour = app::Color32::rgb(0x4C, 0xAF, 0x50);
        app::ConnRow meter;
        meter.id = "meter";
        meter.name = "Energy meters, building B (north wing)";
        meter.initials = "EM";
        meter.colour = app::Color32::rgb(0xE0, 0x9B, 0x3D);
        // Tabs name their connection by its index in this list: 0 is the PLC, 1 the meters. The
        // decoder tab belongs to none.
        app.rows = {plc, meter};
        app.tabs = {app::Tab{0, app::tab_kind::Device{17}}, app::Tab{1, app::tab_kind::Traffic{}},
                    app::Tab{std::nullopt, app::tab_kind::Decoder{}}, app::Tab{1, app::tab_kind::Bus{}}};
        app.active_tab = 1;
        app.editor.layout = app::PaneLayout::Grid2x2;
        // Needs app.tabs filled first. Pane 1 is focused and shows tab 1, in agreement with
        // active_tab; the Bus tab, index 3, is in no pane.
        app.editor.panes = {app.tabs[0], app.tabs[1], std::nullopt, app.tabs[2]};
        app.editor.focused_pane = 1;
    }
    app::WorkbenchState app;
    engine::SharedState status;
    std::optional<app::WelcomeRequest> welcome;
    app::Store store;
    std::vector<engine::EngineCommand> engine_queue;
    std::vector<app::AppAction> actions;
    std::optional<app::ModalRequest> modal;
    std::optional<app::PendingToast> toast;
    std::vector<app::ViewRequest> view_requests;
};

}  // namespace

void draw_editor_area_page(ui::Ui& ui) {
    static EditorPage page;
    // Nothing here carries out the actions, so the previous frame's are dropped before new ones
    // are queued.
    page.actions.clear();
    // The payload must match the tab list: index 3 is the Bus tab. It is set only when no drag is
    // under way, so a running one is not replaced.
    if (!ui.kit().has_drag_payload()) ui.kit().set_drag_payload(ui::TabDragPayload{"Bus", 3});
    const ui::TabBody tab_body = [&](ui::Ui& body, app::TabViewState& state) {
        ui::ViewContext view{ui.theme(),        page.status,     page.store, page.engine_queue,
                             page.actions,      page.toast,      page.modal, page.app.last_request_id,
                             page.app.notation, page.app.polling};
        ui::show_tab_body(body, view, state);
    };
    ui::PaneContext panes{page.status,        page.app.rows,      page.welcome, page.store,
                          page.app.tab_views, page.view_requests, tab_body};
    ui::EditorContext ctx{page.app, page.actions, panes};
    ui::show_editor_area(ui, ctx);
}

}  // namespace korvel::gallery
