// Reading a reply out of the bytes a link delivered.
#include "reply_reader.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"

namespace korvel::engine {

namespace {

// The verdict on a reply PDU.
ExchangeOutcome judge_pdu(const core::Request& request, core::ByteView pdu) {
    auto parsed = core::parse_reply_pdu(request, pdu);
    if (!parsed.ok()) return exchange_outcome::Malformed{parsed.error()};
    core::Reply reply = std::move(parsed.value());
    if (const auto* e = std::get_if<core::reply::Exception>(&reply)) {
        // Copied out first, because e points into reply, which is moved from in the next
        // statement.
        const std::uint8_t code = e->code;
        return exchange_outcome::Exception{code, std::move(reply)};
    }
    return exchange_outcome::Ok{std::move(reply)};
}

bool is_read(const core::Request& r) {
    // Relies on the order of the alternatives in core::Request: the read requests must stay the
    // first four.
    return r.index() <= 3;
}

}  // namespace

MbapReplyStep mbap_reply_step(core::ByteView rx, std::uint16_t transaction_id) {
    if (rx.size() < 6) return reply_step::NeedMore{};
    // The length field counts what follows the first six bytes. Bytes 00 05 there mean a frame of
    // 11 bytes in all.
    const std::size_t len = (std::size_t{rx[4]} << 8) | rx[5];
    if (len < 2 || len > 254) return reply_step::OutOfStep{len + 6};
    if (rx.size() < len + 6) return reply_step::NeedMore{};
    const auto got = static_cast<std::uint16_t>((rx[0] << 8) | rx[1]);
    // Checked only once the whole frame has arrived, so a drop never leaves the tail of a late
    // reply at the front of the buffer.
    if (got != transaction_id) return reply_step::Drop{len + 6};
    return reply_step::Complete{len + 6};
}

ExchangeOutcome judge_mbap_reply(const core::Request& request, std::uint8_t unit, core::ByteView frame) {
    if (frame.size() < 8) {
        return exchange_outcome::Malformed{core::to_string(core::FrameError{core::frame_error::TooShort{}})};
    }
    const auto protocol = static_cast<std::uint16_t>((frame[2] << 8) | frame[3]);
    if (protocol != 0) {
        return exchange_outcome::Malformed{
            core::to_string(core::FrameError{core::frame_error::ProtocolId{protocol}})};
    }
    if (frame[6] != unit) return exchange_outcome::Malformed{fmt::format("reply from unit {}", frame[6])};
    return judge_pdu(request, core::frame_pdu(frame, core::Framing::Mbap));
}

EchoCheck check_echo(core::ByteView rx, core::ByteView sent) {
    // Only the part both have is compared, so a differing byte is noticed before the full echo is
    // in.
    const std::size_t k = std::min(rx.size(), sent.size());
    if (!std::equal(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(k), sent.begin())) {
        return EchoCheck::Differs;
    }
    return rx.size() >= sent.size() ? EchoCheck::Complete : EchoCheck::NeedMore;
}

RtuReplyStep rtu_reply_step(core::ByteView rx, const core::Request& request, std::uint8_t unit) {
    // Junk before the unit id.
    const auto at = std::find(rx.begin(), rx.end(), unit);
    if (at != rx.begin()) return reply_step::Drop{static_cast<std::size_t>(at - rx.begin())};
    if (rx.size() < 2) return reply_step::NeedMore{};
    const std::uint8_t f = core::function_code(request);
    const bool read = is_read(request);
    const std::uint8_t c = rx[1];
    std::size_t frame_len = 0;
    // The exception form is the function code with its top bit set, 0x83 for 0x03. It has five
    // bytes: unit, function, exception code and two of CRC.
    if (c == static_cast<std::uint8_t>(f + 0x80)) {
        frame_len = 5;
    } else if (c == f) {
        if (!read) {
            frame_len = 8;
        } else if (rx.size() >= 3) {
            // The third byte counts the data bytes; unit, function, the count itself and the CRC
            // add five. A count of 4 gives 9 bytes. Until that byte arrives, frame_len stays 0,
            // meaning unknown.
            frame_len = std::size_t{rx[2]} + 5;
        }
    } else if (!read || rx.size() > 2) {
        return reply_step::UnexpectedFunction{c};
    }
    if (frame_len != 0 && rx.size() >= frame_len) return reply_step::Complete{frame_len};
    return reply_step::NeedMore{};
}

ExchangeOutcome judge_rtu_reply(const core::Request& request, core::ByteView frame) {
    if (frame.size() < 4) {
        return exchange_outcome::Malformed{core::to_string(core::FrameError{core::frame_error::TooShort{}})};
    }
    const std::uint16_t computed = core::crc16(frame.first(frame.size() - 2));
    // The CRC travels low byte first, unlike the big-endian MBAP fields.
    const auto received =
        static_cast<std::uint16_t>(frame[frame.size() - 2] | (frame[frame.size() - 1] << 8));
    if (computed != received) return exchange_outcome::CrcMismatch{computed, received};
    // Leaves out the unit id in front and the two CRC bytes behind, three in all.
    return judge_pdu(request, frame.subspan(1, frame.size() - 3));
}

}  // namespace korvel::engine
