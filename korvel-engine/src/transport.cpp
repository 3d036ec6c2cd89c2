// The exchange of one request and its reply on a connection task's link, with its bookkeeping.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/overloaded.hpp"
#include "precise_wait.hpp"
#include "reply_reader.hpp"

#include "conn.hpp"

namespace korvel::engine {

namespace {

using core::Overloaded;

// What one read with a deadline gave.
struct ReadBytes {
    // At least 1, since read_before turns an empty read into Closed.
    std::size_t n = 0;
    Clock::time_point at{};  // when the read returned
};
struct ReadTimeout {};
using ReadStep = std::variant<ReadBytes, ReadTimeout, LinkError>;

asio::awaitable<ReadStep> read_before(ByteStream& s, std::span<std::uint8_t> buf,
                                      Clock::time_point deadline) {
    // Checked before the read, so a loop over a stream that keeps delivering still ends at its
    // deadline, and a deadline already past costs no read.
    if (Clock::now() >= deadline) co_return ReadTimeout{};
    auto r = co_await s.read_some(buf, deadline);
    if (!r) co_return ReadTimeout{};
    const auto at = Clock::now();
    auto [ec, n] = *r;
    if (ec) co_return LinkError{link_error::Io{ec}};
    // No error but no bytes is the end of the stream. Passed on as ReadBytes, it would make the
    // callers' loops spin until the deadline.
    if (n == 0) co_return LinkError{link_error::Closed{}};
    co_return ReadBytes{n, at};
}

// Appends what arrives before the deadline to `rx`. The buffer holds the longest frame of either form
// (260 bytes over TCP), so a reply that is all there is taken in one read.
asio::awaitable<ReadStep> read_more(ByteStream& s, std::vector<std::uint8_t>& rx,
                                    Clock::time_point deadline) {
    std::array<std::uint8_t, 512> buf{};
    auto step = co_await read_before(s, buf, deadline);
    if (auto* b = std::get_if<ReadBytes>(&step)) rx.insert(rx.end(), buf.begin(), buf.begin() + b->n);
    co_return step;
}

// What the exchange proper gives: the outcome and the reply bytes, or a failed link.
struct Exchanged {
    // The outcome covers timeouts and bad replies too: those leave the link open, while a
    // LinkError in its place makes exchange_request drop it.
    ExchangeOutcome outcome;
    // None when nothing arrived or no reply was expected. After a timeout or a malformed reply it
    // holds whatever bytes had come in.
    std::optional<std::vector<std::uint8_t>> reply;
    std::vector<std::uint8_t> request;
    Clock::time_point start{};
    std::int64_t start_wall_us = 0;
    Clock::time_point end{};
};
using ExchangeStep = std::variant<Exchanged, LinkError>;

// Copies rather than moves, because over MBAP the bytes must stay in rx: a reply cut off by the
// timeout is completed there during a later exchange and then skipped.
std::optional<std::vector<std::uint8_t>> copy_if_any(const std::vector<std::uint8_t>& rx) {
    if (rx.empty()) return std::nullopt;
    return rx;
}

// Sends one frame under a fresh transaction id and reads until mbap_reply_step finds the reply
// with that id. rx lives on in the link between calls, so a timeout needs no quiet period as it
// does on a serial line.
asio::awaitable<ExchangeStep> exchange_mbap(ConnTask& t, Link& link, const core::Request& request,
                                            std::uint8_t unit, Clock::duration timeout, bool no_reply) {
    auto stream = link.stream;
    const std::uint16_t tid = link.next_tid;
    // Counted up before anything can fail, so a request that times out never shares its id with
    // the next one. The cast wraps 65535 to 0.
    link.next_tid = static_cast<std::uint16_t>(link.next_tid + 1);
    Exchanged x;
    x.request = core::build_tcp_frame(tid, unit, core::encode_request_pdu(request));
    x.start = Clock::now();
    x.start_wall_us = wall_clock_us();
    {
        std::error_code ec = co_await stream->write_all(x.request);
        if (ec) co_return LinkError{link_error::Io{ec}};
    }
    {
        std::error_code ec = co_await stream->flush();
        if (ec) co_return LinkError{link_error::Io{ec}};
    }
    // The request is on its way: the previous reply's publications are made while the device answers.
    if (has_deferred(t)) publish_deferred(t);
    if (no_reply) {
        x.end = Clock::now();
        x.outcome = exchange_outcome::Ok{};
        co_return x;
    }
    // Counted from before the write, so the time spent sending uses up part of the timeout. The
    // RTU deadline starts after the transmission instead.
    const auto deadline = x.start + timeout;
    auto& rx = link.rx;
    for (;;) {
        // Earlier requests' late replies wait in rx; they are met and skipped first.
        const MbapReplyStep found = mbap_reply_step(rx, tid);
        if (const auto* out = std::get_if<reply_step::OutOfStep>(&found)) {
            // With an impossible length the start of the next frame can't be found, so the error
            // gives up the link rather than only this exchange.
            rx.clear();
            co_return LinkError{link_error::Text{
                fmt::format("MBAP length {} is impossible, the stream is out of step", out->frame_length)}};
        }
        if (const auto* drop = std::get_if<reply_step::Drop>(&found)) {
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(drop->count));
            // Looks again before reading, as the wanted reply may already lie behind the dropped
            // bytes; a read here could wait for bytes that never come.
            continue;
        }
        if (const auto* done = std::get_if<reply_step::Complete>(&found)) {
            const auto len = static_cast<std::ptrdiff_t>(done->length);
            std::vector<std::uint8_t> frame(rx.begin(), rx.begin() + len);
            // Takes off this frame only. Bytes behind it stay for the next exchange.
            rx.erase(rx.begin(), rx.begin() + len);
            x.end = Clock::now();
            x.outcome = judge_mbap_reply(request, unit, frame);
            x.reply = std::move(frame);
            co_return x;
        }
        auto step = co_await read_more(*stream, rx, deadline);
        if (auto* e = std::get_if<LinkError>(&step)) co_return *e;
        if (std::holds_alternative<ReadTimeout>(step)) {
            x.end = Clock::now();
            x.outcome = exchange_outcome::Timeout{};
            x.reply = copy_if_any(rx);
            co_return x;
        }
    }
}

// Runs in a fixed order: drain after a failure, keep the gap, discard stale input, write, take off
// the echo, then delimit the reply. RTU frames carry no transaction id, so silence and an emptied
// buffer are what tie a reply to its request.
asio::awaitable<ExchangeStep> exchange_rtu(ConnTask& t, Link& link, const core::Request& request,
                                           std::uint8_t unit, Clock::duration timeout, bool no_reply) {
    auto stream = link.stream;
    // The line is idle until the gap has passed: the previous reply's publications are made first.
    if (has_deferred(t)) publish_deferred(t);
    std::array<std::uint8_t, 256> scratch{};
    // Quiet period after a failed exchange: whatever the line still delivers belongs to it.
    if (link.drain_until) {
        const auto until = *link.drain_until;
        link.drain_until.reset();
        // Ends at the set time or on a link error. Bytes that arrive are discarded and do not
        // prolong the quiet period.
        for (;;) {
            auto step = co_await read_before(*stream, scratch, until);
            if (auto* e = std::get_if<LinkError>(&step)) co_return *e;
            if (std::holds_alternative<ReadTimeout>(step)) break;
        }
    }
    Exchanged x;
    x.request = core::request_to_rtu_frame(unit, request);
    // The gap counts from the end of the last exchange, so time spent on publishing or draining is
    // part of it. With last_activity at 10,000 us and a gap of 1,750 us, the request may go out at
    // 11,750 us.
    co_await wait_until_precise(link.last_activity + std::chrono::microseconds(link.inter_frame_us));
    // Stale input: throw away what is already there.
    for (;;) {
        auto [ec, n] = stream->try_read(scratch);
        // would_block is the normal way out: the input is empty, and what arrives from here on is
        // taken as the answer to this request.
        if (ec == asio::error::would_block) break;
        if (ec) co_return LinkError{link_error::Io{ec}};
        if (n == 0) co_return LinkError{link_error::Closed{}};
    }
    x.start = Clock::now();
    x.start_wall_us = wall_clock_us();
    {
        std::error_code ec = co_await stream->write_all(x.request);
        if (ec) co_return LinkError{link_error::Io{ec}};
    }
    {
        std::error_code ec = co_await stream->flush();
        if (ec) co_return LinkError{link_error::Io{ec}};
    }
    // The computed time the request occupies the line, added after the flush so that it does not
    // eat into the device's time to answer. With 9 ms of transmission and a timeout of 200 ms, the
    // deadline is 209 ms after the flush.
    const auto tx_time = std::chrono::microseconds(transmission_us(link.line, x.request.size()));
    const auto flushed = Clock::now();
    if (no_reply) {
        // This lies in the future when the call returns. Nobody waits for it here; the next
        // request's gap starts from it and so covers the rest of the transmission.
        link.last_activity = flushed + tx_time;
        x.end = flushed + tx_time;
        x.outcome = exchange_outcome::Ok{};
        co_return x;
    }
    const auto deadline = flushed + tx_time + timeout;
    auto& rx = link.rx;
    // Leftovers of an earlier reply could not be told from this one, unlike over MBAP, where the
    // id sorts them out.
    rx.clear();
    // When the last read that brought bytes returned: a reply that it completed ended on the line then, and
    // the next request's gap counts from there, not from after the reply was judged.
    Clock::time_point arrived = flushed;

    // `at` is when the reply phase ended: the arrival of a delimited frame, else now.
    auto finish = [&](ExchangeOutcome o, std::optional<std::vector<std::uint8_t>> reply,
                      Clock::time_point at) {
        // Each way out of the reply phase except a link error passes through here, so that the
        // next request finds both its gap and, after a failure, its quiet period set.
        link.last_activity = at;
        x.end = at;
        x.outcome = std::move(o);
        x.reply = std::move(reply);
        // An exception reply is not a failure here: the device answered in a complete frame, so
        // nothing more is expected on the line.
        const bool failed = std::holds_alternative<exchange_outcome::Timeout>(x.outcome) ||
                            std::holds_alternative<exchange_outcome::CrcMismatch>(x.outcome) ||
                            std::holds_alternative<exchange_outcome::Malformed>(x.outcome);
        if (failed) {
            const auto timeout_us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
            link.drain_until =
                at + std::chrono::microseconds(quiet_after_failure_us(std::uint64_t(timeout_us)));
        }
    };

    // With echo on, the line first returns the request itself. It has to be matched and removed,
    // or its bytes would be parsed as the start of the reply.
    if (link.echo) {
        const auto& sent = x.request;
        for (;;) {
            const EchoCheck echo = check_echo(rx, sent);
            if (echo == EchoCheck::Differs) {
                finish(exchange_outcome::Malformed{"the echo differs from the request (is echo really on?)"},
                       copy_if_any(rx), Clock::now());
                co_return x;
            }
            if (echo == EchoCheck::Complete) break;
            auto step = co_await read_more(*stream, rx, deadline);
            if (auto* e = std::get_if<LinkError>(&step)) co_return *e;
            // One read may bring the echo and the whole reply. The loop below then reads nothing,
            // and this is the arrival time it hands to finish.
            if (auto* b = std::get_if<ReadBytes>(&step)) arrived = b->at;
            if (std::holds_alternative<ReadTimeout>(step)) {
                finish(exchange_outcome::Timeout{}, copy_if_any(rx), Clock::now());
                co_return x;
            }
        }
        // Removes just the echo; bytes behind it already belong to the reply.
        rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(sent.size()));
    }

    for (;;) {
        const RtuReplyStep found = rtu_reply_step(rx, request, unit);
        if (const auto* drop = std::get_if<reply_step::Drop>(&found)) {
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(drop->count));
            continue;
        }
        if (const auto* odd = std::get_if<reply_step::UnexpectedFunction>(&found)) {
            const std::uint8_t c = odd->code;
            // Not a reply we can delimit: let the line fall silent, then give up on it.
            const auto silence = std::max<Clock::duration>(std::chrono::microseconds(link.inter_frame_us),
                                                           std::chrono::milliseconds(2));
            // Each read waits for one silence, which is the gap but at least 2 ms: a gap of 1,750
            // us gives 2 ms, one of 4,000 us gives 4 ms. Bytes restart the wait, so the size check
            // and the deadline bound a line that never falls silent. A last read of up to 512
            // bytes can take rx from 520 to 1,032.
            while (rx.size() <= 520) {
                const auto now = Clock::now();
                if (now >= deadline) break;
                auto step = co_await read_more(*stream, rx, std::min(now + silence, deadline));
                if (auto* e = std::get_if<LinkError>(&step)) co_return *e;
                if (std::holds_alternative<ReadTimeout>(step)) break;
            }
            finish(exchange_outcome::Malformed{fmt::format("unexpected function code 0x{:02X}", c)},
                   copy_if_any(rx), Clock::now());
            co_return x;
        }
        if (const auto* done = std::get_if<reply_step::Complete>(&found)) {
            const auto len = static_cast<std::ptrdiff_t>(done->length);
            std::vector<std::uint8_t> frame(rx.begin(), rx.begin() + len);
            // A frame of the right length can still be judged bad; finish then starts the quiet
            // period as it does for a timeout.
            ExchangeOutcome o = judge_rtu_reply(request, frame);
            finish(std::move(o), std::move(frame), arrived);
            co_return x;
        }
        auto step = co_await read_more(*stream, rx, deadline);
        if (auto* e = std::get_if<LinkError>(&step)) co_return *e;
        if (auto* b = std::get_if<ReadBytes>(&step)) arrived = b->at;
        if (std::holds_alternative<ReadTimeout>(step)) {
            finish(exchange_outcome::Timeout{}, copy_if_any(rx), Clock::now());
            co_return x;
        }
    }
}

}  // namespace

std::string fmt_link_error(const LinkError& e) {
    return std::visit(
        Overloaded{
            [](const link_error::Closed&) { return std::string("connection closed by the other side"); },
            [](const link_error::Text& t) { return t.text; },
            [](const link_error::Io& i) { return i.ec.message(); },
        },
        e);
}

// last_activity starts at the opening of the link, so the first RTU request also keeps a full gap.
Link::Link(const LinkTemplate& t, std::shared_ptr<ByteStream> s)
    : last_activity(Clock::now()),
      framing(t.framing),
      echo(t.echo),
      inter_frame_us(t.inter_frame_us),
      line(t.line),
      stream(std::move(s)) {
    rx.reserve(260);
}

Link::~Link() {
    // Closed explicitly because an exchange holds its own shared pointer to the stream, so
    // dropping the link's pointer alone might leave it open.
    if (stream) stream->close();
}

// Only Ok and Exception are rebuilt. The other alternatives pass through unchanged, so a new one
// must be convertible to FrameOutcome or this does not compile.
FrameOutcome to_frame_outcome(const ExchangeOutcome& o) {
    return std::visit(Overloaded{
                          [](const exchange_outcome::Ok&) -> FrameOutcome { return frame_outcome::Ok{}; },
                          [](const exchange_outcome::Exception& e) -> FrameOutcome {
                              return frame_outcome::Exception{e.code};
                          },
                          [](const auto& other) -> FrameOutcome { return other; },
                      },
                      o);
}

// Doubles from 1 s and stops at 30 s: 0 or 1 failures give 1 s, then 2, 4, 8 and 16 s, and from
// the sixth on 32 s is cut to 30 s. Capping the exponent at 5 also keeps the shift in range for
// any count.
Clock::duration reconnect_backoff(std::uint32_t failures) {
    const std::uint32_t e = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 5);
    return std::chrono::seconds(std::min<std::uint32_t>(1u << e, 30u));
}

void publish_frame(ConnTask& t, FrameRecord record, bool stats, const std::optional<RecorderNote>& note) {
    if (t.stopping()) return;
    // The stats are copied only when computed anew.
    auto publish = [](SharedState& s, std::string_view conn, FrameRecord& kept, const BusStats* computed,
                      const std::optional<RecorderNote>& recorded) {
        ConnStatus* c = find_conn_status(s.connections, conn);
        // With the connection gone from the state, the frame, the statistics and the recorder note
        // are all dropped together.
        if (!c) return;
        mark_changed(s, *c);
        c->exchanges += 1;
        // The sequence number is the count after the increment, so it must be set before the
        // record is moved into the list.
        kept.seq = c->exchanges;
        c->frames.push(std::move(kept));
        if (computed) c->statistics = *computed;
        if (recorded) apply_recorder_note(s, *recorded);
    };
    // The first callable works on this call's own data. The second builds an update that owns its
    // record, statistics and note, so it refers to nothing here. Both move the record, so only one
    // of them can have it.
    t.shared->write_or_keep(
        [&](SharedState& s) { publish(s, t.connection_id, record, stats ? &t.stats : nullptr, note); },
        [&] {
            return [publish, conn = t.connection_id, kept_rec = std::move(record),
                    kept_stats = stats ? std::optional<BusStats>(t.stats) : std::nullopt,
                    kept_note = note](SharedState& s) mutable {
                publish(s, conn, kept_rec, kept_stats ? &*kept_stats : nullptr, kept_note);
            };
        });
}

// Runs the exchange in the link's framing, then does the bookkeeping: statistics, recorder, frame.
// A LinkError ends in LinkLost with a reconnect time set; other outcomes, timeouts included,
// return as ExchangeDone with the link kept.
asio::awaitable<ExchangeResult> exchange_request(ConnTask& t, const core::Request& request, std::uint8_t unit,
                                                 ExchangeOrigin origin, Clock::duration timeout,
                                                 bool no_reply) {
    if (!t.link || t.stopping()) co_return LinkLost{};
    Link& link = *t.link;
    // Plain statements around co_await: g++ 12 mishandles temporaries of co_await inside ?: and conditions.
    std::optional<ExchangeStep> stepped;
    if (link.framing == Framing::Mbap) {
        stepped.emplace(co_await exchange_mbap(t, link, request, unit, timeout, no_reply));
    } else {
        stepped.emplace(co_await exchange_rtu(t, link, request, unit, timeout, no_reply));
    }
    ExchangeStep& step = *stepped;
    // Comes before the error handling, so a link that fails while the task is stopping is neither
    // logged nor counted as a failure.
    if (t.stopping()) co_return LinkLost{};
    if (auto* e = std::get_if<LinkError>(&step)) {
        log_link_dropped(t, fmt_link_error(*e));
        // Destroys the Link and closes its stream, so the reference `link` must not be used from
        // here on. The error lives in `stepped` and stays valid.
        t.link.reset();
        t.link_failures += 1;
        // Uses the count just raised: the first loss waits 1 s, the second in a row 2 s.
        t.reconnect_at = Clock::now() + reconnect_backoff(t.link_failures);
        set_link_state(t, link_state::Failed{fmt::format("connection lost: {}", fmt_link_error(*e)),
                                             std::nullopt, t.shared->now_us()});
        co_return LinkLost{};
    }
    auto& x = std::get<Exchanged>(step);
    // Normally made once the request was written; the statistics below must follow them.
    if (has_deferred(t)) publish_deferred(t);

    const auto base = t.shared->time_base();
    const std::uint64_t start_us = micros_since(base, x.start);
    const std::uint64_t end_us = micros_since(base, x.end);
    if (!t.stats_start_us) t.stats_start_us = start_us;
    const bool timed_out = std::holds_alternative<exchange_outcome::Timeout>(x.outcome);
    t.bus_window.push(ExchangeSample{start_us, end_us, unit, timed_out});
    bool computed = false;
    // Recomputes at once after a timeout, otherwise at most every 200 ms: after a computation at
    // 1,000,000 us, an end at 1,150,000 us is skipped and one at 1,200,000 us is not. The
    // comparison before the subtraction keeps the unsigned difference from wrapping.
    if (timed_out || !t.stats_computed_us || end_us < *t.stats_computed_us ||
        end_us - *t.stats_computed_us >= 200'000) {
        compute_bus_stats(t, end_us, t.stats);
        t.stats_computed_us = end_us;
        computed = true;
    }

    FrameRecord rec;
    rec.request = std::move(x.request);
    rec.reply = std::move(x.reply);
    // Converted, not moved: the outcome is still needed for the deferral test and the returned
    // result.
    rec.outcome = to_frame_outcome(x.outcome);
    rec.start_us = start_us;
    rec.end_us = end_us;
    rec.start_wall_us = x.start_wall_us;
    rec.origin = origin;
    rec.unit = unit;
    rec.function = core::function_code(request);

    // The recorder's mutex first, released before the shared state's lock.
    const std::optional<RecorderNote> note =
        with_recorder_of(t.shared->recorder_mutex, t.shared->recorder, t.connection_id,
                         [&](Recorder& r) { record_exchange_line(r, rec); });
    // A poll's good reply is followed at once by the next request, behind which its frame can wait.
    const bool poll = origin == ExchangeOrigin::Poll || origin == ExchangeOrigin::ReadNow;
    // A frame with a recorder note, or with an outcome other than Ok, is published at once. The
    // slot holds a single frame, so the earlier one has to be published above before this
    // assignment.
    if (t.publish_behind_wire && poll && !note && std::holds_alternative<exchange_outcome::Ok>(x.outcome)) {
        t.deferred_frame = DeferredFrame{std::move(rec), computed};
    } else {
        publish_frame(t, std::move(rec), computed, note);
    }
    co_return ExchangeDone{std::move(x.outcome), x.start, x.end};
}

}  // namespace korvel::engine
