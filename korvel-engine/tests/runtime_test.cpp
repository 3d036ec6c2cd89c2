// The runtime's building blocks on a test-owned io_context.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "capturing_logger.hpp"
#include "engine_fixture.hpp"

#include "runtime.hpp"

using namespace korvel::engine;
using namespace std::chrono_literals;

using korvel::engine::testing::run_until;

namespace {
// The messages logged at Error under "panic".
std::vector<std::string> panics(korvel::core::testing::CapturingLogger& logger) {
    std::vector<std::string> out;
    // The tests below share one logger over several cases and expect one message in each, so this
    // relies on take() handing the records over and leaving none behind.
    for (auto& r : logger.take()) {
        if (r.level == korvel::core::Level::Error && r.target == "panic") out.push_back(r.message);
    }
    return out;
}

// raise must throw, and logged is a part of the message that has to show up in the log, not the
// whole text.
struct Thrown {
    const char* name;
    std::function<void()> raise;
    const char* logged;
};

// The second case throws an int, which has no what() to log, so a fixed text has to stand in for
// it.
const Thrown thrown_cases[] = {
    {"std::exception", [] { throw std::runtime_error("device gone"); }, "device gone"},
    {"anything else", [] { throw 7; }, "unknown exception"},
};
}  // namespace

TEST(Notify, TwoNotificationsLeaveOnePermit) {
    asio::io_context io;
    Notify n;
    n.notify();
    n.notify();
    // -1 means that the wait has not returned yet. run_until watches second for that, so both
    // results must be 0 or 1 afterwards.
    int first = -1;
    int second = -1;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            // The stored permit completes the first wait at once; the second has nothing to take.
            auto a = co_await with_deadline(notified(n), 2s);
            first = a ? int(*a) : 0;
            // No permit is left, so only the 20 ms deadline can end this wait. The empty optional
            // then becomes 0.
            auto b = co_await with_deadline(notified(n), 20ms);
            second = b ? int(*b) : 0;
        },
        asio::detached);
    ASSERT_TRUE(run_until(io, [&] { return second != -1; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(Notify, WakesAWaiterFromAnotherThread) {
    asio::io_context io;
    Notify n;
    bool woke = false;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { woke = co_await notified(n); }, asio::detached);
    // Runs the coroutine up to its wait, so that the notification meets a waiter and not just a
    // stored permit.
    io.poll();
    std::thread t([&] { n.notify(); });
    t.join();
    ASSERT_TRUE(run_until(io, [&] { return woke; }));
    // The waiter used up the permit. If one were left, the next wait would return without a new
    // notification.
    EXPECT_FALSE(n.try_take());
}

TEST(Channel, DeliversInOrderAndEndsWhenTheLastSenderIsGone) {
    asio::io_context io;
    auto [tx, rx] = make_channel<int>();
    std::vector<int> got;
    bool ended = false;
    asio::co_spawn(
        io,
        [&, r = std::move(rx)]() mutable -> asio::awaitable<void> {
            for (;;) {
                auto v = co_await r.recv();
                if (!v) break;
                got.push_back(*v);
            }
            ended = true;
        },
        asio::detached);
    // Brings the receiver to its first recv() on the empty queue, so the first send has to wake it
    // from another thread.
    io.poll();
    // The thread owns its own copy of the sender, which is gone once the thread has been joined.
    std::thread producer([s = tx] {
        for (int i = 0; i < 1000; ++i) s.send(i);
    });
    producer.join();
    {
        // A copy feeds the same queue, and its end at the closing brace must not end the channel
        // while tx is still there.
        auto copy = tx;
        copy.send(1000);
    }
    EXPECT_FALSE(ended) << "one copy of the sender is still alive";
    // Assigning an empty sender lets go of the last real one. The receiver must still get
    // everything queued before it sees the end: 1000 values from the thread and one from the copy.
    tx = Sender<int>{};
    ASSERT_TRUE(run_until(io, [&] { return ended; }));
    ASSERT_EQ(got.size(), 1001u);
    for (int i = 0; i <= 1000; ++i) EXPECT_EQ(got[std::size_t(i)], i);
}

TEST(Channel, ReceiveUntilADeadline) {
    // What the waiting side gets: -1 the deadline passed, 0 the channel ended, otherwise the value.
    struct Case {
        const char* name;
        std::function<void(Sender<int>&, std::thread&)> act;
        int expected;
    };
    // The last case leaves tx alone, so the channel stays open and only the deadline can end the
    // wait.
    const Case cases[] = {
        {"queued before the wait", [](Sender<int>& tx, std::thread&) { tx.send(7); }, 7},
        {"sent from another thread during the wait",
         [](Sender<int>& tx, std::thread& t) { t = std::thread([s = tx] { s.send(8); }); }, 8},
        {"every sender gone", [](Sender<int>& tx, std::thread&) { tx = Sender<int>{}; }, 0},
        {"nothing sent", [](Sender<int>&, std::thread&) {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        auto [tx, rx] = make_channel<int>();
        // -2 means that the coroutine has not finished; none of the expected results uses it.
        int got = -2;
        std::thread sender;
        asio::co_spawn(
            io,
            [&, r = std::move(rx)]() mutable -> asio::awaitable<void> {
                // The deadline is far for the cases that send, near for the one that does not.
                const auto wait = c.expected == -1 ? 20ms : 60s;
                auto v = co_await r.recv_until(std::chrono::steady_clock::now() + wait);
                // The outer optional is empty when the deadline passed, the inner one when the
                // channel ended. As an ended channel reads as 0, the cases send only values other
                // than 0.
                got = !v ? -1 : v->value_or(0);
            },
            asio::detached);
        // io has not run yet, so the first and third cases act before the wait begins. The
        // thread's send may fall before or during it, and both must give 8.
        c.act(tx, sender);
        // The limit of 20 s is below the 60 s deadline, so a lost wakeup shows up as a timeout
        // here and not as a passed deadline. This is an EXPECT because returning early would
        // destroy a joinable thread, which terminates the process.
        EXPECT_TRUE(run_until(
            io, [&] { return got != -2; }, 20'000ms));
        if (sender.joinable()) sender.join();
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Channel, SendFailsOnceTheReceiverIsClosed) {
    auto [tx, rx] = make_channel<std::shared_ptr<int>>();
    auto payload = std::make_shared<int>(7);
    EXPECT_TRUE(tx.send(payload));
    // One reference is held here and one by the queue, so the count shows when the queue lets go
    // of its value.
    EXPECT_EQ(payload.use_count(), 2);
    EXPECT_EQ(tx.queued(), 1u);
    rx.close();
    // Queued values are released with the receiver.
    EXPECT_EQ(payload.use_count(), 1);
    EXPECT_FALSE(tx.send(payload));
    EXPECT_TRUE(tx.is_closed());
}

TEST(TaskHandle, AbortReleasesAtOnceAndNothingRunsAfterTheStop) {
    asio::io_context io;
    int published = 0;
    bool released = false;
    bool unwound = false;
    auto h = spawn_abortable(io.get_executor(), [&](std::shared_ptr<TaskControl> ctl) {
        // The state goes in as parameters, which are kept in the coroutine frame. Captures would
        // belong to this lambda object, which is gone by the time the coroutine runs.
        return [](std::shared_ptr<TaskControl> c, int& pub, bool& rel, bool& unw) -> asio::awaitable<void> {
            c->on_abort.push_back([&rel] { rel = true; });
            // Its destructor runs when the coroutine frame is left, which proves that the body was
            // unwound and not just forgotten.
            struct Unwind {
                bool& f;
                ~Unwind() { f = true; }
            } guard{unw};
            asio::steady_timer t(co_await asio::this_coro::executor);
            for (;;) {
                t.expires_after(1h);
                co_await t.async_wait(use_tuple);
                // The wait also returns when the task is aborted, so the flag must be checked
                // before anything is published. Without this check, published would become 1 after
                // the abort.
                if (c->stopped) co_return;
                ++pub;
            }
        }(ctl, published, released, unwound);
    });
    // Runs the task up to its timer. Before that the release hook is not registered, and abort
    // would have nothing to call.
    io.poll();
    EXPECT_FALSE(h.finished());
    // Nothing runs io between this call and the next check, so the hook can only have run inside
    // abort itself. The coroutine ends later, when io runs again.
    h.abort();
    EXPECT_TRUE(released) << "the release hook runs inside abort";
    ASSERT_TRUE(run_until(io, [&] { return h.finished(); }));
    EXPECT_TRUE(unwound);
    EXPECT_EQ(published, 0);
}

TEST(TaskHandle, AbortBeforeTheFirstRunKeepsTheBodyFromRunning) {
    asio::io_context io;
    bool ran = false;
    auto h = spawn_abortable(io.get_executor(), [&](std::shared_ptr<TaskControl>) {
        return [](bool& r) -> asio::awaitable<void> {
            r = true;
            co_return;
        }(ran);
    });
    // io has not run yet, so the body has not started. The handle must still reach finished, or
    // whoever waits for it would wait forever.
    h.abort();
    ASSERT_TRUE(run_until(io, [&] { return h.finished(); }));
    EXPECT_FALSE(ran);
}

TEST(TaskHandle, AnExceptionEndsTheTaskAndIsLogged) {
    auto* logger = korvel::core::testing::install_capturing_logger();
    for (const auto& c : thrown_cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        auto h = spawn_abortable(io.get_executor(), [&](std::shared_ptr<TaskControl>) {
            return [](const Thrown& t) -> asio::awaitable<void> {
                // Suspends once, so the exception comes from a resumed coroutine and not from its
                // first run.
                co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
                t.raise();
            }(c);
        });
        ASSERT_TRUE(run_until(io, [&] { return h.finished(); }));
        auto logged = panics(*logger);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find(c.logged), std::string::npos) << logged[0];
    }
}

// A period armed after an ended one expires at its own deadline, whether the wait the ended period left
// on the timer ends before it or after it; nothing expires while no period is armed.
TEST(Deadline, EachPeriodExpiresAtItsOwnDeadline) {
    struct Case {
        const char* name;
        std::chrono::milliseconds first;
        std::chrono::milliseconds second;
    };
    // The times count from one common start. In the first case the old wait ends at 20 ms while
    // the new period runs until 80 ms; taking that end for an expiry would fail the check on
    // expired_at. In the second, the new deadline of 30 ms must not wait for the old one at 10 s.
    const Case cases[] = {
        {"the ended period's wait ends first", 20ms, 80ms},
        {"the ended period's wait ends later", 10s, 30ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        int expiries = 0;
        std::chrono::steady_clock::time_point expired_at{};
        Deadline d(io.get_executor(), [&] {
            ++expiries;
            expired_at = std::chrono::steady_clock::now();
        });
        const auto start = std::chrono::steady_clock::now();
        d.arm(start + c.first);
        // disarm() tells whether the period had expired: false here, as it was just armed, and
        // true below after the callback ran.
        EXPECT_FALSE(d.disarm());
        d.arm(start + c.second);
        ASSERT_TRUE(run_until(io, [&] { return expiries > 0; }));
        EXPECT_GE(expired_at, start + c.second);
        EXPECT_TRUE(d.disarm());
        // The ended period's wait, if it is still there, ends without a second expiry.
        io.restart();
        io.run_for(100ms);
        EXPECT_EQ(expiries, 1);
    }
}

TEST(Deadline, NothingExpiresOnceDisarmedOrGone) {
    asio::io_context io;
    int expiries = 0;
    {
        Deadline disarmed(io.get_executor(), [&] { ++expiries; });
        disarmed.arm(std::chrono::steady_clock::now() + 5ms);
        EXPECT_FALSE(disarmed.disarm());
        // Its wait ends while nothing is armed.
        io.run();
        auto gone = std::make_unique<Deadline>(io.get_executor(), [&] { ++expiries; });
        gone->arm(std::chrono::steady_clock::now() + 5ms);
        // Destroys the deadline while its wait is still pending. The wait's end must then neither
        // call back nor touch the destroyed object.
        gone.reset();
        io.restart();
        io.run();
    }
    EXPECT_EQ(expiries, 0);
}

TEST(WithDeadline, TheEarlierOneWins) {
    asio::io_context io;
    // Both start with a value that the checks reject, so a result that was never assigned can't
    // pass.
    std::optional<int> fast;
    std::optional<int> slow = 1;
    bool done = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            // Captures nothing: the delay and the value are parameters, so they live in the
            // coroutine frame across the wait.
            auto value_after = [](std::chrono::milliseconds d, int v) -> asio::awaitable<int> {
                asio::steady_timer t(co_await asio::this_coro::executor);
                t.expires_after(d);
                co_await t.async_wait(asio::use_awaitable);
                co_return v;
            };
            fast = co_await with_deadline(value_after(1ms, 5), 10s);
            // The value would take 10 s, so the 1 ms deadline wins and the result is empty.
            slow = co_await with_deadline(value_after(10s, 6), 1ms);
            done = true;
        },
        asio::detached);
    ASSERT_TRUE(run_until(io, [&] { return done; }));
    EXPECT_EQ(fast, 5);
    EXPECT_EQ(slow, std::nullopt);
}

TEST(BlockingPool, DeliversTheResultOnTheRuntime) {
    asio::io_context io;
    BlockingPool pool(io.get_executor());
    std::optional<std::string> got;
    std::thread::id job_thread;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            got = co_await pool.run<std::string>([&] {
                // Written on the job's thread and read by the test only after got is set, which
                // happens once the job has returned.
                job_thread = std::this_thread::get_id();
                return std::string("resolved");
            });
        },
        asio::detached);
    ASSERT_TRUE(run_until(io, [&] { return got.has_value(); }));
    EXPECT_EQ(*got, "resolved");
    // This thread runs io, so a job with the same id would have blocked the runtime.
    EXPECT_NE(job_thread, std::this_thread::get_id());
}

// The job's flags live for the whole process, so the job thread may touch them after the test ended.
std::atomic<bool> outliving_release{false};
std::atomic<bool> outliving_done{false};
std::atomic<bool> outliving_started{false};

TEST(BlockingPool, AJobThatOutlivesTheRuntimeIsHarmless) {
    {
        asio::io_context io;
        auto pool = std::make_shared<BlockingPool>(io.get_executor());
        // The coroutine has its own reference to the pool, so the pool does not depend on the
        // local pointer while the job is awaited.
        asio::co_spawn(
            io,
            [pool]() -> asio::awaitable<void> {
                co_await pool->run<int>([] {
                    outliving_started.store(true);
                    while (!outliving_release.load()) std::this_thread::sleep_for(1ms);
                    outliving_done.store(true);
                    return 1;
                });
            },
            asio::detached);
        // Without this wait the block could end before the job has begun, and nothing would
        // outlive the runtime.
        ASSERT_TRUE(run_until(io, [] { return outliving_started.load(); }));
        // The runtime goes away while the job still blocks.
    }
    // Set only after io is destroyed, so the job is sure to return its result when the runtime is
    // already gone.
    outliving_release.store(true);
    // Up to 5000 sleeps of at least 1 ms give the job about five seconds, so a job that never ends
    // fails the check instead of hanging the test.
    for (int i = 0; i < 5000 && !outliving_done.load(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(outliving_done.load());
    // Give the job thread the moment it needs to find the runtime gone; nothing is asserted on time.
    std::this_thread::sleep_for(50ms);
}

TEST(BlockingPool, AJobThatThrowsIsLoggedAndGivesNoResult) {
    auto* logger = korvel::core::testing::install_capturing_logger();
    for (const auto& c : thrown_cases) {
        SCOPED_TRACE(c.name);
        asio::io_context io;
        BlockingPool pool(io.get_executor());
        // got is empty both before the job and after a failed one, so a flag of its own has to
        // show that run() returned.
        bool done = false;
        std::optional<int> got;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                // The job takes a copy of the function, so its thread holds no reference into this
                // loop. The exception must stay on the job's side: the coroutine goes on with an
                // empty result and reaches done.
                got = co_await pool.run<int>([raise = c.raise]() -> int {
                    raise();
                    return 1;
                });
                done = true;
            },
            asio::detached);
        ASSERT_TRUE(run_until(io, [&] { return done; }));
        EXPECT_EQ(got, std::nullopt);
        auto logged = panics(*logger);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find(c.logged), std::string::npos) << logged[0];
    }
}
