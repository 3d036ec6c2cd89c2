#pragma once
// RTU and MBAP (Modbus TCP) framing of a PDU, the CRC-16/MODBUS, and the checks that split a received frame.
#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "korvel/core/pdu.hpp"
#include "korvel/core/result.hpp"

namespace korvel::core {

namespace detail {
constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        t[i] = static_cast<std::uint16_t>(crc);
    }
    return t;
}
}  // namespace detail

// CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial 0xFFFF, no final XOR; one table step per byte.
inline constexpr std::array<std::uint16_t, 256> crc16_table = detail::make_crc16_table();
static_assert(crc16_table[1] == 0xC0C1);

constexpr std::uint16_t crc16(ByteView bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) crc = static_cast<std::uint16_t>((crc >> 8) ^ crc16_table[(crc ^ b) & 0xFF]);
    return crc;
}

namespace frame_error {
struct TooShort {
    bool operator==(const TooShort&) const = default;
};
struct CrcMismatch {
    std::uint16_t computed = 0;
    std::uint16_t received = 0;
    bool operator==(const CrcMismatch&) const = default;
};
struct ProtocolId {
    std::uint16_t protocol_id = 0;
    bool operator==(const ProtocolId&) const = default;
};
struct Length {
    std::uint16_t length = 0;   // the header's length field
    std::uint64_t follows = 0;  // bytes actually present after the field
    bool operator==(const Length&) const = default;
};
}  // namespace frame_error

using FrameError = std::variant<frame_error::TooShort, frame_error::CrcMismatch, frame_error::ProtocolId,
                                frame_error::Length>;

// "frame too short", "CRC mismatch: computed 0x…, received 0x…", ...
std::string to_string(const FrameError& e);

// Unit id, PDU, CRC low byte first: PDU length + 3 bytes.
Bytes build_rtu_frame(std::uint8_t unit, ByteView pdu);
// MBAP header (transaction id, protocol id 0, length = PDU length + 1, unit id), then the PDU.
Bytes build_tcp_frame(std::uint16_t transaction_id, std::uint8_t unit, ByteView pdu);
// The same bytes as build_rtu_frame of the request's encoded PDU.
Bytes request_to_rtu_frame(std::uint8_t unit, const Request& r);

// A received frame split into its parts; the PDU views the frame's bytes.
struct RtuFrame {
    std::uint8_t unit = 0;
    ByteView pdu;
};
struct TcpFrame {
    std::uint16_t transaction_id = 0;
    std::uint8_t unit = 0;
    ByteView pdu;
};

// Checks length and CRC; the PDU is everything between the unit id and the CRC.
Result<RtuFrame, FrameError> split_rtu_frame(ByteView frame);
// Checks the protocol id and that the length field matches the bytes that follow it.
Result<TcpFrame, FrameError> split_tcp_frame(ByteView frame);

}  // namespace korvel::core
