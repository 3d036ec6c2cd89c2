// The toolbar in its states, one bar under the other: a serial connection's device tab while a
// recording runs (tint and breadcrumb on wide windows), a workspace tab, no tab with some connections
// connected, an empty workbench, and the switcher's list open with the pointer on a row.
#include <vector>

#include "gallery/gallery.hpp"
#include "model/actions/actions.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/chrome/toolbar.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::gallery {
namespace {

namespace rt = app::row_transport;
namespace tk = app::tab_kind;

constexpr float kPitch = 64;  // from one bar's top to the next

app::ConnRow conn(std::string name, std::string initials, app::RowTransport transport, std::size_t site,
                  app::Color32 colour, bool live) {
    app::ConnRow r;
    r.id = name;
    r.name = std::move(name);
    r.initials = std::move(initials);
    r.transport = std::move(transport);
    r.site = site;
    r.colour = colour;
    r.live = live;
    return r;
}

app::WorkbenchState demo_rows() {
    app::WorkbenchState s;
    s.sites = {"North plant", "Test lab"};
    s.rows.push_back(conn("Feed pumps", "FP", rt::Serial{"/dev/ttyUSB0", "8N1", "", 9600}, 0,
                          app::Color32::rgb(0x3B, 0x82, 0xF6), true));
    s.rows.push_back(
        conn("Boiler room", "BR", rt::Tcp{"10.0.4.12", 502}, 0, app::Color32::rgb(0xE0, 0x8A, 0x2E), false));
    s.rows.push_back(conn("Cooling tower", "CT", rt::RtuOverTcp{"gw-3", 4001, "8E1", 19200}, 0,
                          app::Color32::rgb(0x22, 0xA0, 0x6B), true));
    s.rows.push_back(
        conn("Bench simulator", "BS", rt::Simulator{}, 1, app::Color32::rgb(0x9B, 0x5D, 0xE5), false));
    s.rows.push_back(
        conn("Spare line", "SL", rt::Tcp{"10.0.9.1", 502}, 1, app::Color32::rgb(0xD9, 0x48, 0x5F), false));
    return s;
}

void bar(ui::Ui& page, float y, app::WorkbenchState& state, std::uint64_t salt, bool open_list = false) {
    state.light = !ui::dark_mode();
    std::vector<app::AppAction> actions;
    ui::Ui top = page.child(ui::Rect{0, y, page.max_rect().width, 40}, ui::Flow::TopDown, salt);
    if (open_list) ui::open_popup(top.kit(), ui::toolbar_switcher_popup_id(top));
    ui::ToolbarContext ctx{state, actions};
    ui::show_toolbar(top, ctx);
}

}  // namespace

void draw_toolbar_page(ui::Ui& page) {
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    const double now = page.kit().now();

    static app::WorkbenchState device = [] {
        app::WorkbenchState s = demo_rows();
        s.tabs.push_back(app::Tab{0, tk::Device{3}});
        return s;
    }();
    device.recording_started = now - 3725.5;
    bar(page, 0, device, 1);

    static app::WorkbenchState workspace = [] {
        app::WorkbenchState s = demo_rows();
        s.tabs.push_back(app::Tab{std::nullopt, tk::Decoder{}});
        return s;
    }();
    bar(page, kPitch, workspace, 2);

    static app::WorkbenchState no_tab = demo_rows();
    bar(page, 2 * kPitch, no_tab, 3);

    static app::WorkbenchState empty;
    bar(page, 3 * kPitch, empty, 4);

    static app::WorkbenchState listed = [] {
        app::WorkbenchState s = demo_rows();
        s.tabs.push_back(app::Tab{2, tk::Traffic{}});
        return s;
    }();
    bar(page, 4 * kPitch, listed, 5, true);
}

// On the second row of the open list.
const ui::Point kToolbarPagePointer{120, 4 * kPitch + 40 + 4 + 5 + 26 + 28 + 14};

}  // namespace korvel::gallery
