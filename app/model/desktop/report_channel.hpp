#pragma once
// The channel of a one-job worker thread: one report from the worker to the window. The worker holds
// only the sending end; the window polls the receiving end once per frame without blocking.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace korvel::app {

namespace detail {
template <typename T>
struct ReportChannel {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> report;
    bool sender_gone = false;
};
}  // namespace detail

// The worker's end: sends at most one report; dropping it closes the channel.
template <typename T>
class ReportSender {
  public:
    explicit ReportSender(std::shared_ptr<detail::ReportChannel<T>> channel) : channel_(std::move(channel)) {}
    ~ReportSender() {
        if (!channel_) return;
        {
            std::lock_guard lock(channel_->mu);
            channel_->sender_gone = true;
        }
        channel_->cv.notify_all();
    }
    ReportSender(ReportSender&& other) noexcept = default;
    ReportSender(const ReportSender&) = delete;
    ReportSender& operator=(const ReportSender&) = delete;
    ReportSender& operator=(ReportSender&&) = delete;

    // False when the receiving end is gone (the report is dropped) or a report was sent already.
    bool send(T report) {
        // The sender's reference is the only other one: the receiving end is gone.
        if (!channel_ || channel_.use_count() < 2) return false;
        {
            std::lock_guard lock(channel_->mu);
            if (channel_->report || channel_->sender_gone) return false;
            channel_->report = std::move(report);
        }
        channel_->cv.notify_all();
        return true;
    }

  private:
    std::shared_ptr<detail::ReportChannel<T>> channel_;
};

// The window's end.
template <typename T>
class ReportReceiver {
  public:
    enum class Poll : std::uint8_t { Waiting, Ready, Closed };
    explicit ReportReceiver(std::shared_ptr<detail::ReportChannel<T>> channel) : channel_(std::move(channel)) {}

    // Ready: the report is moved into `out`. Closed: the worker ended without one.
    Poll poll(std::optional<T>& out) {
        std::lock_guard lock(channel_->mu);
        return take(out);
    }
    // Blocks until a report arrives or the sender is gone; for tests and shutdown.
    Poll wait(std::optional<T>& out) {
        std::unique_lock lock(channel_->mu);
        channel_->cv.wait(lock, [&] { return channel_->report.has_value() || channel_->sender_gone; });
        return take(out);
    }

  private:
    Poll take(std::optional<T>& out) {
        if (channel_->report) {
            out = std::move(channel_->report);
            channel_->report.reset();
            return Poll::Ready;
        }
        return channel_->sender_gone ? Poll::Closed : Poll::Waiting;
    }
    std::shared_ptr<detail::ReportChannel<T>> channel_;
};

// Both ends of a new channel.
template <typename T>
std::pair<ReportSender<T>, ReportReceiver<T>> make_report_channel() {
    auto channel = std::make_shared<detail::ReportChannel<T>>();
    return {ReportSender<T>(channel), ReportReceiver<T>(channel)};
}

}  // namespace korvel::app
