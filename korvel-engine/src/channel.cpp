#include "korvel/engine/channel.hpp"

namespace korvel::engine {

void Notify::notify() {
    std::lock_guard lock(mu_);
    if (waiter_ && !waiter_->signalled) {
        waiter_->signalled = true;
        waiter_->wake();
        return;
    }
    // Nobody waits (or the waiter is already woken): keep one permit for the next wait.
    permit_ = true;
}

bool Notify::try_take() {
    std::lock_guard lock(mu_);
    bool had = permit_;
    permit_ = false;
    return had;
}

}  // namespace korvel::engine
