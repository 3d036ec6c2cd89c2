// The connection window over the demo world, one page per transport and one with the validation's
// messages at their fields.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/views/connection/connection_window.hpp"

namespace korvel::gallery {
namespace {

// The values index the page array in draw_shot, so they must stay consecutive from zero.
enum class ConnShot { Serial, Tcp, RtuOverTcp, Ssh, Simulator, Error, SerialTyped, SshKey, Discard };
// The count rests on Discard being last: its value is 8, so there are 9 slots. A shot added after
// it would index past the array unless this line names the new last value.
constexpr int kConnShots = static_cast<int>(ConnShot::Discard) + 1;

// A Modbus TCP form on its SSH tunnel section, through the demo's bastion.
void tunnel_through_bastion(app::ConnDialog& d) {
    // The transport is changed before the fields are filled, so whatever the change does to the
    // draft cannot undo them.
    app::change_transport(d, app::TransportKind::ModbusTcp);
    d.draft.host = "10.20.4.15";
    d.draft.ssh.enabled = true;
    d.draft.ssh.host = "bastion.plant.example";
    d.draft.ssh.user = "ops";
    // Replaces the Transport section that the constructor selects for every shot.
    d.section = app::ConnSection::SshTunnel;
}

// Holds everything the window reads or writes between frames, so one object must outlive all draws
// of its shot. The constructor sets up the dialog once, and draw only lends the members to the
// window.
struct ConnPage {
    engine::SharedState status = app::build_fixture();
    app::Store store;
    std::vector<engine::EngineCommand> queue;
    std::vector<app::AppAction> actions;
    std::optional<app::PendingToast> toast;
    std::uint64_t last_request_id = 0;
    app::modal::ConnectionWindow request;
    std::shared_ptr<app::ConnTestSender> held_sender;  // keeps the shown test running
    ui::ConnWindowServices services;                    // the page starts no listing and no test

    explicit ConnPage(ConnShot shot) {
        for (const engine::ConnStatus& c : status.connections) store.profiles.push_back(c.profile);
        // The simulator's page edits the demo's simulator, serving on its endpoints.
        if (shot == ConnShot::Simulator)
            for (const engine::ConnStatus& c : status.connections)
                if (engine::is_simulator(c.profile.transport)) request.editing = c.profile;
        // The dialog is opened from the request, so request.editing has to be set before this. The
        // request then owns the dialog, and d below is a reference into it.
        request.window = std::make_shared<app::ConnDialog>(app::open_conn_dialog(request));
        app::ConnDialog& d = *request.window;
        // Common starting values; the cases below override them where a shot needs something else.
        d.draft.name = "Cold rooms, line B";
        d.section = app::ConnSection::Transport;
        switch (shot) {
            case ConnShot::Serial: {
                // One string serves as both the listed port's path and the draft's path, so the
                // selection matches an entry of the list exactly. The braces round the case keep
                // this local out of the later cases, since a jump past its initialisation would
                // not compile.
                const std::string ftdi = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XQ2-if00-port0";
                d.ports.ports = {
                    {ftdi, "/dev/ttyUSB0", "FT232R USB UART", "0403:6001", "FTDI", "A10K3XQ2", 16u, false},
                    {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "/dev/ttyUSB1", "USB Serial",
                     "1a86:7523", std::nullopt, std::nullopt, std::nullopt, false},
                    {"/dev/ttyS0", "/dev/ttyS0", "Built-in UART", std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt, true},
                };
                d.ports.scan_started = true;
                d.draft.serial_path = ftdi;
                d.draft.framing = "8N1";
                d.test = app::conn_test::Done{{"Port opened \u00b7 ttyUSB0 at 19200 8N1", "", true, false}};
                break;
            }
            case ConnShot::Tcp:
                app::change_transport(d, app::TransportKind::ModbusTcp);
                d.draft.host = "192.168.50.10";
                d.test = app::conn_test::Done{{"Connected", "3 ms", true, false}};
                break;
            case ConnShot::RtuOverTcp:
                app::change_transport(d, app::TransportKind::RtuOverTcp);
                d.draft.host = "10.20.4.15";
                break;
            case ConnShot::Ssh:
                tunnel_through_bastion(d);
                {
                    // The receiver goes into the running test and the sender stays with the page.
                    // The inner block again limits the locals to this case.
                    auto [sender, receiver] = app::make_conn_test_channel();
                    held_sender = std::make_shared<app::ConnTestSender>(std::move(sender));
                    d.test = app::conn_test::Running{std::move(receiver), "Connecting through bastion.plant.example\u2026"};
                }
                break;
            case ConnShot::Simulator:
                // Puts back the simulator's own name, which the common name above has overwritten.
                // If no simulator was found to edit, the common name stays.
                d.draft.name = d.draft.editing ? d.draft.editing->name : d.draft.name;
                break;
            case ConnShot::SerialTyped:
                // A pseudo-terminal typed in, shown present; a second path refused; a failed test whose
                // reason wraps in the footer.
                d.ports.ports = {{"/dev/ttyS0", "/dev/ttyS0", "Built-in UART", std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, false}};
                d.ports.scan_started = true;
                d.draft.serial_path = "/dev/pts/3";
                // The typed path is not in the port list, so the result of its check is entered by
                // hand under the same path as the draft's.
                d.ports.unlisted.emplace("/dev/pts/3", app::NodeCheck{app::NodeKind::CharDevice, "/dev/pts/3"});
                // The refused text has its own field, so serial_path keeps the earlier path while
                // the error is shown.
                d.ports.typed = "/home/op/bridge.log";
                d.ports.typed_error = "/home/op/bridge.log is a regular file, not a serial port";
                d.test = app::conn_test::Done{{"Could not open /dev/pts/3",
                                               "Input/output error: the bridge closed its end before the line was "
                                               "set up",
                                               false, false}};
                break;
            case ConnShot::SshKey:
                tunnel_through_bastion(d);
                d.draft.ssh.auth = app::SshMethod::PrivateKey;
                d.draft.ssh.key_path = "~/.ssh/id_ed25519";
                break;
            case ConnShot::Discard:
                d.draft.site = "Plant North";
                d.section = app::ConnSection::General;
                break;
            case ConnShot::Error:
                app::change_transport(d, app::TransportKind::ModbusTcp);
                d.draft.name.clear();
                d.draft.host = "plc 7";
                d.draft.port = "70000";
                // Validation runs after the bad values are in place, so the messages are the
                // validator's own: an empty name, a host with a space, and port 70000, above the
                // limit of 65535. The port is kept as text, which lets it hold such a value.
                d.errors = app::validate_conn_draft(d.draft);
                break;
        }
        // Taken after the switch so that the shot's own values count as the starting point and the
        // form has no changes.
        d.initial = d.draft;
        // A name typed and Cancel pressed: the footer asks before the changes go.
        if (shot == ConnShot::Discard) {
            // Changed after the snapshot on purpose: initial keeps line B while the draft says
            // line C, which gives the question something to discard.
            d.draft.name = "Cold rooms, line C";
            d.confirm_discard = true;
        }
    }

    // The context is built anew on each draw around the page's members. Commands and actions the
    // window adds stay in those vectors, as nothing here carries them out.
    void draw(ui::Ui& page) {
        ui::ModalContext ctx{page.kit(), status, queue, actions, toast, last_request_id};
        ctx.store = &store;
        ctx.conn = &services;
        ui::show_connection_window(ctx, request);
    }
};

void draw_shot(ui::Ui& page, ConnShot which) {
    // Each shot is built on its first draw and then kept, so edits made in the window last from
    // frame to frame. The optional lets the page be constructed in place and leaves unopened shots
    // empty.
    static std::optional<ConnPage> pages[kConnShots];
    std::optional<ConnPage>& p = pages[static_cast<int>(which)];
    if (!p) p.emplace(which);
    p->draw(page);
}

}  // namespace

// The page functions take only the Ui, so each one binds a single shot.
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
void draw_conn_window_serial_typed_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::SerialTyped);
}
void draw_conn_window_ssh_key_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::SshKey);
}
void draw_conn_window_discard_page(ui::Ui& ui) {
    draw_shot(ui, ConnShot::Discard);
}

}  // namespace korvel::gallery
