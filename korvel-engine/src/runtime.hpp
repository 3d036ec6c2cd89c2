#pragma once
// The building blocks of the engine runtime, written once: the waiting side of a notification that keeps
// one permit, the receiving side of an unbounded multi-producer channel, an abortable task handle,
// "operation or deadline", a write that skips the reactor when it can and a blocking pool.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "korvel/engine/channel.hpp"

namespace korvel::engine {

inline constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// Waits on `n` on the engine's io_context: true when woken by a notification (or a stored permit), false
// when the wait was cancelled.
asio::awaitable<bool> notified(Notify& n);

enum class Woken : std::uint8_t { Notified, Expired, Cancelled };
// The same wait, given up when `deadline` passes first.
asio::awaitable<Woken> notified_until(Notify& n, std::chrono::steady_clock::time_point deadline);

// The receiving side; lives on the engine's io_context. Dropping or closing it drops every queued value
// and makes later sends fail.
template <typename T>
class Receiver {
  public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            core_ = std::move(o.core_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The next value; none when every sender is gone and the queue is empty, or when the wait was cancelled.
    asio::awaitable<std::optional<T>> recv() {
        auto core = core_;
        if (!core) co_return std::nullopt;
        for (;;) {
            {
                std::lock_guard lock(core->mu);
                if (!core->queue.empty()) {
                    std::optional<T> v(std::move(core->queue.front()));
                    core->queue.pop_front();
                    co_return v;
                }
                if (core->senders_gone || core->receiver_closed) co_return std::nullopt;
            }
            if (!co_await notified(core->wake)) co_return std::nullopt;
        }
    }
    // The same, given up when `deadline` passes first: none then (the inner value as `recv` gives it).
    asio::awaitable<std::optional<std::optional<T>>> recv_until(
        std::chrono::steady_clock::time_point deadline) {
        auto core = core_;
        if (!core) co_return std::optional<std::optional<T>>(std::optional<T>());
        for (;;) {
            {
                std::lock_guard lock(core->mu);
                if (!core->queue.empty()) {
                    std::optional<T> v(std::move(core->queue.front()));
                    core->queue.pop_front();
                    co_return std::optional<std::optional<T>>(std::move(v));
                }
                if (core->senders_gone || core->receiver_closed)
                    co_return std::optional<std::optional<T>>(std::optional<T>());
            }
            const Woken w = co_await notified_until(core->wake, deadline);
            if (w == Woken::Expired) co_return std::nullopt;
            if (w == Woken::Cancelled) co_return std::optional<std::optional<T>>(std::optional<T>());
        }
    }
    // A queued value without waiting.
    std::optional<T> try_recv() {
        if (!core_) return std::nullopt;
        std::lock_guard lock(core_->mu);
        if (core_->queue.empty()) return std::nullopt;
        std::optional<T> v(std::move(core_->queue.front()));
        core_->queue.pop_front();
        return v;
    }
    void close() {
        if (core_) core_->close_receiver();
        core_.reset();
    }
    // A handle that can close the channel later even after the receiver was moved away.
    std::function<void()> closer() const {
        auto core = core_;
        return [core] {
            if (core) core->close_receiver();
        };
    }

  private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> c) : core_(std::move(c)) {}
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    auto shared = std::make_shared<detail::SenderShared<T>>(core);
    return {Sender<T>(std::move(shared)), Receiver<T>(std::move(core))};
}

// What an abortable task and its stopper share. Engine thread only.
struct TaskControl {
    // Set by abort: the task publishes nothing more and unwinds at its next wait.
    bool stopped = false;
    bool finished = false;
    asio::cancellation_signal signal;
    // Run synchronously by abort, so that a device the task holds is released at once.
    std::vector<std::function<void()>> on_abort;
};

// The handle of a task spawned with `spawn_abortable`. Asio resumes a cancelled coroutine once more with
// operation_aborted; the task must therefore check `stopped` after every wait before publishing anything.
class TaskHandle {
  public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskControl> c) : ctl_(std::move(c)) {}
    // Stops the task: marks it stopped, runs its release hooks now and cancels the wait it is in.
    void abort();
    bool finished() const { return !ctl_ || ctl_->finished; }
    bool valid() const { return ctl_ != nullptr; }
    const std::shared_ptr<TaskControl>& control() const { return ctl_; }

  private:
    std::shared_ptr<TaskControl> ctl_;
};

namespace detail {
asio::awaitable<void> run_guarded(std::shared_ptr<TaskControl> ctl, asio::awaitable<void> body);
// Logs the exception being handled at Error level under "panic": its what() for a std::exception,
// "unknown exception" otherwise. Call it only inside a catch block.
void log_caught_exception(std::string_view where) noexcept;
}  // namespace detail

// Spawns `make(control)` (a function returning asio::awaitable<void>) on the executor. No exception
// escapes the task: it ends the task.
template <typename Make>
TaskHandle spawn_abortable(const asio::any_io_executor& ex, Make&& make) {
    auto ctl = std::make_shared<TaskControl>();
    std::weak_ptr<TaskControl> weak = ctl;
    asio::co_spawn(ex, detail::run_guarded(ctl, std::forward<Make>(make)(ctl)),
                   asio::bind_cancellation_slot(ctl->signal.slot(), [weak](std::exception_ptr) {
                       if (auto c = weak.lock()) c->finished = true;
                   }));
    return TaskHandle(ctl);
}

// A deadline for the operations on one I/O object, without a second coroutine: armed before an operation,
// it calls `on_expiry` (which cancels the object's pending operation) when it passes before `disarm`. The
// cancelled operation then completes with operation_aborted and `disarm` tells it was the deadline. Engine
// thread only; a callback that runs after the owner is gone does nothing. Disarming cancels nothing: the
// timer's wait stays until its time or until the next period needs an earlier one, so the runtime has work
// until then (or until the deadline is destroyed).
class Deadline {
  public:
    Deadline(const asio::any_io_executor& ex, std::function<void()> on_expiry);
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    void arm(std::chrono::steady_clock::time_point at);
    // Ends the armed period; true when the deadline passed within it.
    bool disarm();

  private:
    struct State {
        explicit State(const asio::any_io_executor& ex) : timer(ex) {}
        asio::steady_timer timer;
        std::function<void()> on_expiry;
        bool armed = false;
        bool expired = false;
        std::chrono::steady_clock::time_point deadline{};  // of the armed period
        std::uint64_t waits = 0;                           // the number of the newest wait on the timer
        bool waiting = false;                              // that wait has not completed
    };
    static void wait_until(const std::shared_ptr<State>& st, std::chrono::steady_clock::time_point at);
    std::shared_ptr<State> st_;
};

// Waits for the operation or the deadline, whichever comes first; the loser is cancelled. It runs two
// coroutines and the cancelled loser throws inside Asio: for rare waits only.
// None when the deadline won.
// Writes all of `bytes` to `s`, whose non-blocking mode is on. Most writes fit the socket's buffer at once:
// they complete here, without a round through the reactor before the caller goes on; the rest is written
// as the socket drains.
template <typename S>
asio::awaitable<std::error_code> write_all_now(S& s, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    if (s.is_open()) {
        std::error_code ec;
        done = s.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) co_return ec;
        if (ec) done = 0;
    }
    while (done < bytes.size()) {
        auto [ec, n] =
            co_await s.async_write_some(asio::buffer(bytes.data() + done, bytes.size() - done), use_tuple);
        if (ec) co_return ec;
        if (n == 0) co_return make_error_code(asio::error::broken_pipe);  // a write that took nothing
        done += n;
    }
    co_return std::error_code{};
}

template <typename T>
asio::awaitable<std::optional<T>> with_deadline(asio::awaitable<T> op,
                                                std::chrono::steady_clock::duration d) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(d);
    auto r = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
    if (r.index() == 0) co_return std::optional<T>(std::move(std::get<0>(r)));
    co_return std::nullopt;
}
// The same for an operation without a result: true when it completed first.
asio::awaitable<bool> with_deadline(asio::awaitable<void> op, std::chrono::steady_clock::duration d);

// Runs blocking jobs (name resolution, secret reads) off the engine thread. Each job runs on a detached
// worker thread, so the engine's end never waits for a job that hangs; a result that arrives after
// `shutdown` is dropped.
class BlockingPool {
  public:
    explicit BlockingPool(asio::any_io_executor ex);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Stops delivering results; jobs still running finish on their own.
    void shutdown();

    // The job's result, or none when it could not be started, the pool was shut down or the wait was
    // cancelled. The job must own everything it uses.
    template <typename R>
    asio::awaitable<std::optional<R>> run(std::function<R()> job) {
        auto st = std::make_shared<JobState<R>>();
        auto core = core_;
        bool started = start_thread([core, st, job = std::move(job)]() mutable {
            std::optional<R> r;
            try {
                r.emplace(job());
            } catch (...) {
                detail::log_caught_exception("blocking job");
            }
            std::lock_guard lock(core->mu);
            if (!core->alive) return;
            asio::post(core->ex, [st, r = std::move(r)]() mutable {
                st->result = std::move(r);
                st->done = true;
                st->wake.notify();
            });
        });
        if (!started) co_return std::nullopt;
        while (!st->done) {
            if (!co_await notified(st->wake)) co_return std::nullopt;
        }
        co_return std::move(st->result);
    }

  private:
    struct Core {
        std::mutex mu;
        bool alive = true;
        asio::any_io_executor ex;
    };
    template <typename R>
    struct JobState {
        bool done = false;
        std::optional<R> result;
        Notify wake;
    };
    bool start_thread(std::function<void()> fn);
    std::shared_ptr<Core> core_;
};

}  // namespace korvel::engine
