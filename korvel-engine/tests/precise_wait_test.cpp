// Waiting for an instant: the choice between sleeping and spinning, the wait itself, and the engine
// thread's timer slack.
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <atomic>
#include <thread>

#include "engine_state.hpp"
#include "precise_wait.hpp"

namespace korvel::engine {
namespace {

using namespace std::chrono_literals;

TEST(PreciseWait, SleepsUntilTheSpinWindowThenSpins) {
    const Clock::time_point t0{std::chrono::seconds(100)};
    struct Case {
        Clock::duration left;  // deadline - now
        Clock::duration window;
        std::optional<Clock::duration> sleep_left;  // deadline - sleep target, for a sleep
        bool spin;
    };
    const Case cases[] = {
        {-1s, 300us, std::nullopt, false},   // long past: nothing to wait
        {0us, 300us, std::nullopt, false},   // reached exactly
        {1us, 300us, std::nullopt, true},    // within the window
        {300us, 300us, std::nullopt, true},  // the window's edge is spun
        {301us, 300us, 300us, false},        // just beyond it: sleep to the window's start
        {1750us, 300us, 300us, false},       // a t3.5 of 1.75 ms
        {20ms, 0us, 0us, false},             // without a window the timer does it all
        {200us, 1ms, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const WaitStep s = next_wait_step(t0, t0 + c.left, c.window);
        const auto at = [&] { return ::testing::Message() << "left " << c.left.count() << " ns"; };
        if (c.sleep_left) {
            ASSERT_TRUE(std::holds_alternative<wait_step::Sleep>(s)) << at();
            EXPECT_EQ(t0 + c.left - std::get<wait_step::Sleep>(s).until, *c.sleep_left) << at();
        } else if (c.spin) {
            EXPECT_TRUE(std::holds_alternative<wait_step::Spin>(s)) << at();
        } else {
            EXPECT_TRUE(std::holds_alternative<wait_step::Done>(s)) << at();
        }
    }
}

asio::awaitable<void> wait_and_note(Clock::time_point deadline, Clock::time_point* woke) {
    co_await wait_until_precise(deadline);
    *woke = Clock::now();
}

TEST(PreciseWait, NeverReturnsBeforeTheDeadline) {
    asio::io_context io;
    // Spun only, slept and spun, and already past.
    for (const auto left : {Clock::duration(100us), Clock::duration(2ms), Clock::duration(-1ms)}) {
        const auto deadline = Clock::now() + left;
        Clock::time_point woke{};
        asio::co_spawn(io, wait_and_note(deadline, &woke), asio::detached);
        io.restart();
        io.run_for(30s);
        EXPECT_GE(woke, deadline);
    }
}

TEST(PreciseWait, TheEngineThreadHasASmallTimerSlack) {
    EngineStart start;
    start.runtime = std::make_unique<asio::io_context>(1);
    auto [tx, rx] = make_channel<EngineCommand>();
    start.commands = std::move(rx);
    start.shared = std::make_shared<EngineShared>();
    start.context = std::make_shared<LinkContext>();
    // Asked on the engine thread itself, once it runs.
    std::atomic<long> slack{-1};
    asio::co_spawn(
        *start.runtime,
        [](std::atomic<long>* out, Sender<EngineCommand> sender) -> asio::awaitable<void> {
            out->store(::prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL));
            sender.send(cmd::Shutdown{});
            co_return;
        }(&slack, tx),
        asio::detached);
    std::thread engine([s = std::move(start)]() mutable { run_engine_thread(std::move(s)); });
    engine.join();
    EXPECT_EQ(slack.load(), 1000);
}

}  // namespace
}  // namespace korvel::engine
