// Request PDUs from a master: parsing never crashes, and what parses re-encodes to the same bytes.
#include <cstddef>
#include <cstdint>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"

using namespace korvel::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView in(data, size);
    auto parsed = parse_request_pdu(in);
    if (!parsed) {
        if (to_string(parsed.error()).empty()) __builtin_trap();
        return 0;
    }
    const Request& r = parsed.value();
    const Bytes out = encode_request_pdu(r);
    if (out.size() != in.size()) __builtin_trap();
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint8_t want = in[i];
        // The unused high bits of the last coil byte are not kept.
        if (i + 1 == out.size() && function_code(r) == 15 && request_quantity(r) % 8 != 0) {
            want &= static_cast<std::uint8_t>((1u << (request_quantity(r) % 8)) - 1);
        }
        if (out[i] != want) __builtin_trap();
    }
    auto again = parse_request_pdu(out);
    if (!again || !(again.value() == r)) __builtin_trap();
    if (format_request_summary(r).empty()) __builtin_trap();
    const Bytes frame = request_to_rtu_frame(1, r);
    auto split = split_rtu_frame(frame);
    if (!split || split->pdu.size() != out.size()) __builtin_trap();
    return 0;
}
