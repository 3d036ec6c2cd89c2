// The connection window over the demo world, one page per transport and one with the validation's
// messages at their fields.
#include <memory>
#include <optional>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/views/connection/connection_window.hpp"

namespace korvel::gallery {
namespace {

enum class ConnShot { Serial, Tcp, RtuOverTcp, Ssh, Simulator, Error };

struct ConnPage {
    engine::SharedState status = app::build_fixture();
    app::Store store;
    std::vector<engine::EngineCommand> queue;
    std::optional<app::PendingToast> toast;
    std::uint64_t last_request_id = 0;
    app::modal::ConnectionWindow request;

    explicit ConnPage(ConnShot shot) {
        for (const engine::ConnStatus& c : status.connections) store.profiles.push_back(c.profile);
        // The simulator's page edits the demo's simulator, serving on its endpoints.
        if (shot == ConnShot::Simulator)
            for (const engine::ConnStatus& c : status.connections)
                if (engine::is_simulator(c.profile.transport)) request.editing = c.profile;
        request.window = std::make_shared<app::ConnDialog>(app::open_conn_dialog(request));
        app::ConnDialog& d = *request.window;
        d.draft.name = "Cold rooms, line B";
        d.section = app::ConnSection::Transport;
        switch (shot) {
            case ConnShot::Serial:
                d.draft.serial_path = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
                d.draft.framing = "8N1";
                break;
            case ConnShot::Tcp:
                app::change_transport(d, app::TransportKind::ModbusTcp);
                d.draft.host = "192.168.50.10";
                break;
            case ConnShot::RtuOverTcp:
                app::change_transport(d, app::TransportKind::RtuOverTcp);
                d.draft.host = "10.20.4.15";
                break;
            case ConnShot::Ssh:
                app::change_transport(d, app::TransportKind::ModbusTcp);
                d.draft.host = "10.20.4.15";
                d.draft.ssh.enabled = true;
                d.draft.ssh.host = "bastion.plant.example";
                d.draft.ssh.user = "ops";
                d.section = app::ConnSection::SshTunnel;
                break;
            case ConnShot::Simulator:
                d.draft.name = d.draft.editing ? d.draft.editing->name : d.draft.name;
                break;
            case ConnShot::Error:
                app::change_transport(d, app::TransportKind::ModbusTcp);
                d.draft.name.clear();
                d.draft.host = "plc 7";
                d.draft.port = "70000";
                d.errors = app::validate_conn_draft(d.draft);
                break;
        }
        d.initial = d.draft;
    }

    void draw(ui::Ui& page) {
        ui::ModalContext ctx{page.kit(), status, queue, toast, last_request_id};
        ctx.store = &store;
        ui::show_connection_window(ctx, request);
    }
};

void draw_shot(ui::Ui& page, ConnShot which) {
    static std::optional<ConnPage> pages[6];
    std::optional<ConnPage>& p = pages[static_cast<int>(which)];
    if (!p) p.emplace(which);
    p->draw(page);
}

}  // namespace

void draw_conn_window_serial_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::Serial);
}
void draw_conn_window_tcp_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::Tcp);
}
void draw_conn_window_rtu_over_tcp_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::RtuOverTcp);
}
void draw_conn_window_ssh_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::Ssh);
}
void draw_conn_window_simulator_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::Simulator);
}
void draw_conn_window_error_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::Error);
}

}  // namespace korvel::gallery
