// Status bars over several application states: the workspace alone, a read-only serial line with bus
// load and failed devices while polling is paused, a live plant with alarms in another notation, and a
// bar with its open-connections popup open above it.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/kit/popup.hpp"

namespace korvel::gallery {
namespace {

app::ConnRow row(std::string id, std::string name, app::Color32 colour, app::RowTransport transport,
                 bool live) {
    app::ConnRow r;
    r.id = std::move(id);
    r.name = std::move(name);
    r.initials = r.name.substr(0, 1);
    r.colour = colour;
    r.transport = std::move(transport);
    r.interval_ms = 1000;
    r.live = live;
    return r;
}

app::StatusCrumb crumb(std::string text, bool first, bool mono) {
    app::StatusCrumb c;
    c.separator = first ? 0 : 1;
    c.text = std::move(text);
    c.emphasised = mono;
    return c;
}

struct Bar {
    app::WorkbenchState app;
    std::vector<app::StatusCrumb> crumbs;
};

std::vector<Bar> bars() {
    const app::Color32 violet = app::Color32::rgb(0x7B, 0x61, 0xD1),
                       teal = app::Color32::rgb(0x2B, 0xA8, 0x9C),
                       amber = app::Color32::rgb(0xE0, 0x9A, 0x2B);
    std::vector<Bar> out(4);

    out[0].crumbs = {crumb("0 connections \xC2\xB7 0 sites", true, false)};

    Bar& serial = out[1];
    serial.app.rows = {row("boiler", "Boiler room RS-485 line", violet,
                           app::row_transport::Serial{"ttyUSB0", "8N1", "FTDI FT232R", 19200}, true)};
    serial.app.rows[0].read_only = true;
    serial.app.rows[0].bus_busy = 37;
    serial.app.rows[0].problems = 2;
    serial.app.rows[0].interval_ms = 250;
    serial.app.polling = false;
    serial.app.tabs = {app::Tab{0, app::tab_kind::Device{3}}};
    serial.crumbs = {crumb("unit 3 \xC2\xB7 Boiler controller", true, true),
                     crumb("48 registers", false, false), crumb("12 ms", false, false)};

    Bar& plant = out[2];
    plant.app.rows = {
        row("plant", "Pump station north", teal, app::row_transport::Tcp{"10.20.0.17", 502}, true),
        row("mill", "Mill", amber, app::row_transport::Simulator{}, false)};
    plant.app.rows[0].live_plant = true;
    plant.app.rows[0].alarms = 1;
    plant.app.rows[0].interval_ms = 1500;
    plant.app.notation = core::AddressNotation::Modicon;
    plant.app.tabs = {app::Tab{0, app::tab_kind::Bus{}}};
    plant.crumbs = {crumb("TCP \xC2\xB7 10.20.0.17:502", true, true)};

    Bar& popup = out[3];
    popup.app.rows = {
        row("plant", "Pump station north", teal, app::row_transport::Tcp{"10.20.0.17", 502}, true),
        row("mill", "Mill", amber, app::row_transport::Simulator{}, false),
        row("boiler", "Boiler room RS-485 line", violet,
            app::row_transport::Serial{"ttyUSB0", "8N1", "", 19200}, true)};
    popup.app.tabs = {app::Tab{2, app::tab_kind::Bus{}}};
    popup.crumbs = {crumb("ttyUSB0", true, true)};
    return out;
}

}  // namespace

// Where the status bar page's pointer rests: on the first row of the open-connections popup.
const ui::Point kStatusBarPagePointer{300, 228};

void draw_status_bar_page(ui::Ui& page) {
    static std::vector<Bar> all = bars();
    const ui::Rect area = page.max_rect();
    std::vector<app::AppAction> actions;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The last bar lies along the bottom, with room above it for its popup.
        const float y =
            i + 1 < all.size() ? area.y + 20 + 46 * float(i) : area.y + area.height - ui::kStatusBarHeight;
        ui::Ui bar =
            page.child(ui::Rect{area.x, y, area.width, ui::kStatusBarHeight}, ui::Flow::LeftToRight, 40 + i);
        if (i + 1 == all.size()) ui::open_popup(page.kit(), bar.id("status-connections"));
        ui::StatusBarContext ctx{all[i].app, all[i].crumbs, 0, actions};
        ui::show_status_bar(bar, ctx);
    }
}

}  // namespace korvel::gallery
