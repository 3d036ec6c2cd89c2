/*
 * Checks how a Modbus request is laid out for each kind of link. The first test turns a transport
 * into its framing; the second hands a framing, a unit and a PDU to the frame builder and compares
 * the bytes, the positions still open until sending and the note about them. Taking the PDU back
 * out of the same bytes ties building and splitting together.
 */
#include "model/texts/request_frame.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RequestFrame, EachTransportFramesTheRequestAsItsLinkDoes) {
    engine::SimulatorTransport serial_sim;
    // Line settings are what switch a simulator from Mbap to Rtu; the default-constructed one in
    // the table has none.
    serial_sim.line = core::LineSettings{19200, 8, core::Parity::None, 1};
    const struct {
        const char* name;
        engine::TransportProfile transport;
        core::Framing framing;
    } cases[] = {
        {"modbus tcp", engine::TcpTransport{"10.0.0.5", 502, std::nullopt}, core::Framing::Mbap},
        {"serial rtu", engine::RtuTransport{"/dev/ttyUSB0", {}, false}, core::Framing::Rtu},
        {"rtu over tcp", engine::RtuOverTcpTransport{}, core::Framing::Rtu},
        {"simulator over tcp", engine::SimulatorTransport{}, core::Framing::Mbap},
        {"simulator on a line", serial_sim, core::Framing::Rtu},
    };
    for (const auto& c : cases) EXPECT_EQ(connection_framing(c.transport), c.framing) << c.name;
}

TEST(RequestFrame, BytesPlaceholdersAndNoteByFraming) {
    // Function 06 writes 0x28, that is 40, to register 3. These five bytes plus the unit give the
    // Mbap length of 6.
    const Bytes pdu{0x06, 0x00, 0x03, 0x00, 0x28};
    const struct {
        core::Framing framing;
        Bytes bytes;
        std::vector<std::size_t> at_send;
        std::optional<std::string_view> note;
    } cases[] = {
        // Transaction id (given at send), protocol 0, length = PDU + unit, unit, PDU.
        {core::Framing::Mbap,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x0A, 0x06, 0x00, 0x03, 0x00, 0x28},
         {0, 1},
         "transaction id assigned at send"},
        // Unit, PDU, CRC low byte first.
        {core::Framing::Rtu, {0x0A, 0x06, 0x00, 0x03, 0x00, 0x28, 0x78, 0xAF}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const RequestFrame f = request_frame(c.framing, 10, pdu);
        EXPECT_EQ(f.framing, c.framing);
        EXPECT_EQ(f.bytes, c.bytes) << int(c.framing);
        std::vector<std::size_t> at_send;
        // Goes two indexes past the end: an index outside the frame must answer false.
        for (std::size_t i = 0; i < f.bytes.size() + 2; ++i)
            if (assigned_at_send(f, i)) at_send.push_back(i);
        EXPECT_EQ(at_send, c.at_send) << int(c.framing);
        EXPECT_EQ(request_frame_note(f), c.note) << int(c.framing);
        // Mbap puts seven bytes before the PDU; Rtu puts one before it and two CRC bytes after.
        EXPECT_EQ(Bytes(core::frame_pdu(f.bytes, f.framing).begin(), core::frame_pdu(f.bytes, f.framing).end()),
                  pdu)
            << int(c.framing);
    }
    EXPECT_FALSE(request_frame_note(RequestFrame{}).has_value()) << "no frame, no note";
}

}  // namespace
}  // namespace korvel::app
