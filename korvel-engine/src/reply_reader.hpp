#pragma once
// Reading a reply out of the bytes a link delivered: what to drop in front of it, where it ends, and the
// verdict on the delimited frame. No I/O here: the exchange reads and waits, these functions decide.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "korvel/core/pdu.hpp"

#include "exchange_outcome.hpp"

namespace korvel::engine {

namespace reply_step {
// Read more bytes, then ask again.
struct NeedMore {
    bool operator==(const NeedMore&) const = default;
};
// Throw away the first `count` bytes (always at least 1), then ask again.
struct Drop {
    std::size_t count = 0;
    bool operator==(const Drop&) const = default;
};
// The reply frame is the first `length` bytes.
struct Complete {
    std::size_t length = 0;
    bool operator==(const Complete&) const = default;
};
// MBAP: a length field no frame can have; `frame_length` is the field + 6.
struct OutOfStep {
    std::size_t frame_length = 0;
    bool operator==(const OutOfStep&) const = default;
};
// RTU: the byte after the unit id is neither the function code nor its exception form.
struct UnexpectedFunction {
    std::uint8_t code = 0;
    bool operator==(const UnexpectedFunction&) const = default;
};
}  // namespace reply_step

using MbapReplyStep =
    std::variant<reply_step::NeedMore, reply_step::Drop, reply_step::Complete, reply_step::OutOfStep>;
using RtuReplyStep = std::variant<reply_step::NeedMore, reply_step::Drop, reply_step::Complete,
                                  reply_step::UnexpectedFunction>;

// The receive buffer of an MBAP link, scanned from its front: frames of other transaction ids (late
// replies to earlier requests) are dropped whole.
MbapReplyStep mbap_reply_step(core::ByteView rx, std::uint16_t transaction_id);
// The verdict on a delimited MBAP reply frame (header included).
ExchangeOutcome judge_mbap_reply(const core::Request& request, std::uint8_t unit, core::ByteView frame);

// The local echo of a sent RTU frame at the front of the receive buffer.
enum class EchoCheck : std::uint8_t {
    NeedMore,  // what came so far matches the frame's first bytes
    Differs,   // a byte differs from the frame sent
    Complete,  // the whole frame is there; it is dropped and what follows starts the reply
};
EchoCheck check_echo(core::ByteView rx, core::ByteView sent);

// The receive buffer of an RTU link after the request (and its echo): bytes before the unit id are
// dropped, the length follows from the function code.
RtuReplyStep rtu_reply_step(core::ByteView rx, const core::Request& request, std::uint8_t unit);
// The verdict on a delimited RTU reply frame (unit id and CRC included).
ExchangeOutcome judge_rtu_reply(const core::Request& request, core::ByteView frame);

}  // namespace korvel::engine
