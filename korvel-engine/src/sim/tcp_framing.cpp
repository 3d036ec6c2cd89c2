// The MBAP header of a request as the simulator's TCP server reads it.
#include "sim/tcp_framing.hpp"

#include <algorithm>

namespace korvel::sim {

std::optional<MbapRequestHeader> read_mbap_request_header(
    const std::array<std::uint8_t, mbap_header_size>& header) {
    const auto protocol = static_cast<std::uint16_t>(header[2] << 8 | header[3]);
    const auto length = static_cast<std::uint16_t>(header[4] << 8 | header[5]);
    if (protocol != 0 || length < 2 || length > 254) return std::nullopt;
    return MbapRequestHeader{static_cast<std::uint16_t>(header[0] << 8 | header[1]), length, header[6]};
}

MbapSplit next_mbap_request(std::span<const std::uint8_t> held) {
    if (held.size() < mbap_header_size) return {};
    std::array<std::uint8_t, mbap_header_size> header{};
    std::copy_n(held.begin(), mbap_header_size, header.begin());
    const std::optional<MbapRequestHeader> h = read_mbap_request_header(header);
    if (!h) return {MbapSplit::Kind::Bad, {}, 0};
    const std::size_t length = mbap_header_size + h->pdu_length();
    if (held.size() < length) return {};
    return {MbapSplit::Kind::Request, *h, length};
}

}  // namespace korvel::sim
