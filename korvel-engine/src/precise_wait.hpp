#pragma once
// Waiting for an instant to the microsecond, as the serial line's inter-frame gap needs: a timer wakes
// tens of microseconds late (more on a loaded machine), so the timer sleeps only up to a short window
// before the instant and the rest is spun.
#include <chrono>
#include <variant>

#include "runtime.hpp"

namespace korvel::engine {

using Clock = std::chrono::steady_clock;

// The part of a wait that is spun rather than slept.
inline constexpr Clock::duration spin_window = std::chrono::microseconds(300);

namespace wait_step {
struct Done {};
struct Sleep {
    Clock::time_point until;
};
struct Spin {};
}  // namespace wait_step
using WaitStep = std::variant<wait_step::Done, wait_step::Sleep, wait_step::Spin>;

// What to do at `now` to reach `deadline`: nothing once it is reached, a timer sleep until `window` before
// it while more than `window` is left, else a spin.
WaitStep next_wait_step(Clock::time_point now, Clock::time_point deadline, Clock::duration window);

// Returns at `deadline` or just after it, never before; suspends the task while more than the spin window
// is left. A cancelled timer ends the wait early.
asio::awaitable<void> wait_until_precise(Clock::time_point deadline);

// Asks the kernel to wake the calling thread's timers without grouping delay (1 µs slack); false when
// the system refused.
bool use_precise_timer_slack();

}  // namespace korvel::engine
