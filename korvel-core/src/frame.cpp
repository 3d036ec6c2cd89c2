#include "korvel/core/frame.hpp"
#include "korvel/core/overloaded.hpp"

#include <fmt/format.h>

namespace korvel::core {

namespace {

constexpr std::size_t kMbapHeader = 7;
// Bytes of the MBAP header up to and including the length field.
constexpr std::size_t kMbapBeforeUnit = 6;

void append_crc(Bytes& frame) {
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

}  // namespace

std::string to_string(const FrameError& e) {
    return std::visit(Overloaded{
                          [](const frame_error::TooShort&) { return std::string("frame too short"); },
                          [](const frame_error::CrcMismatch& x) {
                              return fmt::format("CRC mismatch: computed 0x{:04X}, received 0x{:04X}",
                                                 x.computed, x.received);
                          },
                          [](const frame_error::ProtocolId& x) {
                              return fmt::format("MBAP protocol id {}, expected 0", x.protocol_id);
                          },
                          [](const frame_error::Length& x) {
                              return fmt::format("MBAP length {}, but {} bytes follow", x.length, x.follows);
                          },
                      },
                      e);
}

Bytes build_rtu_frame(std::uint8_t unit, ByteView pdu) {
    Bytes frame;
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    append_crc(frame);
    return frame;
}

Bytes build_tcp_frame(std::uint16_t transaction_id, std::uint8_t unit, ByteView pdu) {
    const auto length = static_cast<std::uint16_t>(pdu.size() + 1);
    Bytes frame;
    frame.reserve(pdu.size() + kMbapHeader);
    frame.push_back(static_cast<std::uint8_t>(transaction_id >> 8));
    frame.push_back(static_cast<std::uint8_t>(transaction_id & 0xFF));
    frame.push_back(0);
    frame.push_back(0);
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length & 0xFF));
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

Bytes request_to_rtu_frame(std::uint8_t unit, const Request& r) {
    Bytes frame{unit};
    encode_request_pdu(r, frame);
    append_crc(frame);
    return frame;
}

Result<RtuFrame, FrameError> split_rtu_frame(ByteView frame) {
    // Unit id, function code and two CRC bytes at the least.
    if (frame.size() < 4) return err(FrameError{frame_error::TooShort{}});
    const std::size_t body = frame.size() - 2;
    const std::uint16_t computed = crc16(frame.first(body));
    const auto received =
        static_cast<std::uint16_t>(frame[body] | (static_cast<unsigned>(frame[body + 1]) << 8));
    if (computed != received) return err(FrameError{frame_error::CrcMismatch{computed, received}});
    return RtuFrame{frame[0], frame.subspan(1, body - 1)};
}

Result<TcpFrame, FrameError> split_tcp_frame(ByteView frame) {
    // Without the whole header there is no unit id to give back.
    if (frame.size() < kMbapHeader) return err(FrameError{frame_error::TooShort{}});
    const auto be16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>((static_cast<unsigned>(frame[at]) << 8) | frame[at + 1]);
    };
    const std::uint16_t protocol = be16(2);
    if (protocol != 0) return err(FrameError{frame_error::ProtocolId{protocol}});
    const std::uint16_t length = be16(4);
    const std::size_t follows = frame.size() - kMbapBeforeUnit;
    if (length != follows) return err(FrameError{frame_error::Length{length, follows}});
    return TcpFrame{be16(0), frame[6], frame.subspan(kMbapHeader)};
}

}  // namespace korvel::core
