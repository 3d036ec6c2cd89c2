// The connection window in frames: filling new connections of each transport, editing one whose saved
// framing is none of the form's, the closing gestures, the keyboard's order and the masked secrets.
#include "ui/views/connection/connection_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/support/kit_harness.hpp"
#include "ui/support/modal_scene.hpp"
#include "support/temp_dir.hpp"

namespace korvel::ui {
namespace {

using testing::FrameDriver;
using testing::KitHarness;

// The modal host with a connection window in its slot, drawn by a harness.
struct ConnWindowScene : testing::ModalScene {
    KitHarness h{Size{1280, 800}};

    explicit ConnWindowScene(app::modal::ConnectionWindow request = {}) {
        modal = std::move(request);
        h.scene([this](Ui& ui) { draw(ui); });
        h.frames(3);
    }
    bool open() const { return modal.has_value(); }
    app::ConnDialog& dialog() { return *std::get<app::modal::ConnectionWindow>(*modal).window; }
    app::ConnDraft& draft() { return dialog().draft; }

    // The text field whose label reads `label`: a click in it past a short text, then typing.
    void fill(std::string_view label, std::string_view text) {
        const std::vector<PaintOp> labels = h.texts(label);
        ASSERT_FALSE(labels.empty()) << label;
        const Rect l = labels.front().rect;
        h.move_to(Point{l.x + 110, l.y + l.height + 6 + 16});
        h.press();
        h.release();
        h.type(text);
    }
    // A navigation row or any item by its label.
    void click(std::string_view label) {
        h.click(label);
        h.frame();
    }
    bool painted(std::string_view text) const { return !h.texts(text).empty(); }
};

engine::ConnectionProfile serial_7e1() {
    engine::ConnectionProfile p;
    p.id = "boiler";
    p.name = "Boiler room";
    p.site = "Plant";
    p.color = "#4FA25A";
    core::LineSettings line{9600, 7, core::Parity::Even, 1};
    p.transport = engine::RtuTransport{"/dev/ttyUSB3", line, false};
    p.devices = {engine::DeviceProfile{10}, engine::DeviceProfile{11}};
    return p;
}

TEST(ConnectionWindow, FillsAModbusTcpConnectionWithItsFirstDevice) {
    ConnWindowScene s;
    EXPECT_TRUE(s.painted("New connection"));
    s.h.type("Line B");  // the Name field has the focus from the first frame
    s.click("Modbus TCP");
    EXPECT_EQ(s.draft().transport, app::TransportKind::ModbusTcp);
    EXPECT_EQ(s.draft().port, "502");
    s.click("Network");
    s.fill("Host", "10.0.0.7");
    s.fill("Default unit ID", "");  // the unit became 1 with the transport; type a second digit
    s.h.type("7");
    s.h.click("Register map");
    EXPECT_EQ(s.draft().name, "Line B");
    EXPECT_EQ(s.draft().host, "10.0.0.7");
    EXPECT_EQ(s.draft().unit, "17");
    EXPECT_EQ(s.draft().timeout_ms, 1000u);
    EXPECT_TRUE(s.painted("Unit ID"));  // the heading of a network transport's first device
    EXPECT_TRUE(s.open());
}

TEST(ConnectionWindow, EditingATcpConnectionNamesItsTwoDevices) {
    engine::ConnectionProfile p;
    p.id = "press";
    p.name = "Press 4";
    p.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    p.devices = {engine::DeviceProfile{1}, engine::DeviceProfile{2}};
    ConnWindowScene s{app::modal::ConnectionWindow{p}};
    EXPECT_TRUE(s.painted("Edit Press 4"));
    s.click("Network");
    EXPECT_TRUE(s.painted("Devices"));
    EXPECT_TRUE(s.painted("1, 2"));  // the code span of "2 units on this connection: `1, 2`. …"
    EXPECT_EQ(s.h.item("Default unit ID"), nullptr);
    s.fill("Port", "0");
    EXPECT_EQ(s.draft().port, "5020");
}

// Services whose listings answer at once with `ports`, and whose tests run on the caller's thread.
struct InstantConnServices {
    std::vector<app::SerialPortEntry> ports;
    int listings = 0;
    int tests = 0;
    ConnWindowServices services;

    InstantConnServices() {
        services.start_port_scan = [this]() -> std::variant<app::PortScanReceiver, std::string> {
            ++listings;
            auto [sender, receiver] = app::make_report_channel<app::PortListing>();
            sender.send(app::PortListing(ports));
            return std::move(receiver);
        };
        services.test.start = [this](const char*, std::function<void()> body) -> std::optional<std::string> {
            ++tests;
            body();
            return std::nullopt;
        };
    }
};

app::SerialPortEntry window_port(std::string path, std::string device, std::string description,
                                 bool no_access = false) {
    app::SerialPortEntry p;
    p.path = std::move(path);
    p.device = std::move(device);
    p.description = std::move(description);
    p.no_access = no_access;
    return p;
}

TEST(ConnectionWindow, FillsASerialRtuConnectionWithANonDefaultFraming) {
    const std::string ftdi = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XQ2-if00-port0";
    InstantConnServices io;
    io.ports = {window_port(ftdi, "/dev/ttyUSB0", "FT232R USB UART"),
                window_port("/dev/ttyS0", "/dev/ttyS0", "Built-in UART")};
    ConnWindowScene s;
    s.conn = &io.services;
    s.h.type("Dryer");
    s.click("Serial port");
    s.h.frames(2);
    // The first listing runs once, by itself, and its first port fills the empty path.
    EXPECT_EQ(io.listings, 1);
    EXPECT_EQ(s.draft().serial_path, ftdi);
    EXPECT_TRUE(s.painted(ftdi));
    EXPECT_TRUE(s.painted("\u2192 ttyS0 \u00b7 Built-in UART"));
    s.click("/dev/ttyS0");
    EXPECT_EQ(s.draft().serial_path, "/dev/ttyS0");
    s.click("8N2");
    EXPECT_TRUE(s.painted("8 data bits, no parity, 2 stop bits"));
    s.click("Baud rate");
    s.click("9600");
    s.click("Inter-frame delay");
    s.click("10 ms");
    EXPECT_EQ(s.draft().framing, "8N2");
    EXPECT_EQ(s.draft().baud, 9600u);
    EXPECT_EQ(s.draft().inter_frame_us, 10000u);
    // The navigation row shows the line.
    EXPECT_TRUE(s.painted("9600 8N2"));
    s.click("General");
    s.click("Serial port");
    EXPECT_EQ(io.listings, 1);  // later listings only by Rescan
}

TEST(ConnectionWindow, APathTheListingMissesIsTypedAndTakenOnlyAsACharacterDevice) {
    InstantConnServices io;
    io.ports = {window_port("/dev/ttyS0", "/dev/ttyS0", "Built-in UART")};
    app::testing::TempDir dir;
    const std::string file = (dir / "bridge.log").string();
    app::testing::spit(dir / "bridge.log", "x");
    const std::string link = (dir / "ttyV0").string();
    std::filesystem::create_symlink("/dev/null", link);  // a character device outside the listing
    ConnWindowScene s;
    s.conn = &io.services;
    s.h.type("Bridge");
    s.click("Serial port");
    s.h.frames(2);
    ASSERT_EQ(s.draft().serial_path, "/dev/ttyS0");
    s.fill("Other path", file);
    s.click("Use");
    EXPECT_EQ(s.draft().serial_path, "/dev/ttyS0");
    EXPECT_TRUE(s.painted(file + " is a regular file, not a serial port"));
    // Enter takes a path as "Use" does; the row shows the device behind the link.
    s.dialog().ports.typed.clear();
    s.fill("Other path", link);
    s.h.frame();
    EXPECT_FALSE(s.painted(file + " is a regular file, not a serial port"));  // typing clears it
    s.h.key(ImGuiKey_Enter);
    s.h.frames(2);
    EXPECT_EQ(s.draft().serial_path, link);
    EXPECT_TRUE(s.painted(link));
    EXPECT_TRUE(s.painted("\u2192 /dev/null \u00b7 present"));
}

TEST(ConnectionWindow, APortWithoutAccessShowsHowToGetItAndRefusesSaveAndConnect) {
    InstantConnServices io;
    io.ports = {window_port("/dev/ttyUSB0", "/dev/ttyUSB0", "USB serial", true)};
    ConnWindowScene s;
    s.conn = &io.services;
    s.h.type("Dryer");
    s.click("Serial port");
    s.h.frames(2);
    EXPECT_TRUE(s.painted("permission denied"));  // the row's chip
    EXPECT_TRUE(s.painted("Permission denied opening /dev/ttyUSB0"));
    EXPECT_TRUE(s.painted("sudo usermod -aG dialout $USER"));
    s.click("Save and connect");
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.dialog().save_asked.has_value());
    EXPECT_TRUE(s.dialog().save_asked->connect);
    EXPECT_EQ(s.dialog().save_asked->denied_port, "/dev/ttyUSB0");
}

TEST(ConnectionWindow, TheTestReportsInTheFooterAndAnEditOfItsEndpointDropsIt) {
    InstantConnServices io;
    std::vector<std::pair<std::string, std::uint16_t>> dialled;
    io.services.test.probes.tcp = [&](const std::string& host, std::uint16_t port, std::chrono::milliseconds)
        -> core::Result<std::monostate, engine::TcpProbeError> {
        dialled.emplace_back(host, port);
        return std::monostate{};
    };
    ConnWindowScene s;
    s.conn = &io.services;
    // Without a name the test starts nothing and shows the name's message.
    s.click("Modbus TCP");
    s.click("Network");
    s.click("Test connection");
    EXPECT_EQ(io.tests, 0);
    EXPECT_EQ(s.dialog().section, app::ConnSection::General);
    EXPECT_TRUE(s.painted("Give the connection a name."));
    s.fill("Name", "Gateway");
    s.click("Network");
    s.fill("Host", "127.0.0.1");
    s.click("Test connection");
    s.h.frames(2);
    EXPECT_EQ(io.tests, 1);
    ASSERT_EQ(dialled.size(), 1u);
    EXPECT_EQ(dialled.front(), (std::pair<std::string, std::uint16_t>{"127.0.0.1", 502}));
    ASSERT_TRUE(std::holds_alternative<app::conn_test::Done>(s.dialog().test));
    const std::string title = std::get<app::conn_test::Done>(s.dialog().test).result.title;
    EXPECT_TRUE(s.painted(title));
    s.fill("Port", "5");
    s.h.frame();
    EXPECT_TRUE(std::holds_alternative<app::conn_test::None>(s.dialog().test));
    EXPECT_FALSE(s.painted(title));
}

TEST(ConnectionWindow, SaveIsAskedOfTheApplicationAndCancelDropsARunningTest) {
    InstantConnServices io;
    std::vector<std::function<void()>> held;  // started, never run: the test runs on
    io.services.test.start = [&](const char*, std::function<void()> body) -> std::optional<std::string> {
        held.push_back(std::move(body));
        return std::nullopt;
    };
    ConnWindowScene s;
    s.conn = &io.services;
    s.h.type("Gateway");
    s.click("Modbus TCP");
    s.click("Network");
    s.fill("Host", "10.0.0.7");
    s.click("Save");
    ASSERT_TRUE(s.dialog().save_asked.has_value());
    EXPECT_FALSE(s.dialog().save_asked->connect);
    s.dialog().save_asked.reset();
    s.click("Test connection");
    EXPECT_TRUE(std::holds_alternative<app::conn_test::Running>(s.dialog().test));
    EXPECT_FALSE(s.h.require("Test connection").enabled);
    EXPECT_TRUE(s.painted("Connecting…"));
    s.click("Cancel");
    ASSERT_TRUE(s.open());  // the typed connection is not thrown away unasked
    s.click("Discard changes");
    EXPECT_FALSE(s.open());
}

TEST(ConnectionWindow, FillsAnSshTunnelledConnectionWithoutEverDrawingThePassword) {
    constexpr std::string_view kPassword = "hunter2-secret";
    ConnWindowScene s;
    s.h.type("Remote PLC");
    s.click("RTU over TCP");
    s.click("SSH tunnel");
    // Off: the fields are shown greyed and take no input.
    s.fill("SSH host", "ignored");
    EXPECT_EQ(s.draft().ssh.host, "");
    s.click("Connect through an SSH tunnel");
    EXPECT_TRUE(s.draft().ssh.enabled);
    s.fill("SSH host", "bastion.plant.example");
    s.fill("Username", "ops");
    s.fill("SSH password", kPassword);
    EXPECT_TRUE(s.painted("Kept in memory for this session only"));
    EXPECT_EQ(s.draft().ssh.host, "bastion.plant.example");
    EXPECT_EQ(s.draft().ssh.user, "ops");
    EXPECT_EQ(s.draft().ssh.password.text(), kPassword);
    EXPECT_TRUE(s.painted("on"));  // the navigation row's detail
    // Neither the kit's drawing nor the items name the password, while it is edited and after.
    for (int pass = 0; pass < 2; ++pass) {
        for (const PaintOp& op : s.h.ops()) EXPECT_EQ(op.text.find(kPassword), std::string::npos);
        for (const ItemRecord& it : s.h.items()) EXPECT_EQ(it.label.find(kPassword), std::string::npos);
        s.click("General");
    }
    // The method switch keeps the typed texts.
    s.click("SSH tunnel");
    s.click("Private key");
    EXPECT_EQ(s.draft().ssh.auth, app::SshMethod::PrivateKey);
    EXPECT_EQ(s.draft().ssh.password.text(), kPassword);
    EXPECT_TRUE(s.painted("Kept in memory for this session only"));

    // Typed again and closed while it edits: nothing of it stays in the toolkit's editing buffers.
    s.click("Password");
    s.fill("SSH password", "x");
    ASSERT_TRUE(s.open());
    s.h.key(ImGuiKey_Escape);
    s.h.frame();
    ASSERT_TRUE(s.open());
    s.click("Discard changes");
    EXPECT_FALSE(s.open());
    const ImGuiInputTextState& st = GImGui->InputTextState;
    const std::string a(st.TextA.Data != nullptr ? st.TextA.Data : "",
                        std::size_t(std::max(0, st.TextA.Size)));
    const std::string initial(st.InitialTextA.Data != nullptr ? st.InitialTextA.Data : "",
                              std::size_t(std::max(0, st.InitialTextA.Size)));
    EXPECT_EQ(a.find("hunter2"), std::string::npos);
    EXPECT_EQ(initial.find("hunter2"), std::string::npos);
}

TEST(ConnectionWindow, TheSiteChooserListsTheKnownSitesOnce) {
    ConnWindowScene s;
    for (const char* site : {"North", "Bench", "North", ""}) {
        engine::ConnectionProfile p;
        p.site = site;
        s.store.profiles.push_back(p);
    }
    s.h.frame();
    s.click("Choose a site");
    EXPECT_TRUE(s.painted("Sites"));
    EXPECT_NE(s.h.item("North"), nullptr);
    std::size_t north = 0;
    for (const ItemRecord& it : s.h.items()) north += it.label == "North";
    EXPECT_EQ(north, 1u);
    s.click("North");
    EXPECT_EQ(s.draft().site, "North");
    EXPECT_EQ(s.h.item("North"), nullptr);  // closed by the pick
}

TEST(ConnectionWindow, EditingAndRenamingA7E1ConnectionKeepsItsFraming) {
    ConnWindowScene s{app::modal::ConnectionWindow{serial_7e1()}};
    EXPECT_EQ(s.draft().framing, "7E1");
    s.fill("Name", " 2");
    EXPECT_EQ(s.draft().name, "Boiler room 2");
    EXPECT_TRUE(s.painted("Edit Boiler room"));  // the saved name
    s.click("Serial port");
    EXPECT_TRUE(s.h.item("7E1") != nullptr);  // the saved framing is the fifth, selected chip
    EXPECT_TRUE(s.painted("9600 7E1"));
    s.h.move_to(Point{700, 450});  // the devices end the section: scrolled into view
    ImGui::GetIO().MouseWheel = -40;
    s.h.frames(3);
    EXPECT_TRUE(s.painted("2 units on this connection: "));
    EXPECT_EQ(s.draft().framing, "7E1");
    const engine::ConnectionProfile saved = app::profile_from_draft(s.draft(), "unused", "");
    EXPECT_EQ(std::get<engine::RtuTransport>(saved.transport).line,
              (core::LineSettings{9600, 7, core::Parity::Even, 1}));
    EXPECT_EQ(saved.name, "Boiler room 2");
    // Picking a framing replaces it.
    s.click("8E1");
    EXPECT_EQ(s.draft().framing, "8E1");
}

TEST(ConnectionWindow, ChangesAreNotThrownAwayByAStrayClickOrKey) {
    // Unchanged: every gesture closes.
    for (std::string_view how : {"backdrop", "Cancel", "Close", "escape"}) {
        ConnWindowScene s;
        s.h.dismiss(how);
        s.h.frame();
        EXPECT_FALSE(s.open()) << how;
    }
    // Changed: a click beside the window does nothing.
    ConnWindowScene s;
    s.h.type("Line B");
    s.h.dismiss("backdrop");
    s.h.frame();
    ASSERT_TRUE(s.open());
    EXPECT_FALSE(s.painted("Discard the changes to this connection?"));
    // Cancel, the close button and Escape ask; "Keep editing" and Escape go back to the form, with
    // the footer's buttons and what was typed; "Discard changes" closes without an action.
    for (std::string_view how : {"Cancel", "Close", "escape"}) {
        ConnWindowScene t;
        t.h.type("Line B");
        t.click("General");  // the Name field is left, as the typed text stands
        t.h.dismiss(how);
        t.h.frame();
        ASSERT_TRUE(t.open()) << how;
        EXPECT_TRUE(t.painted("Discard the changes to this connection?")) << how;
        EXPECT_FALSE(t.painted("Save and connect")) << how;
        t.click("Keep editing");
        EXPECT_FALSE(t.painted("Discard the changes to this connection?")) << how;
        EXPECT_TRUE(t.painted("Save and connect")) << how;
        t.h.dismiss(how);
        t.h.frame();
        t.h.key(ImGuiKey_Escape);
        t.h.frame();
        ASSERT_TRUE(t.open()) << how;
        EXPECT_FALSE(t.dialog().confirm_discard) << how;
        EXPECT_EQ(t.draft().name, "Line B") << how;
        t.h.dismiss(how);
        t.h.frame();
        t.click("Discard changes");
        EXPECT_FALSE(t.open()) << how;
        EXPECT_TRUE(t.actions.empty()) << how;
    }
}

TEST(ConnectionWindow, ATcpTestThatFailsAfterTheTransportChangedIsNeverShown) {
    InstantConnServices io;
    std::vector<std::function<void()>> held;  // the test runs on until the test lets it finish
    io.services.test.start = [&](const char*, std::function<void()> body) -> std::optional<std::string> {
        held.push_back(std::move(body));
        return std::nullopt;
    };
    io.services.test.probes.tcp = [](const std::string&, std::uint16_t, std::chrono::milliseconds)
        -> core::Result<std::monostate, engine::TcpProbeError> {
        return core::err(engine::TcpProbeError{engine::TcpProbeError::Stage::Connect, "Connection refused"});
    };
    ConnWindowScene s;
    s.conn = &io.services;
    s.h.type("Gateway");
    s.click("Modbus TCP");
    s.click("Network");
    s.fill("Host", "127.0.0.1");
    s.click("Test connection");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(s.painted("Connecting…"));
    s.click("General");
    s.click("Serial RTU");
    held.front()();  // the TCP check fails now, on a Serial RTU form
    s.h.frames(3);
    EXPECT_TRUE(std::holds_alternative<app::conn_test::None>(s.dialog().test));
    EXPECT_FALSE(s.painted("Could not connect to 127.0.0.1:502"));
    EXPECT_EQ(s.dialog().section, app::ConnSection::General);  // no jump to the serial port
}

TEST(ConnectionWindow, TheNavigationFollowsTheArrowKeys) {
    ConnWindowScene s;
    s.click("General");
    s.h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(s.dialog().section, app::ConnSection::Transport);
    s.h.key(ImGuiKey_UpArrow);
    s.h.key(ImGuiKey_UpArrow);
    EXPECT_EQ(s.dialog().section, app::ConnSection::Advanced);  // wrapped to the last row
    s.h.key(ImGuiKey_Home);
    EXPECT_EQ(s.dialog().section, app::ConnSection::General);
}

TEST(ConnectionWindow, TabMovesThroughTheFieldsInReadingOrder) {
    ConnWindowScene s;
    // From the Name field, which has the focus as the window opens: every field of the General section
    // in reading order, text fields included, then the footer.
    const std::vector<std::string> general{"Bench", "Choose a site", "Colour #4FA25A", "Colour #3574F0"};
    for (const std::string& next : general) {
        s.h.key(ImGuiKey_Tab);
        EXPECT_EQ(s.h.kit().focus().focused(), s.h.require(next).id) << next;
    }
    // Back into a text field by Shift-Tab: it edits with its text selected, and typing replaces it.
    s.h.key(ImGuiKey_Tab, true);
    s.h.key(ImGuiKey_Tab, true);
    s.h.key(ImGuiKey_Tab, true);
    EXPECT_EQ(s.h.kit().focus().focused(), s.h.require("Bench").id);
    s.h.type("North");
    EXPECT_EQ(s.draft().site, "North");

    // A section of fields and choices: host, port, then the time-out's choice.
    s.click("Modbus TCP");
    s.click("Network");
    s.fill("Host", "10.0.0.9");
    const std::vector<std::string> network{"502", "Response timeout"};
    for (const std::string& next : network) {
        s.h.key(ImGuiKey_Tab);
        EXPECT_EQ(s.h.kit().focus().focused(), s.h.require(next).id) << next;
    }
    EXPECT_EQ(s.draft().host, "10.0.0.9");
}

}  // namespace
}  // namespace korvel::ui
