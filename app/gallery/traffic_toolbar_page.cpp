// The traffic toolbar in its four forms, one above the other: full width with a unit chosen, compact with
// Errors only on, folded into the More menu while paused, and in two rows.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "korvel/core/frame.hpp"
#include "ui/kit/painter.hpp"
#include "ui/views/traffic/traffic_toolbar.hpp"

namespace korvel::gallery {

namespace {

// Draws four traffic toolbars over one handmade status, each with its own view state. The status
// holds a single connection, "plc", with five units and eight frames, and the view states name
// that same id, so the two must change together. Status and states are static, so changes made
// through a toolbar last into later frames.
engine::SharedState traffic_toolbar_page_status() {
    engine::SharedState s;
    s.revision = 1;
    engine::ConnStatus c;
    c.profile.id = "plc";
    c.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    for (std::uint8_t u : {1, 2, 7, 12, 31}) {
        engine::UnitStatus unit;
        unit.unit = u;
        c.units.push_back(std::move(unit));
    }
    for (std::uint64_t seq = 1; seq <= 8; ++seq) {
        engine::FrameRecord f;
        // Frame 5 gets another function code than the rest, so the traffic is not all of one kind.
        const std::uint8_t fc = seq == 5 ? 0x2B : 3;
        f.request = core::build_tcp_frame(1, 1, std::vector<std::uint8_t>{fc, 0x00, 0x00, 0x00, 0x02});
        f.seq = seq;
        f.unit = 1;
        f.function = fc;
        c.frames.push(std::move(f));
    }
    s.connections.push_back(std::move(c));
    return s;
}

}  // namespace

void draw_traffic_toolbar_page(ui::Ui& page) {
    static engine::SharedState status = traffic_toolbar_page_status();
    static app::Store store;
    static std::vector<app::TrafficViewState> states = [] {
        std::vector<app::TrafficViewState> v(4, app::TrafficViewState{"plc"});
        // The units filtered here, 7 and 1, are both among the connection's units.
        v[0].unit_filter = 7;
        v[1].errors_only = true;
        v[2].pause_limit = 8;
        v[3].unit_filter = 1;
        return v;
    }();
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);
    const ui::ThemeColors& t = page.theme();
    page.painter().fill(page.max_rect(), t.fill_base);
    const float widths[] = {1260, 760, 560, 340};
    float y = 20;
    std::uint64_t salt = 0x7b00u;
    // Pairs each width with the state at the same index, so both lists need four entries. Bars 100
    // high at steps of 110 leave gaps of 10, with tops at 20, 130, 240 and 350.
    for (std::size_t i = 0; i < 4; ++i) {
        const ui::Rect r{20, y, widths[i], 100};
        page.painter().fill(r, t.fill_panel);
        ui::Ui body = page.child(r, ui::Flow::TopDown, ++salt, true);
        ui::show_traffic_toolbar(body, ctx, states[i]);
        y += 110;
    }
}

}  // namespace korvel::gallery
