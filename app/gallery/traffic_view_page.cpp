// The traffic table of the demo world's bench line: its header with the counts and the RTU legend, the
// frames newest first with a timed-out exchange, an exception and a CRC mismatch among them, and the
// selected exchange in the side inspector.
#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/views/traffic/traffic_view.hpp"

namespace korvel::gallery {

void draw_traffic_view_page(ui::Ui& page) {
    static engine::SharedState status = app::build_fixture();
    static app::Store store;
    static app::TrafficViewState state = [] {
        app::TrafficViewState s;
        s.connection = "bench";
        // 09:41:00.000 local at the engine's time base: the page shows the same times on every run.
        const std::int64_t day = 20'000LL * 86'400 * 1'000'000;
        const std::int64_t zone = app::local_wall_us(day) - day;
        for (engine::ConnStatus& c : status.connections)
            for (engine::FrameRecord& f : c.frames.records)
                f.start_wall_us = day + (9 * 3600 + 41 * 60) * 1'000'000LL - zone + std::int64_t(f.start_us);
        const engine::ConnStatus* conn = engine::find_conn_status(status.connections, s.connection);
        if (conn != nullptr && conn->frames.size() > 3) s.selected_frame = conn->frames.records.end()[-3].seq;
        return s;
    }();
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);
    ui::show_traffic_view(page, ctx, state.connection, std::nullopt, state);
}

}  // namespace korvel::gallery
