// The Scan tab's Unit IDs mode: a serial line behind an FTDI adapter with a scan under way (the
// time-out advice, a refused Start, rows configured, guessed and unknown), and an idle TCP tab at a
// narrow width, whose header wraps.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gallery/gallery.hpp"
#include "korvel/core/sample_maps.hpp"
#include "ui/kit/painter.hpp"
#include "ui/views/scan/scan_view.hpp"

namespace korvel::gallery {

namespace {

// Draws the scan view twice from a made-up engine state and store. The two draw functions call the
// same builders, but each keeps its results in its own function-local statics, built on the first
// draw and reused after that. The scan in the state belongs to "cold-line", so the second page,
// which shows "plc", is a connection that is not being scanned. Sinks and view context are made
// anew for each frame.
engine::ConnStatus unit_scan_page_conn(std::string id, engine::TransportProfile transport) {
    engine::ConnStatus c;
    c.profile.id = std::move(id);
    c.profile.transport = std::move(transport);
    return c;
}

engine::SharedState unit_scan_page_status() {
    engine::SharedState s;
    s.revision = 3;
    s.changed_at = 90'000'000;
    core::LineSettings line;
    line.baud = 19200;
    line.parity = core::Parity::Even;
    engine::ConnStatus serial = unit_scan_page_conn("cold-line", engine::RtuTransport{"/dev/ttyUSB0", line});
    // Both pairs need the same type for the braced list to form a range, hence the u on each
    // average. 12'000 µs is 12 ms.
    for (auto [unit, avg] : {std::pair{1, 12'000u}, std::pair{2, 18'000u}}) {
        engine::UnitStatus u;
        u.unit = std::uint8_t(unit);
        u.name = "Cold room " + std::to_string(unit);
        u.map_file = std::string(core::kColdRoomMapFile);
        u.stats.avg_us = avg;
        serial.units.push_back(std::move(u));
    }
    s.connections.push_back(std::move(serial));
    // The order of the two pushes matters: the pages pick "cold-line" as connections[0] and "plc"
    // as connections[1].
    s.connections.push_back(unit_scan_page_conn("plc", engine::TcpTransport{"192.168.1.20", 502}));

    engine::ScanState scan;
    scan.connection_id = "cold-line";
    scan.params = engine::scan_params::UnitIds{1, 20, true, 50};
    scan.started_us = 80'000'000;
    scan.done = 11;
    scan.total = 20;
    scan.running = true;
    // Unit 1 is also configured above; 4, 7 and 9 are not. Unit 7 answered with an exception,
    // which still gives it a row. Read as signed words, 0xFF48 is -184 and 0xFF4C is -180.
    scan.unit_rows = {engine::UnitScanRow{1, engine::ScanAnswered{0xFF48}, 12'400},
                      engine::UnitScanRow{4, engine::ScanAnswered{0xFF4C}, 17'600},
                      engine::UnitScanRow{7, engine::ScanException{2}, 15'100},
                      engine::UnitScanRow{9, engine::ScanAnswered{0x7FFF}, 16'900}};
    s.scan = std::move(scan);
    return s;
}

app::Store unit_scan_page_store() {
    app::Store store;
    for (auto& [file, map] : core::sample_maps())
        store.map_files.emplace(file, std::make_shared<const core::Map>(std::move(map)));
    return store;
}

}  // namespace

void draw_unit_scan_page(ui::Ui& page) {
    static engine::SharedState status = unit_scan_page_status();
    static app::Store store = unit_scan_page_store();
    static app::ScanViewState busy = [] {
        app::ScanViewState s{"cold-line"};
        s.to_text = "20";
        s.timeout_text = "20";
        s.port_description = app::PortDescription{"ttyUSB0", "FTDI FT232R", true, 16, false};
        s.error_text = "timeout must be 10 to 5000 ms";
        return s;
    }();
    PageSinks sinks;
    // Declared before the context made from it, so it is destroyed after it.
    ui::ViewContext ctx = sinks.context(page, status, store);
    // The background goes first; painted later it would cover the view.
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    page.set_spacing(0, 0);
    ui::show_scan_view(page, ctx, status.connections[0], busy);
}

void draw_unit_scan_idle_page(ui::Ui& page) {
    static engine::SharedState status = unit_scan_page_status();
    static app::Store store = unit_scan_page_store();
    static app::ScanViewState idle{"plc"};
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    page.set_spacing(0, 0);
    ui::show_scan_view(page, ctx, status.connections[1], idle);
}

}  // namespace korvel::gallery
