// The registers view over the demo world: the bench's cold-room controller with a holding register
// selected and its inspector, at a wide and at a narrow width (the toolbar on two rows).
#include <optional>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/views/device/registers_view.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::gallery {

namespace {

// One snapshot and store feed two view states, which point at the same connection and unit. They
// differ in selection and kind: wide leaves its kind unset, narrow asks for coils.
struct RegistersWorld {
    app::StatusSnapshot status = app::build_fixture();
    app::Store store;
    app::DeviceViewState wide, narrow;
    RegistersWorld() {
        store.profiles.push_back(status.connections[0].profile);
        for (app::DeviceViewState* s : {&wide, &narrow}) {
            s->connection = "bench";
            s->unit = 10;
        }
        wide.selection = 3;
        narrow.selection = 0;
        narrow.kind = core::RegisterKind::Coil;
    }
};

}  // namespace

// Draws the view twice over one static world. The queue, actions, toast and modal are locals made
// anew for each draw, so whatever the view puts in them is dropped at the end, while selections
// and other view state persist.
void draw_registers_view_page(ui::Ui& page) {
    static RegistersWorld w;
    std::vector<engine::EngineCommand> queue;
    std::vector<app::AppAction> actions;
    std::optional<app::PendingToast> toast;
    std::optional<app::ModalRequest> modal;
    std::uint64_t last_request_id = 0;
    // Both views share this context, so the locals it is built from must live until the second has
    // been drawn.
    ui::ViewContext ctx{page.theme(), w.status, w.store, queue, actions, toast, modal, last_request_id};
    const engine::ConnStatus& conn = w.status.connections[0];
    const engine::UnitStatus& unit = conn.units[0];
    const ui::Rect all = page.max_rect();
    const ui::Rect left{all.x, all.y, 1240, all.height};
    // The 16 px between 1240 and 1256 hold the divider: 7 px free, a 2 px line, 7 px free. The
    // page must be wider than 1256 for the right view to have any width.
    const ui::Rect right{all.x + 1256, all.y, all.width - 1256, all.height};
    const auto kind_of = [](const app::DeviceViewState& s) {
        // An unset kind falls back to holding registers, which is what the wide view gets.
        return s.kind.value_or(core::RegisterKind::Holding);
    };
    {
        ui::Ui body = page.child(left, ui::Flow::TopDown, 1, true);
        ui::show_registers_view(body, ctx, w.wide, conn, unit, *unit.map, kind_of(w.wide));
    }
    page.painter().fill(ui::Rect{left.x + left.width + 7, all.y, 2, all.height}, page.theme().outline);
    {
        ui::Ui body = page.child(right, ui::Flow::TopDown, 2, true);
        ui::show_registers_view(body, ctx, w.narrow, conn, unit, *unit.map, kind_of(w.narrow));
    }
}

}  // namespace korvel::gallery
