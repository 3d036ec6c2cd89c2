#pragma once
// The MBAP header of a request as the simulator's TCP server reads it. No I/O here: the client task
// reads what the socket holds, this decides where each request ends or that the connection must end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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

// What the bytes read so far begin with: a whole request (`length` bytes, header and PDU), too few
// bytes to tell, or a header that ends the connection.
struct MbapSplit {
    enum class Kind : std::uint8_t { More, Request, Bad };
    Kind kind = Kind::More;
    MbapRequestHeader header;
    std::size_t length = 0;
    bool operator==(const MbapSplit&) const = default;
};
MbapSplit next_mbap_request(std::span<const std::uint8_t> held);

}  // namespace korvel::sim
