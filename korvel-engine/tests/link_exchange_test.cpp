// The exchange of one request on a link, against a scripted peer on the other end of a socket pair.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <csignal>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"

#include "conn.hpp"
#include "engine_fixture.hpp"

namespace korvel::engine {
namespace {

using namespace std::chrono_literals;
using korvel::engine::testing::run_against_device;
using korvel::engine::testing::share_one_unit_connection;
using Bytes = std::vector<std::uint8_t>;

Bytes with_crc(Bytes b) {
    const std::uint16_t c = core::crc16(b);
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    return b;
}

// Coroutine lambdas must not capture: the lambda object is gone before the coroutine ends.
// Each chunk after the first is written once the engine has read everything before it (nothing left
// unread on its end, `engine_fd`), so chunks arrive as separate reads whatever the scheduling.
asio::awaitable<void> play_peer(asio::posix::stream_descriptor* peer, int engine_fd, Bytes* received,
                                std::vector<Bytes> replies, std::size_t expect) {
    std::array<std::uint8_t, 512> buf{};
    while (received->size() < expect) {
        auto [ec, n] = co_await peer->async_read_some(asio::buffer(buf), use_tuple);
        if (ec) co_return;
        received->insert(received->end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    }
    for (std::size_t i = 0; i < replies.size(); ++i) {
        if (i > 0) {
            int unread = 1;
            for (int polls = 0; polls < 10'000 && ::ioctl(engine_fd, FIONREAD, &unread) == 0 && unread > 0;
                 ++polls) {
                asio::steady_timer tm(peer->get_executor(), 1ms);
                co_await tm.async_wait(use_tuple);
            }
        }
        co_await asio::async_write(*peer, asio::buffer(replies[i]), use_tuple);
    }
}

asio::awaitable<void> run_exchange(ConnTask* t, core::Request r, std::uint8_t unit, Clock::duration timeout,
                                   bool no_reply, std::optional<ExchangeResult>* out) {
    *out = co_await exchange_request(*t, r, unit, ExchangeOrigin::Poll, timeout, no_reply);
}

// One connection task with a link over a socket pair; the test plays the device on the other end.
class LinkHarness : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        peer = std::make_unique<asio::posix::stream_descriptor>(io, fds[1]);
        engine_fd = fds[0];
        share_one_unit_connection(task);
    }
    void open(Framing framing, std::optional<core::LineSettings> line = std::nullopt, bool echo = false,
              std::uint32_t gap_us = 1750) {
        LinkTemplate t;
        t.framing = framing;
        t.line = line;
        t.echo = echo;
        t.inter_frame_us = framing == Framing::Mbap ? 0 : gap_us;
        task.link_template = t;
        task.link.emplace(t, make_fd_stream(io.get_executor(), engine_fd));
    }
    // Runs one exchange while the peer reads `expect` bytes and answers with each chunk of `replies`. The
    // default time-out is long: a reply is expected, and a loaded machine may take a while to deliver it.
    ExchangeResult exchange(const core::Request& r, std::uint8_t unit, std::vector<Bytes> replies,
                            std::size_t expect, Clock::duration timeout = 5s, bool no_reply = false) {
        received.clear();
        std::optional<ExchangeResult> out;
        EXPECT_TRUE(run_against_device(
            io, play_peer(peer.get(), engine_fd, &received, std::move(replies), expect),
            run_exchange(&task, r, unit, timeout, no_reply, &out), [&] { return out.has_value(); }));
        return out.value_or(ExchangeResult{LinkLost{}});
    }
    ExchangeOutcome outcome_of(const ExchangeResult& r) {
        EXPECT_TRUE(std::holds_alternative<ExchangeDone>(r));
        if (!std::holds_alternative<ExchangeDone>(r)) return exchange_outcome::Timeout{};
        return std::get<ExchangeDone>(r).outcome;
    }
    std::deque<FrameRecord> frames() {
        return task.shared->with_read([](const SharedState& s) { return s.connections[0].frames.records; });
    }
    LinkState link_state_now() {
        return task.shared->with_read([](const SharedState& s) { return s.connections[0].link; });
    }

    asio::io_context io;
    std::unique_ptr<asio::posix::stream_descriptor> peer;
    int engine_fd = -1;
    ConnTask task;
    Bytes received;
};

const core::Request read3 = core::ReadHoldingRegisters{0, 2};

Bytes mbap(std::uint16_t tid, std::uint8_t unit, Bytes pdu, std::uint16_t protocol = 0) {
    Bytes b{static_cast<std::uint8_t>(tid >> 8),
            static_cast<std::uint8_t>(tid),
            static_cast<std::uint8_t>(protocol >> 8),
            static_cast<std::uint8_t>(protocol),
            0,
            static_cast<std::uint8_t>(pdu.size() + 1),
            unit};
    b.insert(b.end(), pdu.begin(), pdu.end());
    return b;
}

TEST_F(LinkHarness, MbapTransactionIdsCountFromOneAndOldRepliesAreSkipped) {
    open(Framing::Mbap);
    // First exchange: tid 1.
    auto r1 = exchange(read3, 1, {mbap(1, 1, {0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B})}, 12);
    ASSERT_EQ(received[0], 0);
    ASSERT_EQ(received[1], 1);
    auto o1 = outcome_of(r1);
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::Ok>(o1));
    EXPECT_EQ(std::get<core::reply::Words>(*std::get<exchange_outcome::Ok>(o1).reply).words,
              (std::vector<std::uint16_t>{10, 11}));
    // Second exchange: tid 2; a late reply for tid 1 arrives first, in the same read as the right one.
    Bytes both = mbap(1, 1, {0x03, 0x04, 0x00, 0x63, 0x00, 0x63});
    Bytes right = mbap(2, 1, {0x03, 0x04, 0x00, 0x0C, 0x00, 0x0D});
    both.insert(both.end(), right.begin(), right.end());
    auto o2 = outcome_of(exchange(read3, 1, {both}, 12));
    EXPECT_EQ(received[1], 2);
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::Ok>(o2));
    EXPECT_EQ(std::get<core::reply::Words>(*std::get<exchange_outcome::Ok>(o2).reply).words,
              (std::vector<std::uint16_t>{12, 13}));
    // A reply only for an old id is never the answer: time-out.
    auto o3 = outcome_of(exchange(read3, 1, {mbap(2, 1, {0x03, 0x04, 0, 1, 0, 2})}, 12, 50ms));
    EXPECT_TRUE(std::holds_alternative<exchange_outcome::Timeout>(o3));
    auto f = frames();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].seq, 1u);
    EXPECT_EQ(f[2].seq, 3u);
    EXPECT_EQ(f[2].outcome, FrameOutcome(frame_outcome::Timeout{}));
    EXPECT_FALSE(f[2].reply.has_value());  // the old reply was thrown away, nothing else came
}

TEST_F(LinkHarness, MbapReplyFromAnotherUnitOrProtocolIsMalformed) {
    open(Framing::Mbap);
    auto o = outcome_of(exchange(read3, 1, {mbap(1, 2, {0x03, 0x04, 0, 1, 0, 2})}, 12));
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::Malformed>(o));
    EXPECT_EQ(std::get<exchange_outcome::Malformed>(o).text, "reply from unit 2");
    auto o2 = outcome_of(exchange(read3, 1, {mbap(2, 1, {0x03, 0x04, 0, 1, 0, 2}, 7)}, 12));
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::Malformed>(o2));
    EXPECT_EQ(std::get<exchange_outcome::Malformed>(o2).text,
              core::to_string(core::FrameError{core::frame_error::ProtocolId{7}}));
}

TEST_F(LinkHarness, ImpossibleMbapLengthDropsTheLink) {
    for (std::uint8_t len : {0, 1}) {
        SetUp();
        open(Framing::Mbap);
        Bytes bad{0, 1, 0, 0, 0, len, 1, 3};
        auto r = exchange(read3, 1, {bad}, 12);
        EXPECT_TRUE(std::holds_alternative<LinkLost>(r));
        EXPECT_FALSE(task.link.has_value());
        EXPECT_EQ(task.link_failures, 1u);
        auto st = link_state_now();
        ASSERT_TRUE(std::holds_alternative<link_state::Failed>(st));
        EXPECT_EQ(
            std::get<link_state::Failed>(st).text,
            fmt::format("connection lost: MBAP length {} is impossible, the stream is out of step", len + 6));
        EXPECT_TRUE(frames().empty());
        task.link_failures = 0;
    }
}

TEST_F(LinkHarness, EndOfStreamIsAClosedLink) {
    open(Framing::Mbap);
    // A socket pair is written with write(2); without this the closed peer would raise SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    peer->close();
    auto r = exchange(read3, 1, {}, 0);
    EXPECT_TRUE(std::holds_alternative<LinkLost>(r));
    auto st = link_state_now();
    ASSERT_TRUE(std::holds_alternative<link_state::Failed>(st));
    const auto& text = std::get<link_state::Failed>(st).text;
    EXPECT_TRUE(text == "connection lost: connection closed by the other side" ||
                text.starts_with("connection lost: "))
        << text;
}

TEST_F(LinkHarness, RtuJunkBeforeTheReplyIsDropped) {
    open(Framing::Rtu);
    Bytes reply = with_crc({0x01, 0x03, 0x04, 0x00, 0x05, 0x00, 0x06});
    Bytes junk{0x55, 0xAA};
    junk.insert(junk.end(), reply.begin(), reply.end());
    auto o = outcome_of(exchange(read3, 1, {junk}, 8));
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::Ok>(o));
    EXPECT_EQ(std::get<core::reply::Words>(*std::get<exchange_outcome::Ok>(o).reply).words,
              (std::vector<std::uint16_t>{5, 6}));
    EXPECT_EQ(received, core::request_to_rtu_frame(1, read3));
    EXPECT_EQ(frames().back().reply, reply);
    EXPECT_FALSE(task.link->drain_until.has_value());
}

TEST_F(LinkHarness, RtuWaitsOutTheInterFrameGapAndTheQuietPeriod) {
    open(Framing::Rtu, std::nullopt, false, 30'000);
    Bytes reply = with_crc({0x01, 0x03, 0x04, 0x00, 0x05, 0x00, 0x06});
    outcome_of(exchange(read3, 1, {reply}, 8));
    outcome_of(exchange(read3, 1, {reply}, 8));
    // A time-out of 100 ms: the next request waits out a quiet period of 50 ms.
    outcome_of(exchange(read3, 1, {}, 8, 100ms));
    outcome_of(exchange(read3, 1, {reply}, 8));
    auto f = frames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_GE(f[1].start_us - f[0].end_us, 30'000u);
    EXPECT_GE(f[3].start_us - f[2].end_us, 50'000u);
    EXPECT_EQ(f[3].outcome, FrameOutcome(frame_outcome::Ok{}));
}

TEST_F(LinkHarness, RtuExceptionIsFiveBytes) {
    open(Framing::Rtu);
    // 01 83 02 C0 F1, followed by bytes that must not be waited for: the exchange ends on the frame, well
    // before its time-out (the harness gives up on an exchange after 60 s).
    auto o = outcome_of(exchange(read3, 1, {{0x01, 0x83, 0x02, 0xC0, 0xF1}}, 8, 600s));
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::Exception>(o));
    EXPECT_EQ(std::get<exchange_outcome::Exception>(o).code, 2);
}

// The quiet period a failed exchange leaves, counted from the exchange's end.
Clock::duration quiet_period(const ConnTask& task, const ExchangeResult& r) {
    if (!task.link || !task.link->drain_until || !std::holds_alternative<ExchangeDone>(r)) return {};
    return *task.link->drain_until - std::get<ExchangeDone>(r).end;
}

TEST_F(LinkHarness, RtuUnexpectedFunctionCodeWaitsForSilenceAndSetsTheQuietPeriod) {
    // The gap is the silence time. The second chunk comes once the engine has read the first, so both reach
    // it as separate reads; a one-second gap leaves room for any scheduling delay in between.
    open(Framing::Rtu, std::nullopt, false, 1'000'000);
    auto r = exchange(read3, 1, {{0x01, 0x07, 0x00}, {0x11, 0x22}}, 8, 5s);
    auto o = outcome_of(r);
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::Malformed>(o));
    EXPECT_EQ(std::get<exchange_outcome::Malformed>(o).text, "unexpected function code 0x07");
    EXPECT_EQ(quiet_period(task, r), 2500ms);  // half the time-out
    EXPECT_EQ(frames().back().reply, (Bytes{0x01, 0x07, 0x00, 0x11, 0x22}));
}

TEST_F(LinkHarness, RtuCrcMismatchReportsBothCrcs) {
    open(Framing::Rtu);
    Bytes reply = with_crc({0x01, 0x03, 0x04, 0x00, 0x05, 0x00, 0x06});
    const std::uint16_t good = static_cast<std::uint16_t>(reply[7] | (reply[8] << 8));
    reply[8] ^= 0x01;
    auto r = exchange(read3, 1, {reply}, 8, 2s);
    auto o = outcome_of(r);
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::CrcMismatch>(o));
    EXPECT_EQ(std::get<exchange_outcome::CrcMismatch>(o).computed, good);
    EXPECT_EQ(std::get<exchange_outcome::CrcMismatch>(o).received, good ^ 0x0100);
    EXPECT_EQ(quiet_period(task, r), 1s);
}

TEST_F(LinkHarness, RtuQuietPeriodIsAtLeast20Ms) {
    // No reply within a 30 ms time-out: half of it would be 15 ms, the minimum of 20 ms applies.
    open(Framing::Rtu);
    auto r = exchange(read3, 1, {}, 8, 30ms);
    EXPECT_TRUE(std::holds_alternative<exchange_outcome::Timeout>(outcome_of(r)));
    EXPECT_EQ(quiet_period(task, r), 20ms);
}

TEST_F(LinkHarness, RtuBroadcastReadsNothingAndEndsAfterTheTransmission) {
    open(Framing::Rtu, core::LineSettings{9600, 8, core::Parity::None, 1});
    const core::Request w = core::WriteSingleRegister{3, 7};
    auto r = exchange(w, 0, {}, 8, 200ms, true);
    auto o = outcome_of(r);
    EXPECT_TRUE(std::holds_alternative<exchange_outcome::Ok>(o));
    const auto& d = std::get<ExchangeDone>(r);
    EXPECT_GE(d.end - d.start, 8334us);
    EXPECT_GE(task.link->last_activity, d.end);
    auto f = frames().back();
    EXPECT_FALSE(f.reply.has_value());
    EXPECT_EQ(f.function, 6);
    EXPECT_EQ(f.unit, 0);
}

TEST_F(LinkHarness, RtuEchoThatDiffersIsMalformed) {
    open(Framing::Rtu, std::nullopt, true);
    // An adapter without echo: the reply shares the first two bytes with the request and then differs.
    Bytes reply = with_crc({0x01, 0x03, 0x04, 0x00, 0x05, 0x00, 0x06});
    auto o = outcome_of(exchange(read3, 1, {reply}, 8));
    ASSERT_TRUE(std::holds_alternative<exchange_outcome::Malformed>(o));
    EXPECT_EQ(std::get<exchange_outcome::Malformed>(o).text,
              "the echo differs from the request (is echo really on?)");
}

TEST_F(LinkHarness, RtuEchoIsRemovedBeforeTheReply) {
    open(Framing::Rtu, std::nullopt, true);
    Bytes echo_and_reply = core::request_to_rtu_frame(1, read3);
    Bytes reply = with_crc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
    echo_and_reply.insert(echo_and_reply.end(), reply.begin(), reply.end());
    auto o = outcome_of(exchange(read3, 1, {echo_and_reply}, 8));
    EXPECT_TRUE(std::holds_alternative<exchange_outcome::Ok>(o));
}

TEST_F(LinkHarness, NoLinkIsLinkLostWithoutARecord) {
    open(Framing::Rtu);
    task.link.reset();
    std::optional<ExchangeResult> out;
    asio::co_spawn(io, run_exchange(&task, read3, 1, 10ms, false, &out), asio::detached);
    io.run_for(60s);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(std::holds_alternative<LinkLost>(*out));
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(std::holds_alternative<link_state::Disconnected>(link_state_now()));
}

TEST(LinkTiming, TransmissionTimeAndBackOff) {
    EXPECT_EQ(transmission_us(core::LineSettings{9600, 8, core::Parity::None, 1}, 8), 8334u);
    // Even parity and two stop bits: 12 bits per character.
    EXPECT_EQ(transmission_us(core::LineSettings{9600, 8, core::Parity::Even, 2}, 8), 10000u);
    EXPECT_EQ(transmission_us(std::nullopt, 8), 0u);
    EXPECT_EQ(transmission_us(core::LineSettings{0, 8, core::Parity::None, 1}, 1), 10'000'000u);
    const std::vector<int> want{1, 2, 4, 8, 16, 30, 30, 30};
    for (std::uint32_t f = 1; f <= want.size(); ++f) {
        EXPECT_EQ(reconnect_backoff(f), std::chrono::seconds(want[f - 1])) << f;
    }
    EXPECT_EQ(fmt_link_error(link_error::Closed{}), "connection closed by the other side");
    EXPECT_EQ(fmt_link_error(link_error::Text{"x"}), "x");
}

}  // namespace
}  // namespace korvel::engine
