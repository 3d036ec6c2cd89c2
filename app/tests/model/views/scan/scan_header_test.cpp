// The Scan tab header's summary of the line and its one description of a serial port.
#include "model/views/scan/scan_header.hpp"

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

namespace eng = korvel::engine;

// Checks how the Scan tab header puts a connection's transport into one line of text, and that a
// serial port is looked up a single time. Two small builders make the connection and its line
// settings, which go to scan_summary_text and ensure_scan_port_description. The lookup is a lambda
// handed in by the test, so no port needs to exist on the machine.
eng::ConnStatus sh_conn(eng::TransportProfile transport) {
    eng::ConnStatus c;
    c.profile.id = "c";
    c.profile.transport = std::move(transport);
    return c;
}

core::LineSettings sh_line(std::uint32_t baud, core::Parity parity) {
    core::LineSettings l;
    l.baud = baud;
    l.parity = parity;
    return l;
}

TEST(ScanHeader, SummaryTexts) {
    const PortDescription usb0{"ttyUSB0"};
    // No line settings are set here, so the summary ends after the address; the copy below adds
    // them and gains the baud and format part.
    eng::SimulatorTransport bare;
    bare.tcp_bind = "127.0.0.1:5020";
    eng::SimulatorTransport lined = bare;
    lined.line = sh_line(9600, core::Parity::None);
    const struct {
        const char* what;
        eng::TransportProfile transport;
        std::optional<PortDescription> port;
        std::string want;
    } cases[] = {
        {"serial", eng::RtuTransport{"/dev/ttyUSB0", sh_line(19200, core::Parity::Even)}, usb0,
         "ttyUSB0 \xC2\xB7 19200 8E1"},
        {"serial before its port is described",
         eng::RtuTransport{"/dev/x", sh_line(19200, core::Parity::Even)}, std::nullopt,
         " \xC2\xB7 19200 8E1"},
        {"Modbus TCP", eng::TcpTransport{"192.168.1.20", 502}, std::nullopt, "192.168.1.20:502"},
        {"RTU over TCP", eng::RtuOverTcpTransport{"10.20.4.15", 4001, sh_line(9600, core::Parity::Odd)},
         std::nullopt, "10.20.4.15:4001 \xC2\xB7 9600 8O1"},
        {"simulator", bare, std::nullopt, "127.0.0.1:5020"},
        {"simulator with a line", lined, std::nullopt, "127.0.0.1:5020 \xC2\xB7 9600 8N1"},
    };
    // The bytes C2 B7 in the wanted texts are the UTF-8 middle dot.
    for (const auto& c : cases) EXPECT_EQ(scan_summary_text(sh_conn(c.transport), c.port), c.want) << c.what;
}

TEST(ScanHeader, DescribesASerialPortOnce) {
    int calls = 0;
    const PortDescriber describe = [&](std::string_view path) {
        ++calls;
        EXPECT_EQ(path, "/dev/serial/by-id/usb-FTDI_X");
        return PortDescription{"ttyUSB3"};
    };
    // The description is kept in the view state, which is how the second call below knows that the
    // lookup has been done.
    ScanViewState state{"c"};
    const eng::ConnStatus serial = sh_conn(eng::RtuTransport{"/dev/serial/by-id/usb-FTDI_X", {}});
    ensure_scan_port_description(state, serial, describe);
    ensure_scan_port_description(state, serial, describe);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(state.port_description->kernel_name, "ttyUSB3");

    // A fresh state, so an empty description here comes from the TCP transport and not from an
    // earlier call.
    ScanViewState tcp_state{"c"};
    ensure_scan_port_description(tcp_state, sh_conn(eng::TcpTransport{"h", 502}), describe);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(tcp_state.port_description);
}

}  // namespace
}  // namespace korvel::app
