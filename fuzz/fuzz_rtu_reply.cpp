// A serial line delivers anything in arbitrary pieces to the client's RTU reply reader (echo removal, junk
// before the unit id, the length by function code): every step must stay inside the buffer, make progress,
// and a delimited frame must be judged the way the core's RTU split sees it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvel/core/frame.hpp"
#include "link_requests.hpp"
#include "reply_reader.hpp"

using namespace korvel;

namespace {

// Goes by position in the Request variant, so the four reads must stay alternatives 0 to 3.
bool is_read(const core::Request& r) {
    return r.index() <= 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t unit = data[0];
    const core::Request request = fuzz::pick_request(data[1]);
    const bool echo = (data[2] & 1) != 0;
    // Bit 0 of the third byte turns the echo on and the other seven set the read size, 1 to 382
    // bytes. A value of 5 means echo with pieces of 7.
    const std::size_t piece = 1 + (data[2] >> 1) * 3;
    const std::uint8_t f = core::function_code(request);
    const core::Bytes sent = core::request_to_rtu_frame(unit, request);
    const core::ByteView stream(data + 3, size - 3);
    std::vector<std::uint8_t> rx;
    std::size_t fed = 0;
    // Moves the next piece into rx, a shorter one at the end of the stream. False means the stream
    // has run out, which ends the run.
    auto feed = [&]() {
        if (fed == stream.size()) return false;
        const std::size_t n = std::min(piece, stream.size() - fed);
        rx.insert(rx.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                  stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
        fed += n;
        return true;
    };
    // One exchange after another, each on what the previous one left unread.
    for (;;) {
        // Bytes received past the previous frame are dropped here, and the next exchange goes on
        // at `fed`. An empty buffer cannot pass the checks on a drop, an odd function or a frame
        // below, so each exchange takes at least one new piece and the loop ends with the stream.
        rx.clear();
        if (echo) {
            for (;;) {
                const engine::EchoCheck c = engine::check_echo(rx, sent);
                const std::size_t k = std::min(rx.size(), sent.size());
                const bool same =
                    std::equal(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(k), sent.begin());
                // Differs must be reported exactly when the bytes so far are not a prefix of the
                // sent frame. An empty buffer counts as a match.
                if ((c == engine::EchoCheck::Differs) == same) __builtin_trap();
                if (c == engine::EchoCheck::Differs) return 0;
                if (c == engine::EchoCheck::Complete) break;
                // Asking for more is valid only while the echo is still incomplete.
                if (rx.size() >= sent.size()) __builtin_trap();
                if (!feed()) return 0;
            }
            // Only the echo goes; what came with it starts the reply. With an 8-byte echo and
            // pieces of 7, the second read leaves 6 bytes.
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(sent.size()));
        }
        for (;;) {
            const engine::RtuReplyStep step = engine::rtu_reply_step(rx, request, unit);
            if (const auto* drop = std::get_if<engine::reply_step::Drop>(&step)) {
                // A drop of zero would loop forever, and one above the buffer size would erase
                // past its end.
                if (drop->count == 0 || drop->count > rx.size()) __builtin_trap();
                // No dropped byte may equal the unit id, because the reply could begin there.
                if (std::find(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(drop->count), unit) !=
                    rx.begin() + static_cast<std::ptrdiff_t>(drop->count)) {
                    __builtin_trap();
                }
                rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(drop->count));
                continue;
            }
            if (const auto* odd = std::get_if<engine::reply_step::UnexpectedFunction>(&step)) {
                if (rx.size() < 2 || rx[0] != unit || rx[1] != odd->code) __builtin_trap();
                // The requested function and its exception form are the expected codes, such as
                // 0x03 and 0x83, so neither may be reported as unexpected.
                if (odd->code == f || odd->code == static_cast<std::uint8_t>(f + 0x80)) __builtin_trap();
                if (is_read(request) && rx.size() < 3) __builtin_trap();
                break;
            }
            if (const auto* done = std::get_if<engine::reply_step::Complete>(&step)) {
                // Five bytes is the shortest reply: unit, function, exception code and two CRC
                // bytes.
                if (done->length < 5 || done->length > 260 || done->length > rx.size()) __builtin_trap();
                if (rx[0] != unit) __builtin_trap();
                const core::ByteView frame(rx.data(), done->length);
                const auto split = core::split_rtu_frame(frame);
                const engine::ExchangeOutcome o = engine::judge_rtu_reply(request, frame);
                const bool crc_bad = std::holds_alternative<engine::exchange_outcome::CrcMismatch>(o);
                // The verdict must be a CRC mismatch exactly when the core's split refuses the
                // frame.
                if (crc_bad == split.ok()) __builtin_trap();
                const bool answered = std::holds_alternative<engine::exchange_outcome::Ok>(o) ||
                                      std::holds_alternative<engine::exchange_outcome::Exception>(o);
                // Reading split.value() relies on the check above: an answered outcome is no CRC
                // mismatch, so the split succeeded.
                if (answered && split.value().unit != unit) __builtin_trap();
                if (std::holds_alternative<engine::exchange_outcome::Exception>(o) &&
                    (done->length != 5 || frame[1] != static_cast<std::uint8_t>(f + 0x80))) {
                    __builtin_trap();
                }
                break;
            }
            if (!feed()) return 0;
            // A reader that asks for more never holds more than one frame and one read.
            if (rx.size() > 260 + piece) __builtin_trap();
        }
    }
}
