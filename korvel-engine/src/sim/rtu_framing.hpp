#pragma once
// How the simulator's RTU slave cuts the byte stream from a master into request frames, and its checks of
// a cut frame. No I/O here: the slave task reads and waits for the gap, these functions decide.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "korvel/core/pdu.hpp"

namespace korvel::sim {

// Bytes the slave keeps while a frame is incomplete.
inline constexpr std::size_t rtu_receive_capacity = 512;

// The length of the request at the front of `buf` when its function code tells it.
std::optional<std::size_t> rtu_request_length(core::ByteView buf);

namespace rtu_slave_step {
// The first `count` bytes are one frame: serve them (at least 1, at most the buffer).
struct Serve {
    std::size_t count = 0;
    bool operator==(const Serve&) const = default;
};
// Nothing held: wait until the master sends.
struct WaitForBytes {
    bool operator==(const WaitForBytes&) const = default;
};
// A frame has begun: wait for more bytes or for the gap to pass.
struct WaitForGapOrBytes {
    bool operator==(const WaitForGapOrBytes&) const = default;
};
}  // namespace rtu_slave_step
using RtuSlaveStep =
    std::variant<rtu_slave_step::Serve, rtu_slave_step::WaitForBytes, rtu_slave_step::WaitForGapOrBytes>;

// The next step with `buf` held; `gap_passed` once the line has been silent for the gap since the last
// byte, which ends the frame whatever its length.
RtuSlaveStep next_rtu_slave_step(core::ByteView buf, bool gap_passed);

// Appends what a read gave; when the buffer would pass its capacity the bytes held are dropped first.
void append_rtu_input(std::vector<std::uint8_t>& buf, core::ByteView chunk);

namespace rtu_request_check {
// No bytes at all.
struct Empty {};
// One to three bytes: no frame.
struct TooShort {};
struct CrcMismatch {
    std::uint16_t computed = 0;
    std::uint16_t received = 0;
};
// A frame whose CRC is good; the PDU views the frame's bytes.
struct Good {
    std::uint8_t unit = 0;
    core::ByteView pdu;
};
}  // namespace rtu_request_check
using RtuRequestCheck = std::variant<rtu_request_check::Empty, rtu_request_check::TooShort,
                                     rtu_request_check::CrcMismatch, rtu_request_check::Good>;

// The checks of a cut frame before the device sees it.
RtuRequestCheck check_rtu_request(core::ByteView frame);

}  // namespace korvel::sim
