// How the simulator's RTU slave cuts the byte stream into request frames.
#include "sim/rtu_framing.hpp"

#include "korvel/core/frame.hpp"

namespace korvel::sim {

// Decides from the held bytes alone when a request is complete, and checks the frame once cut. A
// length known from the function code wins; otherwise the gap ends the frame.
std::optional<std::size_t> rtu_request_length(core::ByteView buf) {
    if (buf.size() < 2) return std::nullopt;
    const std::uint8_t fc = buf[1];
    // Unit, function, two 16-bit fields and the checksum: 1 + 1 + 4 + 2 = 8.
    if (fc >= 1 && fc <= 6) return 8;
    if (fc == 15 || fc == 16) {
        if (buf.size() < 7) return std::nullopt;
        // Seven bytes up to the byte count, the data, and two of checksum: two registers give 9 +
        // 4 = 13.
        return 9 + static_cast<std::size_t>(buf[6]);
    }
    return std::nullopt;
}

RtuSlaveStep next_rtu_slave_step(core::ByteView buf, bool gap_passed) {
    if (auto len = rtu_request_length(buf); len && buf.size() >= *len) return rtu_slave_step::Serve{*len};
    if (buf.empty()) return rtu_slave_step::WaitForBytes{};
    // The gap passed: whatever is held is one frame.
    if (gap_passed) return rtu_slave_step::Serve{buf.size()};
    return rtu_slave_step::WaitForGapOrBytes{};
}

void append_rtu_input(std::vector<std::uint8_t>& buf, core::ByteView chunk) {
    // With 500 bytes held, a chunk of 20 drops the 500 and keeps the 20.
    if (buf.size() + chunk.size() > rtu_receive_capacity) buf.clear();
    buf.insert(buf.end(), chunk.begin(), chunk.end());
}

RtuRequestCheck check_rtu_request(core::ByteView frame) {
    const std::size_t n = frame.size();
    if (n == 0) return rtu_request_check::Empty{};
    if (n < 4) return rtu_request_check::TooShort{};
    const std::uint16_t computed = core::crc16(frame.first(n - 2));
    const auto received = static_cast<std::uint16_t>(frame[n - 2] | (frame[n - 1] << 8));
    if (computed != received) return rtu_request_check::CrcMismatch{computed, received};
    // The PDU leaves out unit and checksum: 8 bytes give 5.
    return rtu_request_check::Good{frame[0], frame.subspan(1, n - 3)};
}

}  // namespace korvel::sim
