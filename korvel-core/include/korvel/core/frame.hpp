#pragma once
// RTU and MBAP (Modbus TCP) framing of a PDU, the CRC-16/MODBUS, and the checks that split a received frame.
#include <array>
#include <cstddef>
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

// ---- Where the parts of a captured frame lie ----

// RTU: slave address, PDU, CRC. MBAP: the 7-byte header (transaction id, protocol id, length, unit id), PDU.
enum class Framing : std::uint8_t { Rtu, Mbap };

// What a byte of a frame stands for.
enum class FramePart : std::uint8_t { Address, Transaction, Protocol, Length, UnitId, Function, Data, Crc };

// A half-open byte range of a frame.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    constexpr bool empty() const { return start >= end; }
    constexpr std::size_t size() const { return empty() ? 0 : end - start; }
    constexpr bool contains(std::size_t pos) const { return start <= pos && pos < end; }
    bool operator==(const ByteRange&) const = default;
};

// The parts of a frame of `size` bytes by their place, each cut to the bytes the frame has (an empty
// range where a part is missing). The PDU is read only from a frame that holds the whole envelope around
// it: an MBAP frame of at least 7 bytes, an RTU frame of at least 4 (its last two are the CRC); otherwise
// it is empty where it would begin, while the bytes the frame does have keep the names of their places.
struct FrameLayout {
    Framing framing = Framing::Rtu;
    std::size_t size = 0;
    ByteRange address;      // RTU: the slave address, byte 0
    ByteRange transaction;  // MBAP header fields, big-endian
    ByteRange protocol;
    ByteRange length;
    ByteRange unit_id;   // MBAP: byte 6
    ByteRange function;  // the first byte of the PDU's place
    ByteRange data;      // the rest of the PDU's place
    ByteRange crc;       // RTU: the last two bytes, low byte first, of a frame of at least 4
    ByteRange pdu;       // what dissection and parsing read as the PDU
    bool header_complete() const;  // the slave address, or all of the MBAP header
    FramePart part_of(std::size_t pos) const;  // Data for a byte beyond the frame
    bool operator==(const FrameLayout&) const = default;
};

FrameLayout frame_layout(std::size_t size, Framing framing);

// The PDU of a captured frame as `frame_layout` places it; empty for a frame too short to hold one.
ByteView frame_pdu(ByteView frame, Framing framing);

}  // namespace korvel::core
