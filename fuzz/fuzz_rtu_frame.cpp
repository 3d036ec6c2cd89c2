// Received RTU frames: splitting never reads outside the frame, and a frame that passes rebuilds byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "korvel/core/frame.hpp"

using namespace korvel::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView in(data, size);
    auto split = split_rtu_frame(in);
    if (!split) {
        if (to_string(split.error()).empty()) __builtin_trap();
        return 0;
    }
    const Bytes rebuilt = build_rtu_frame(split->unit, split->pdu);
    if (rebuilt.size() != in.size() || !std::equal(rebuilt.begin(), rebuilt.end(), in.begin())) __builtin_trap();
    // What the simulator does with the PDU next.
    (void)parse_request_pdu(split->pdu);
    return 0;
}
