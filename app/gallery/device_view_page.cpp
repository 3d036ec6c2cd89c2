// The device tab over the demo world: the header at full width, with icon-only buttons and compact,
// and each banner: the failed connection, the silent unit, the alarm line, the map's note and the
// map that could not be loaded.
#include <array>
#include <optional>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/kit/painter.hpp"
#include "ui/views/device/device_view.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::gallery {

namespace {

engine::UnitStatus& unit_of(engine::SharedState& s, std::string_view conn, std::uint8_t unit) {
    for (engine::UnitStatus& u : engine::find_conn_status(s.connections, conn)->units)
        if (u.unit == unit) return u;
    return s.connections.front().units.front();
}

engine::SharedState page_status() {
    engine::SharedState s = app::build_fixture();
    engine::UnitStatus& broken = unit_of(s, "bench", 30);
    broken.map.reset();
    broken.map_error = "expected ',' or '}' at line 14, column 9";
    engine::UnitStatus& noted = unit_of(s, "irr", 2);
    core::Map map = *noted.map;
    map.note = "Sectors C and D only; the module answers on unit 2 after a power cycle.";
    noted.map = std::make_shared<const core::Map>(std::move(map));
    return s;
}

struct Body {
    ui::Rect rect;
    const char* connection;
    std::uint8_t unit;
};

}  // namespace

void draw_device_view_page(ui::Ui& page) {
    static engine::SharedState status = page_status();
    static app::Store store;
    static const std::array<Body, 7> bodies = {{
        {{10, 10, 1180, 170}, "bench", 10},   // full header
        {{10, 190, 600, 200}, "bench", 41},   // icon-only buttons, the silent unit
        {{620, 190, 570, 200}, "linea", 3},   // the alarm line, no mbpoll command
        {{10, 400, 330, 290}, "pump", 1},     // compact, the failed connection stacked
        {{350, 400, 420, 140}, "bench", 30},  // the map that could not be loaded
        {{780, 400, 410, 200}, "irr", 2},     // the map's note
        {{350, 550, 420, 140}, "bench", 99},  // a unit the connection does not have
    }};
    static std::array<app::DeviceViewState, 7> states = [] {
        std::array<app::DeviceViewState, 7> out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i].connection = bodies[i].connection;
            out[i].unit = bodies[i].unit;
        }
        return out;
    }();
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);

    const ui::ThemeColors& t = page.theme();
    std::uint64_t salt = 1;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        page.painter().stroke(bodies[i].rect, t.fill_subtle);
        ui::Ui body = page.child(bodies[i].rect, ui::Flow::TopDown, ++salt, true);
        ui::show_device_view(body, ctx, states[i]);
    }
}

}  // namespace korvel::gallery
