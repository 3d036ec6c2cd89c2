#include "runtime.hpp"

#include <pthread.h>

#include "korvel/core/log.hpp"

namespace korvel::engine {

namespace detail {
struct NotifyAccess {
    static std::mutex& mu(Notify& n) { return n.mu_; }
    static bool& permit(Notify& n) { return n.permit_; }
    static std::shared_ptr<NotifyWaiter>& waiter(Notify& n) { return n.waiter_; }
};
}  // namespace detail

namespace {
// A wait parked on a timer set to the wait's deadline; waking cancels the timer on the waiter's io_context.
class TimerWaiter final : public detail::NotifyWaiter, public std::enable_shared_from_this<TimerWaiter> {
  public:
    explicit TimerWaiter(const asio::any_io_executor& ex) : timer(ex) {}
    void wake() override {
        auto w = shared_from_this();
        // The timer belongs to the waiter's io_context thread; cancel it there.
        asio::post(w->timer.get_executor(), [w] { w->timer.cancel(); });
    }
    asio::steady_timer timer;
};
}  // namespace

asio::awaitable<bool> notified(Notify& n) {
    const Woken w = co_await notified_until(n, asio::steady_timer::time_point::max());
    co_return w == Woken::Notified;
}

asio::awaitable<Woken> notified_until(Notify& n, std::chrono::steady_clock::time_point deadline) {
    using detail::NotifyAccess;
    auto ex = co_await asio::this_coro::executor;
    std::shared_ptr<TimerWaiter> w;
    {
        std::lock_guard lock(NotifyAccess::mu(n));
        if (NotifyAccess::permit(n)) {
            NotifyAccess::permit(n) = false;
            co_return Woken::Notified;
        }
        w = std::make_shared<TimerWaiter>(ex);
        // The waiter's timer is the deadline too: waking cancels it, passing lets it complete.
        w->timer.expires_at(deadline);
        NotifyAccess::waiter(n) = w;
    }
    // Forget the waiter on every way out, also when the coroutine frame is destroyed while it waits.
    struct Forget {
        Notify* self;
        std::shared_ptr<TimerWaiter> w;
        ~Forget() {
            std::lock_guard lock(NotifyAccess::mu(*self));
            if (NotifyAccess::waiter(*self) == w) NotifyAccess::waiter(*self).reset();
        }
    } forget{&n, w};
    auto [ec] = co_await w->timer.async_wait(use_tuple);
    std::lock_guard lock(NotifyAccess::mu(n));
    if (w->signalled) co_return Woken::Notified;
    co_return ec ? Woken::Cancelled : Woken::Expired;
}

void TaskHandle::abort() {
    if (!ctl_ || ctl_->finished) return;
    ctl_->stopped = true;
    auto hooks = std::move(ctl_->on_abort);
    ctl_->on_abort.clear();
    for (auto& h : hooks) {
        if (h) h();
    }
    ctl_->signal.emit(asio::cancellation_type::terminal);
}

namespace detail {
asio::awaitable<void> run_guarded(std::shared_ptr<TaskControl> ctl, asio::awaitable<void> body) {
    if (ctl->stopped) co_return;
    try {
        co_await std::move(body);
    } catch (...) {
        // The failure ends the task; it has published what it means already.
        log_caught_exception("task");
    }
}

void log_caught_exception(std::string_view where) noexcept {
    try {
        std::string what = "unknown exception";
        try {
            throw;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        core::logf(core::Level::Error, "panic", "{} ended by an exception: {}", where, what);
    } catch (...) {
        // Logging itself failed (out of memory); there is nothing left to tell.
    }
}
}  // namespace detail

Deadline::Deadline(const asio::any_io_executor& ex, std::function<void()> on_expiry)
    : st_(std::make_shared<State>(ex)) {
    st_->on_expiry = std::move(on_expiry);
}

void Deadline::arm(std::chrono::steady_clock::time_point at) {
    State& st = *st_;
    st.armed = true;
    st.expired = false;
    st.deadline = at;
    // A wait that ends no later serves: when it ends it waits on for this period's deadline. Cancelling a
    // wait costs the runtime a completion to run and a turn of the reactor, once per operation.
    if (st.waiting && st.timer.expiry() <= at) return;
    wait_until(st_, at);
}

void Deadline::wait_until(const std::shared_ptr<State>& st, std::chrono::steady_clock::time_point at) {
    st->timer.expires_at(at);  // a wait still pending completes as cancelled and is ignored
    st->waiting = true;
    st->timer.async_wait([weak = std::weak_ptr<State>(st), wait = ++st->waits](std::error_code ec) {
        auto s = weak.lock();
        if (!s || s->waits != wait) return;
        s->waiting = false;
        if (ec || !s->armed) return;
        if (std::chrono::steady_clock::now() < s->deadline) {
            wait_until(s, s->deadline);
            return;
        }
        s->expired = true;
        if (s->on_expiry) s->on_expiry();
    });
}

bool Deadline::disarm() {
    st_->armed = false;
    return st_->expired;
}

asio::awaitable<bool> with_deadline(asio::awaitable<void> op, std::chrono::steady_clock::duration d) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(d);
    auto r = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
    co_return r.index() == 0;
}

namespace {
// Stops every pool of an io_context from delivering results when the io_context goes away, so a job that
// outlives the engine never posts into a destroyed runtime. Services are shut down before the
// scheduler, so no result can be posted after this runs.
class PoolGuard : public asio::execution_context::service {
  public:
    using key_type = PoolGuard;
    static inline asio::execution_context::id id;
    explicit PoolGuard(asio::execution_context& ctx) : asio::execution_context::service(ctx) {}
    void add(std::function<void()> stop) {
        std::lock_guard lock(mu_);
        stops_.push_back(std::move(stop));
    }
    void shutdown() override {
        std::vector<std::function<void()>> stops;
        {
            std::lock_guard lock(mu_);
            stops.swap(stops_);
        }
        for (auto& s : stops) s();
    }

  private:
    std::mutex mu_;
    std::vector<std::function<void()>> stops_;
};
}  // namespace

BlockingPool::BlockingPool(asio::any_io_executor ex) : core_(std::make_shared<Core>()) {
    core_->ex = ex;
    auto& ctx = asio::query(ex, asio::execution::context);
    std::weak_ptr<Core> weak = core_;
    asio::use_service<PoolGuard>(ctx).add([weak] {
        if (auto c = weak.lock()) {
            std::lock_guard lock(c->mu);
            c->alive = false;
        }
    });
}

BlockingPool::~BlockingPool() {
    shutdown();
}

void BlockingPool::shutdown() {
    std::lock_guard lock(core_->mu);
    core_->alive = false;
}

bool BlockingPool::start_thread(std::function<void()> fn) {
    {
        std::lock_guard lock(core_->mu);
        if (!core_->alive) return false;
    }
    try {
        std::thread t([fn = std::move(fn)] {
            pthread_setname_np(pthread_self(), "korvel-blocking");
            fn();
        });
        t.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace korvel::engine
