// Any client of the simulator's Modbus TCP server sends a stream of headers and PDUs: every accepted
// header must ask for a PDU that fits the request buffer, and header plus PDU must be a frame that the
// core's MBAP split accepts with the same fields.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "korvel/core/frame.hpp"
#include "sim/tcp_framing.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, sim::mbap_request_capacity> frame{};
    std::array<std::uint8_t, sim::mbap_header_size> header{};
    std::size_t i = 0;
    // One request after another, as the client task reads them.
    while (size - i >= sim::mbap_header_size) {
        std::copy(data + i, data + i + sim::mbap_header_size, header.begin());
        i += sim::mbap_header_size;
        const auto h = sim::read_mbap_request_header(header);
        const bool protocol_zero = header[2] == 0 && header[3] == 0;
        if (!h) {
            const std::size_t len = std::size_t{header[4]} << 8 | header[5];
            if (protocol_zero && len >= 2 && len <= 254) __builtin_trap();
            return 0;
        }
        const std::size_t pdu_len = h->pdu_length();
        if (pdu_len == 0 || sim::mbap_header_size + pdu_len > frame.size()) __builtin_trap();
        if (size - i < pdu_len) return 0;
        std::copy(header.begin(), header.end(), frame.begin());
        std::copy(data + i, data + i + pdu_len, frame.begin() + sim::mbap_header_size);
        i += pdu_len;
        const auto split =
            core::split_tcp_frame(core::ByteView(frame.data(), sim::mbap_header_size + pdu_len));
        if (!split.ok()) __builtin_trap();
        const auto& f = split.value();
        if (f.transaction_id != h->transaction_id || f.unit != h->unit || f.pdu.size() != pdu_len) {
            __builtin_trap();
        }
    }
    return 0;
}
