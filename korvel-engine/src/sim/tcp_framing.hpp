#pragma once
// The MBAP header of a request as the simulator's TCP server reads it. No I/O here: the client task
// reads the header and the PDU, this decides how much PDU follows or that the connection must end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvel::sim {

inline constexpr std::size_t mbap_header_size = 7;
// The header and the longest PDU a request may carry.
inline constexpr std::size_t mbap_request_capacity = 260;

struct MbapRequestHeader {
    std::uint16_t transaction_id = 0;
    std::uint16_t length = 0;  // unit byte plus PDU, 2 to 254
    std::uint8_t unit = 0;
    // PDU bytes that follow the header.
    std::size_t pdu_length() const { return std::size_t{length} - 1u; }
    bool operator==(const MbapRequestHeader&) const = default;
};

// The header's fields, or nothing when the protocol id is not 0 or the length is outside 2..=254 (the
// connection then ends without a reply).
std::optional<MbapRequestHeader> read_mbap_request_header(
    const std::array<std::uint8_t, mbap_header_size>& header);

}  // namespace korvel::sim
