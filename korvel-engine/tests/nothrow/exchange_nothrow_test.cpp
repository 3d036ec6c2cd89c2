// Exchanges over a real TCP link raise no C++ exception in any normal case: a reply, a reply that does not
// come before the time-out, a late reply, the peer closing. Every exception raised in this program is
// counted where the unwinder starts it (a throw expression, std::rethrow_exception and a rethrow all get
// there), so the program holds these tests alone.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unwind.h>

#include <atomic>
#include <csignal>
#include <exception>

#include "korvel/core/frame.hpp"

#include "conn.hpp"
#include "engine_fixture.hpp"

namespace {
std::atomic<long> raised{0};

template <typename F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" _Unwind_Reason_Code _Unwind_RaiseException(_Unwind_Exception* e) {
    raised.fetch_add(1, std::memory_order_relaxed);
    static const auto real =
        next_definition<_Unwind_Reason_Code (*)(_Unwind_Exception*)>("_Unwind_RaiseException");
    return real(e);
}

extern "C" _Unwind_Reason_Code _Unwind_Resume_or_Rethrow(_Unwind_Exception* e) {
    raised.fetch_add(1, std::memory_order_relaxed);
    static const auto real =
        next_definition<_Unwind_Reason_Code (*)(_Unwind_Exception*)>("_Unwind_Resume_or_Rethrow");
    return real(e);
}

namespace korvel::engine {
namespace {

using namespace std::chrono_literals;
using korvel::engine::testing::run_against_device;
using korvel::engine::testing::share_one_unit_connection;
using Bytes = std::vector<std::uint8_t>;

const core::Request read2 = core::ReadHoldingRegisters{0, 2};

Bytes mbap_reply(std::uint16_t tid) {
    return Bytes{static_cast<std::uint8_t>(tid >> 8),
                 static_cast<std::uint8_t>(tid),
                 0,
                 0,
                 0,
                 7,
                 1,
                 0x03,
                 0x04,
                 0x00,
                 0x0A,
                 0x00,
                 0x0B};
}

Bytes rtu_reply() {
    Bytes b{1, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x0B};
    const std::uint16_t c = core::crc16(b);
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    return b;
}

// What the device on the other end does with one request.
enum class Peer { Answer, Silent, Close };

// Reads one whole request (`expect` bytes), then answers with `reply`, stays silent or closes.
asio::awaitable<void> play(asio::ip::tcp::socket* s, std::size_t expect, Peer what, Bytes reply) {
    std::array<std::uint8_t, 512> buf{};
    std::size_t got = 0;
    while (got < expect) {
        auto [ec, n] = co_await s->async_read_some(asio::buffer(buf), use_tuple);
        if (ec) co_return;
        got += n;
    }
    if (what == Peer::Answer) co_await asio::async_write(*s, asio::buffer(reply), use_tuple);
    if (what == Peer::Close) {
        std::error_code ignored;
        s->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        s->close(ignored);
    }
}

asio::awaitable<void> run_exchange(ConnTask* t, Clock::duration timeout, std::optional<ExchangeResult>* out) {
    *out = co_await exchange_request(*t, read2, 1, ExchangeOrigin::Poll, timeout, false);
}

// A connection task whose link is a TCP connection to a device played by the test on 127.0.0.1.
class TcpLink : public ::testing::Test {
  protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        asio::ip::tcp::socket client(io);
        client.connect(acceptor.local_endpoint());
        client.set_option(asio::ip::tcp::no_delay(true));
        device = std::make_unique<asio::ip::tcp::socket>(acceptor.accept());
        stream = make_socket_stream(std::move(client));
        share_one_unit_connection(task);
    }
    void open(Framing framing) {
        LinkTemplate t;
        t.framing = framing;
        t.inter_frame_us = framing == Framing::Mbap ? 0 : 1750;
        task.link_template = t;
        task.link.emplace(t, stream);
    }
    ExchangeResult exchange(Peer what, Bytes reply, Clock::duration timeout) {
        const std::size_t expect = task.link->framing == Framing::Mbap ? 12 : 8;
        std::optional<ExchangeResult> out;
        EXPECT_TRUE(run_against_device(io, play(device.get(), expect, what, std::move(reply)),
                                       run_exchange(&task, timeout, &out), [&] { return out.has_value(); }));
        return out.value_or(ExchangeResult{LinkLost{}});
    }
    static bool timed_out(const ExchangeResult& r) {
        return std::holds_alternative<ExchangeDone>(r) &&
               std::holds_alternative<exchange_outcome::Timeout>(std::get<ExchangeDone>(r).outcome);
    }
    static bool ok(const ExchangeResult& r) {
        return std::holds_alternative<ExchangeDone>(r) &&
               std::holds_alternative<exchange_outcome::Ok>(std::get<ExchangeDone>(r).outcome);
    }

    asio::io_context io;
    std::unique_ptr<asio::ip::tcp::socket> device;
    std::shared_ptr<ByteStream> stream;
    ConnTask task;
};

TEST_F(TcpLink, MbapExchangesThrowNothing) {
    open(Framing::Mbap);
    const long before = raised.load();
    EXPECT_TRUE(ok(exchange(Peer::Answer, mbap_reply(1), 5s)));
    // Short time-outs: the peer stays silent, so the deadline always ends the wait.
    EXPECT_TRUE(timed_out(exchange(Peer::Silent, {}, 30ms)));
    EXPECT_TRUE(timed_out(exchange(Peer::Silent, {}, 1ms)));
    // The late reply to the second request comes in with the fourth's and is skipped.
    EXPECT_TRUE(ok(exchange(
        Peer::Answer,
        [] {
            auto b = mbap_reply(2);
            auto c = mbap_reply(4);
            b.insert(b.end(), c.begin(), c.end());
            return b;
        }(),
        5s)));
    EXPECT_TRUE(std::holds_alternative<LinkLost>(exchange(Peer::Close, {}, 5s)));
    EXPECT_FALSE(task.link.has_value());
    EXPECT_EQ(raised.load(), before);
}

TEST_F(TcpLink, RtuExchangesThrowNothing) {
    open(Framing::Rtu);
    const long before = raised.load();
    EXPECT_TRUE(ok(exchange(Peer::Answer, rtu_reply(), 5s)));
    EXPECT_TRUE(timed_out(exchange(Peer::Silent, {}, 30ms)));
    // After the time-out the link waits out its quiet period, which ends by its deadline too.
    EXPECT_TRUE(ok(exchange(Peer::Answer, rtu_reply(), 5s)));
    EXPECT_TRUE(std::holds_alternative<LinkLost>(exchange(Peer::Close, {}, 5s)));
    EXPECT_EQ(raised.load(), before);
}

// The counter sees every way of raising (else the tests above prove nothing).
TEST(RaiseCount, CountsThrowsRethrowsAndStoredExceptions) {
    long last = raised.load();
    auto counted = [&] {
        const long now = raised.load();
        const bool more = now > last;
        last = now;
        return more;
    };
    try {
        throw std::runtime_error("thrown");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(counted()) << "a throw expression";
    try {
        try {
            throw std::runtime_error("rethrown");
        } catch (const std::runtime_error&) {
            counted();
            throw;
        }
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(counted()) << "a rethrow";
    try {
        std::rethrow_exception(std::make_exception_ptr(std::runtime_error("stored")));
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(counted()) << "a stored exception";
}

// An aborted task waiting for a reply unwinds at once, long before its time-out, and publishes nothing.
TEST_F(TcpLink, AbortEndsTheWaitForAReply) {
    open(Framing::Mbap);
    std::optional<ExchangeResult> out;
    TaskHandle h = spawn_abortable(io.get_executor(), [&](std::shared_ptr<TaskControl> ctl) {
        task.control = std::move(ctl);
        return run_exchange(&task, 600s, &out);
    });
    // Run until the request is with the device (which never answers) and the read waits.
    for (int i = 0; i < 1000 && device->available() < 12; ++i) io.run_for(1ms);
    ASSERT_EQ(device->available(), 12u);
    // The write's completion may still be queued: run what is ready, then the task can only be in the read.
    io.poll();
    h.abort();
    for (int i = 0; i < 10'000 && !h.finished(); ++i) io.run_one_for(10ms);
    EXPECT_TRUE(h.finished());
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(std::holds_alternative<LinkLost>(*out));
    EXPECT_TRUE(
        task.shared->with_read([](const SharedState& s) { return s.connections[0].frames.records.empty(); }));
}

}  // namespace
}  // namespace korvel::engine
