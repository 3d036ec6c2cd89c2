// The Chart sub-tab over the demo world's cold-room controller: wide, with the Series panel at the
// right, three temperatures plotted and the pointer resting on the plot; narrower, the panel giving
// way, the room temperature alone with its setpoint guide; and in one pane of a split, the panel under
// the chart.
#include <optional>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/views/device/device_chart.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::gallery {

namespace {

struct ChartPageWorld {
    engine::SharedState status = app::build_fixture();
    app::Store store;
    app::DeviceViewState state;
    ChartPageWorld(bool room_only) {
        state.connection = "bench";
        state.unit = 10;
        if (!room_only) return;
        const core::Map& map = *unit().map;
        for (std::size_t i = 0; i < map.registers.size(); ++i)
            if (map.registers[i].name == "temp_room") state.chart.selection = std::vector<std::size_t>{i};
    }
    const engine::UnitStatus& unit() const {
        for (const engine::UnitStatus& u : engine::find_conn_status(status.connections, "bench")->units)
            if (u.unit == 10) return u;
        return status.connections.front().units.front();
    }
    void draw(ui::Ui& page) {
        PageSinks sinks;
        ui::ViewContext ctx = sinks.context(page, status, store);
        ui::Ui body = page.child(page.max_rect(), ui::Flow::TopDown, 1, true);
        ui::show_device_chart(body, ctx, state, unit(), *unit().map);
    }
};

}  // namespace

const ui::Point kDeviceChartPagePointer{520, 180};

void draw_device_chart_page(ui::Ui& page) {
    static ChartPageWorld w(false);
    w.draw(page);
}

void draw_device_chart_narrow_page(ui::Ui& page) {
    static ChartPageWorld w(true);
    w.draw(page);
}

void draw_device_chart_pane_page(ui::Ui& page) {
    static ChartPageWorld w(false);
    w.draw(page);
}

}  // namespace korvel::gallery
