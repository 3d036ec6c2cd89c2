#pragma once
// The sending side of the engine's channels and the notification behind them. Waiting and receiving
// belong to the engine's runtime; this side needs no event loop, so the interface can send from any thread.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace korvel::engine {

namespace detail {
// The one pending wait of a Notify; the runtime wakes it on its own event loop.
class NotifyWaiter {
  public:
    virtual ~NotifyWaiter() = default;
    // Called once, under the Notify's lock.
    virtual void wake() = 0;
    bool signalled = false;
};
struct NotifyAccess;
}  // namespace detail

// notify_one with one stored permit. `notify` may be called from any thread; the wait (`notified` of the
// runtime) runs on the engine's io_context and has at most one waiter at a time. A notification that finds
// nobody waiting is kept as a single permit, so two notifications before the next wait complete one wait,
// not two.
class Notify {
  public:
    Notify() = default;
    Notify(const Notify&) = delete;
    Notify& operator=(const Notify&) = delete;

    void notify();
    // Takes a stored permit without waiting.
    bool try_take();

  private:
    friend struct detail::NotifyAccess;
    std::mutex mu_;
    bool permit_ = false;
    std::shared_ptr<detail::NotifyWaiter> waiter_;
};

namespace detail {
template <typename T>
struct ChannelCore {
    std::mutex mu;
    std::deque<T> queue;
    bool senders_gone = false;
    bool receiver_closed = false;
    Notify wake;

    void close_senders() {
        std::lock_guard lock(mu);
        senders_gone = true;
        if (!receiver_closed) wake.notify();
    }
    void close_receiver() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(mu);
            receiver_closed = true;
            dropped.swap(queue);
        }
        // Unhandled commands release their payloads here, outside the lock.
    }
};
template <typename T>
struct SenderShared {
    explicit SenderShared(std::shared_ptr<ChannelCore<T>> c) : core(std::move(c)) {}
    ~SenderShared() { core->close_senders(); }
    SenderShared(const SenderShared&) = delete;
    SenderShared& operator=(const SenderShared&) = delete;
    std::shared_ptr<ChannelCore<T>> core;
};
}  // namespace detail

template <typename T>
class Receiver;

template <typename T>
class Sender;

template <typename U>
std::pair<Sender<U>, Receiver<U>> make_channel();

// The sending side of an unbounded channel. Copies share one sender; the channel counts as closed from
// the sending side when the last copy is gone. Sending never blocks.
template <typename T>
class Sender {
  public:
    Sender() = default;
    // False when the receiver is gone; the value is then dropped.
    bool send(T value) const {
        if (!shared_) return false;
        auto& core = *shared_->core;
        std::lock_guard lock(core.mu);
        if (core.receiver_closed) return false;
        core.queue.push_back(std::move(value));
        core.wake.notify();
        return true;
    }
    // Values sent and not yet taken by the receiver.
    std::size_t queued() const {
        if (!shared_) return 0;
        std::lock_guard lock(shared_->core->mu);
        return shared_->core->queue.size();
    }
    bool is_closed() const {
        if (!shared_) return true;
        std::lock_guard lock(shared_->core->mu);
        return shared_->core->receiver_closed;
    }
    explicit operator bool() const { return shared_ != nullptr; }

  private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Sender(std::shared_ptr<detail::SenderShared<T>> s) : shared_(std::move(s)) {}
    std::shared_ptr<detail::SenderShared<T>> shared_;
};

}  // namespace korvel::engine
