/*
 * Waits for an instant by looping over a pure decision function, which picks sleeping, spinning or
 * stopping from a fresh clock reading each time round.
 */
#include "precise_wait.hpp"

#include <sys/prctl.h>

namespace korvel::engine {

WaitStep next_wait_step(Clock::time_point now, Clock::time_point deadline, Clock::duration window) {
    if (now >= deadline) return wait_step::Done{};
    // With 1000 µs left and a window of 300, the sleep ends 700 µs from now.
    if (deadline - now > window) return wait_step::Sleep{deadline - window};
    return wait_step::Spin{};
}

asio::awaitable<void> wait_until_precise(Clock::time_point deadline) {
    std::optional<asio::steady_timer> timer;
    for (;;) {
        const WaitStep step = next_wait_step(Clock::now(), deadline, spin_window);
        if (std::holds_alternative<wait_step::Done>(step)) co_return;
        if (const auto* sleep = std::get_if<wait_step::Sleep>(&step)) {
            if (!timer) timer.emplace(co_await asio::this_coro::executor);
            timer->expires_at(sleep->until);
            auto [ec] = co_await timer->async_wait(use_tuple);
            if (ec) co_return;
            // A timer wake is not taken as arrival; the clock decides again.
            continue;
        }
        // Occupies the thread for the rest of the window, so no other task on it runs meanwhile.
        while (Clock::now() < deadline) {
        }
        co_return;
    }
}

bool use_precise_timer_slack() {
    return ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
}

}  // namespace korvel::engine
