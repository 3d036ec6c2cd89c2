// The bus panel of the demo bench line: its figures, a disabled unit, a unit that does not answer, the
// FTDI latency notice and the timeline; in "Last cycle" mode on a narrow page, where the strip takes
// two columns and the notices put their buttons below the text.
#include <string>
#include <utility>

#include "gallery/gallery.hpp"
#include "korvel/core/planner.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/views/bus/bus_panel.hpp"

namespace korvel::gallery {

namespace {

engine::SharedState bus_panel_page_status() {
    engine::SharedState s = app::build_fixture();
    engine::ConnStatus& bench = s.connections[0];
    bench.units[2].state = engine::unit_state::Disabled{};
    bench.units[2].enabled = false;
    return s;
}

app::BusViewState bus_panel_page_state(const engine::ConnStatus& conn, bool full_cycle) {
    app::BusViewState st{conn.profile.id};
    for (const engine::UnitStatus& u : conn.units)
        st.reads_per_unit.emplace_back(u.unit, u.map ? core::plan_read_blocks(*u.map) : std::vector<core::ReadBlock>{});
    st.timeouts_per_unit = {app::UnitTimeouts{8, 41, 899'300'000}};
    st.adapter_latency_us = 3400;
    st.port_description = app::PortDescription{"ttyUSB0", "FTDI FT232R", true, 16, false};
    st.full_cycle = full_cycle;
    return st;
}

void bus_panel_page(ui::Ui& page, bool full_cycle) {
    static engine::SharedState status = bus_panel_page_status();
    const app::BusViewState state = bus_panel_page_state(status.connections[0], full_cycle);
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    page.set_spacing(0, 0);
    // The page's figures are given: the tab's step does not run.
    const app::BusPanelFrame panel = app::bus_panel_frame(state, status.connections[0], status.changed_at,
                                                          core::AddressNotation::Protocol);
    app::BusPanelInput dropped;
    ui::show_bus_timeline(page, panel, dropped);
}

}  // namespace

void draw_bus_panel_page(ui::Ui& page) {
    bus_panel_page(page, false);
}

void draw_bus_panel_cycle_page(ui::Ui& page) {
    bus_panel_page(page, true);
}

}  // namespace korvel::gallery
