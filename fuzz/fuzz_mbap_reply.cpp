// A Modbus TCP server's byte stream reaches the client's reply reader in arbitrary pieces: every step must
// stay inside the buffer, drop at least one byte, and give only frames that the core's MBAP split takes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvel/core/frame.hpp"
#include "link_requests.hpp"
#include "reply_reader.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint16_t tid = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const std::uint8_t unit = data[2];
    const core::Request request = fuzz::pick_request(data[3] & 0x0F);
    const std::size_t piece = 1 + (data[3] >> 4) * 17;
    const core::ByteView stream(data + 4, size - 4);
    std::vector<std::uint8_t> rx;
    std::size_t fed = 0;
    for (;;) {
        const engine::MbapReplyStep step = engine::mbap_reply_step(rx, tid);
        if (const auto* out = std::get_if<engine::reply_step::OutOfStep>(&step)) {
            if (rx.size() < 6) __builtin_trap();
            if (out->frame_length >= 8 && out->frame_length <= 260) __builtin_trap();
            return 0;
        }
        if (const auto* drop = std::get_if<engine::reply_step::Drop>(&step)) {
            if (drop->count < 8 || drop->count > 260 || drop->count > rx.size()) __builtin_trap();
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(drop->count));
            continue;
        }
        if (const auto* done = std::get_if<engine::reply_step::Complete>(&step)) {
            if (done->length < 8 || done->length > 260 || done->length > rx.size()) __builtin_trap();
            const core::ByteView frame(rx.data(), done->length);
            const auto split = core::split_tcp_frame(frame);
            const bool protocol_zero = frame[2] == 0 && frame[3] == 0;
            if (split.ok() != protocol_zero) __builtin_trap();
            if (split.ok() && split.value().transaction_id != tid) __builtin_trap();
            const engine::ExchangeOutcome o = engine::judge_mbap_reply(request, unit, frame);
            const bool answered = std::holds_alternative<engine::exchange_outcome::Ok>(o) ||
                                  std::holds_alternative<engine::exchange_outcome::Exception>(o);
            if (answered && (!split.ok() || split.value().unit != unit)) __builtin_trap();
            if (std::holds_alternative<engine::exchange_outcome::Timeout>(o) ||
                std::holds_alternative<engine::exchange_outcome::CrcMismatch>(o)) {
                __builtin_trap();
            }
            // The next request's reply may follow in the same stream.
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(done->length));
            tid = static_cast<std::uint16_t>(tid + 1);
            continue;
        }
        if (fed == stream.size()) return 0;
        const std::size_t n = std::min(piece, stream.size() - fed);
        rx.insert(rx.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                  stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
        fed += n;
        // A reader that only ever asks for more never holds more than one frame and one read.
        if (rx.size() > 260 + piece) __builtin_trap();
    }
}
