// The not-connected panel in three tab bodies: a Modbus TCP device that refused (with the sentence
// about its TCP slots), a serial line whose failure carries a second text, and a body narrower than
// the panel's least width; and a fourth body whose connection was removed.
#include <optional>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/kit/painter.hpp"
#include "ui/views/connect_failure.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::gallery {

namespace {

engine::ConnStatus failed(std::string id, engine::TransportProfile transport, engine::link_state::Failed f) {
    engine::ConnStatus s;
    s.profile.id = std::move(id);
    s.profile.transport = std::move(transport);
    s.link = std::move(f);
    return s;
}

}  // namespace

void draw_not_connected_page(ui::Ui& page) {
    static engine::SharedState status = [] {
        engine::SharedState s;
        s.changed_at = 4000 * engine::micros_per_second;
        s.connections.push_back(
            failed("plc", engine::TcpTransport{"10.0.0.5", 502, std::nullopt},
                   {"Connection refused (os error 111)", std::nullopt, 3875 * engine::micros_per_second}));
        s.connections.push_back(
            failed("line", engine::RtuTransport{"/dev/ttyUSB0", {}, false},
                   {"No such file or directory (os error 2)", "Plug the adapter in or pick another port.",
                    3999 * engine::micros_per_second}));
        return s;
    }();
    static app::Store store;
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, store);

    const ui::ThemeColors& t = page.theme();
    struct Body {
        ui::Rect rect;
        const char* connection;
    };
    const Body bodies[] = {{{20, 20, 560, 300}, "plc"},
                           {{600, 20, 460, 300}, "line"},
                           {{20, 340, 220, 300}, "plc"},
                           {{260, 340, 400, 300}, "removed"}};
    std::uint64_t salt = 1;
    for (const Body& b : bodies) {
        page.painter().stroke(b.rect, t.fill_subtle);
        ui::Ui body = page.child(b.rect, ui::Flow::TopDown, ++salt, true);
        app::TabViewState state = app::BusViewState{b.connection};
        ui::show_tab_body(body, ctx, state);
    }
}

}  // namespace korvel::gallery
