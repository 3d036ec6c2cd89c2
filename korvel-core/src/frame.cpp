/*
 * Packs Modbus PDUs into the two wire framings, unit id plus CRC for RTU and MBAP header for TCP,
 * and takes such frames apart again. The split functions judge the bytes and return either the
 * unit id and PDU or the check that failed. The layout functions look only at the frame size, so
 * they can also place the fields of a truncated or damaged frame. Multi-byte header fields are
 * big-endian, while the CRC goes low byte first.
 */
#include "korvel/core/frame.hpp"
#include "korvel/core/overloaded.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace korvel::core {

namespace {

constexpr std::size_t kMbapHeader = 7;
// Bytes of the MBAP header up to and including the length field.
constexpr std::size_t kMbapBeforeUnit = 6;

// Must be the last step in building a frame, because the CRC covers the bytes present at the time
// of the call. A CRC of 0x1234 is appended as 34 12, the order split_rtu_frame reads back.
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
    // Three extra bytes: one for the unit id and two for the CRC.
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    append_crc(frame);
    return frame;
}

Bytes build_tcp_frame(std::uint16_t transaction_id, std::uint8_t unit, ByteView pdu) {
    // The length field counts the unit id as well as the PDU, so a 5-byte PDU gives length 6.
    const auto length = static_cast<std::uint16_t>(pdu.size() + 1);
    Bytes frame;
    frame.reserve(pdu.size() + kMbapHeader);
    frame.push_back(static_cast<std::uint8_t>(transaction_id >> 8));
    frame.push_back(static_cast<std::uint8_t>(transaction_id & 0xFF));
    // These two zero bytes are the protocol id, which split_tcp_frame requires to be 0.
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
    // The PDU goes into the buffer that already holds the unit id, so the CRC added afterwards
    // covers both.
    encode_request_pdu(r, frame);
    append_crc(frame);
    return frame;
}

Result<RtuFrame, FrameError> split_rtu_frame(ByteView frame) {
    // Unit id, function code and two CRC bytes at the least.
    if (frame.size() < 4) return err(FrameError{frame_error::TooShort{}});
    // For an 8-byte frame body is 6: the CRC covers bytes 0 to 5, sits in bytes 6 and 7, and the
    // PDU is the 5 bytes from index 1.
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
    // The protocol id is checked before the length, so a frame with both wrong is reported as
    // ProtocolId.
    if (protocol != 0) return err(FrameError{frame_error::ProtocolId{protocol}});
    const std::uint16_t length = be16(4);
    // Counted from the unit id on, as the length field is. A 12-byte frame must therefore carry
    // length 6; both missing and surplus bytes are refused.
    const std::size_t follows = frame.size() - kMbapBeforeUnit;
    if (length != follows) return err(FrameError{frame_error::Length{length, follows}});
    return TcpFrame{be16(0), frame[6], frame.subspan(kMbapHeader)};
}

namespace {

// [start, end) cut to a frame of `size` bytes.
ByteRange cut(std::size_t start, std::size_t end, std::size_t size) {
    // Clamping start first, then keeping end at or above it, turns a field beyond the frame into
    // an empty range at its end. With size 5, [4, 6) becomes [4, 5) and [7, 8) becomes [5, 5).
    start = std::min(start, size);
    return ByteRange{start, std::max(start, std::min(end, size))};
}

}  // namespace

bool FrameLayout::header_complete() const {
    return framing == Framing::Mbap ? size >= kMbapHeader : size >= 1;
}

// The pdu range is not tested because it overlaps function and data. A position that none of the
// tested ranges claims is reported as Data.
FramePart FrameLayout::part_of(std::size_t pos) const {
    if (address.contains(pos)) return FramePart::Address;
    if (transaction.contains(pos)) return FramePart::Transaction;
    if (protocol.contains(pos)) return FramePart::Protocol;
    if (length.contains(pos)) return FramePart::Length;
    if (unit_id.contains(pos)) return FramePart::UnitId;
    if (function.contains(pos)) return FramePart::Function;
    if (crc.contains(pos)) return FramePart::Crc;
    return FramePart::Data;
}

// An 8-byte RTU frame gives address [0, 1), function [1, 2), data [2, 6), crc [6, 8) and pdu [1,
// 6). Fields that the chosen framing lacks keep their default ranges.
FrameLayout frame_layout(std::size_t size, Framing framing) {
    FrameLayout l;
    l.framing = framing;
    l.size = size;
    if (framing == Framing::Mbap) {
        l.transaction = cut(0, 2, size);
        l.protocol = cut(2, 4, size);
        l.length = cut(4, kMbapBeforeUnit, size);
        l.unit_id = cut(kMbapBeforeUnit, kMbapHeader, size);
        l.function = cut(kMbapHeader, kMbapHeader + 1, size);
        l.data = cut(kMbapHeader + 1, size, size);
        l.pdu = cut(kMbapHeader, size, size);
        return l;
    }
    constexpr std::size_t kCrc = 2;
    // Same minimum as in split_rtu_frame. Below it the last bytes are not taken for a CRC, so a
    // 3-byte frame has data [2, 3).
    const bool has_crc = size >= 4;
    const std::size_t body_end = has_crc ? size - kCrc : size;
    l.address = cut(0, 1, size);
    l.function = cut(1, 2, size);
    l.data = cut(2, body_end, size);
    if (has_crc) l.crc = ByteRange{size - kCrc, size};
    // A frame too short for its CRC has no PDU to read: its place starts after the address.
    l.pdu = has_crc ? ByteRange{1, body_end} : cut(1, 1, size);
    return l;
}

// Cuts by position alone, so a PDU comes back even when the CRC or the MBAP fields are wrong; use
// the split functions where that matters.
ByteView frame_pdu(ByteView frame, Framing framing) {
    const ByteRange r = frame_layout(frame.size(), framing).pdu;
    return r.empty() ? ByteView{} : frame.subspan(r.start, r.size());
}

}  // namespace korvel::core
