#pragma once
// A channel for one message from a worker thread to the window: the worker holds the sending end and
// shares nothing else with the window; the window polls the receiving end once per frame without
// blocking. Dropping the sender unsent closes the channel; dropping the receiver makes a later send
// fail quietly, which abandons the result.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace korvel::app {

namespace detail {
template <typename T>
struct OneShotSlot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> value;
    bool sender_gone = false;
};
}  // namespace detail

template <typename T>
class OneShotSender {
  public:
    explicit OneShotSender(std::shared_ptr<detail::OneShotSlot<T>> slot) : slot_(std::move(slot)) {}
    ~OneShotSender() { close(); }
    OneShotSender(OneShotSender&& other) noexcept = default;
    OneShotSender& operator=(OneShotSender&&) = delete;
    OneShotSender(const OneShotSender&) = delete;
    OneShotSender& operator=(const OneShotSender&) = delete;

    // False when the receiving end is gone (the value is dropped). Sends at most once: the channel
    // closes with the send.
    bool send(T value) {
        if (!slot_) return false;
        // The sender's reference is the only one left: nobody will read the value.
        const bool heard = slot_.use_count() > 1;
        if (heard) {
            std::lock_guard lock(slot_->mu);
            slot_->value = std::move(value);
        }
        close();
        return heard;
    }

  private:
    void close() {
        if (!slot_) return;
        {
            std::lock_guard lock(slot_->mu);
            slot_->sender_gone = true;
        }
        slot_->cv.notify_all();
        slot_.reset();
    }
    std::shared_ptr<detail::OneShotSlot<T>> slot_;
};

template <typename T>
class OneShotReceiver {
  public:
    enum class Poll { Waiting, Ready, Closed };
    explicit OneShotReceiver(std::shared_ptr<detail::OneShotSlot<T>> slot) : slot_(std::move(slot)) {}

    // Ready: the value is moved into `out`. Closed: the sender went without sending.
    Poll poll(std::optional<T>& out) {
        std::lock_guard lock(slot_->mu);
        return take(out);
    }
    // Blocks until the value arrives or the sender is gone; for tests and shutdown.
    Poll wait(std::optional<T>& out) {
        std::unique_lock lock(slot_->mu);
        slot_->cv.wait(lock, [&] { return slot_->value.has_value() || slot_->sender_gone; });
        return take(out);
    }

  private:
    Poll take(std::optional<T>& out) {
        if (slot_->value) {
            out = std::move(slot_->value);
            slot_->value.reset();
            return Poll::Ready;
        }
        return slot_->sender_gone ? Poll::Closed : Poll::Waiting;
    }
    std::shared_ptr<detail::OneShotSlot<T>> slot_;
};

// Both ends of a new channel.
template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
    auto slot = std::make_shared<detail::OneShotSlot<T>>();
    return {OneShotSender<T>(slot), OneShotReceiver<T>(slot)};
}

}  // namespace korvel::app
