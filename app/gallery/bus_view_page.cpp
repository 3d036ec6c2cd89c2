// The Bus tab on the demo world: the bench's shared RS-485 line (four units, one backing off, the
// occupancy column), the irrigation PLC on Modbus TCP with its note and summary line, and the same TCP
// tab narrow, where the note stacks and the inspector goes under the table.
#include <string>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/kit/painter.hpp"
#include "ui/views/bus/bus_view.hpp"

namespace korvel::gallery {

namespace {

void bus_view_page(ui::Ui& page, app::BusViewState& state) {
    static engine::SharedState status = app::build_fixture();
    static app::Store store;
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    page.set_spacing(0, 0);
    const engine::ConnStatus* conn = engine::find_conn_status(status.connections, state.connection);
    if (conn) ui::show_bus_view(page, ctx, *conn, state);
}

}  // namespace

void draw_bus_view_page(ui::Ui& page) {
    static app::BusViewState state{"bench"};
    bus_view_page(page, state);
}

void draw_bus_view_tcp_page(ui::Ui& page) {
    static app::BusViewState state{"irr"};
    bus_view_page(page, state);
}

}  // namespace korvel::gallery
