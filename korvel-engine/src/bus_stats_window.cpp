// Running sums of the bus statistics over the samples of the last 10 and 60 s.
#include "bus_stats_window.hpp"

#include <algorithm>

namespace korvel::engine {

namespace {

// Keeps each unit's busy time over 10 s and the timeouts over 60 s as sums that change only where
// a sample crosses a window edge. Samples carry running indices: push appends and drops old ones,
// and compute moves cursors forward, with front_ <= straddling_ <= inside_ <= summed_ <= end_.
// After advance, samples in [straddling_, inside_) began before the busy window and end in it,
// while those in [inside_, summed_) began within it. When a sample arrives out of order, compute
// recounts from scratch until everything before it has been dropped.
constexpr std::uint64_t busy_window_us = 10'000'000;
constexpr std::uint64_t timeout_window_us = 60'000'000;

std::uint64_t duration_us(const ExchangeSample& s) {
    return s.end_us > s.start_us ? s.end_us - s.start_us : 0;
}

}  // namespace

void BusStatsWindow::push(const ExchangeSample& s) {
    // The cursors rely on starts and ends never going down; equal times are fine.
    if (!samples_.empty() && (s.end_us < samples_.back().end_us || s.start_us < samples_.back().start_us)) {
        ordered_from_ = end_;
        following_ = false;
    }
    samples_.push_back(s);
    end_ += 1;
    // The first test keeps the subtraction from wrapping below zero while the clock is under 60 s.
    while (!samples_.empty() && s.end_us >= timeout_window_us &&
           samples_.front().end_us < s.end_us - timeout_window_us) {
        drop_front();
    }
}

void BusStatsWindow::drop_front() {
    const ExchangeSample& s = samples_.front();
    // Takes back only what the sample still adds to the sums; one not yet summed, or dropped while
    // the sums are not followed, adds nothing.
    if (following_ && front_ < summed_) {
        if (front_ >= straddling_) leave_window(s, front_ < inside_);
        if (front_ >= counted_ && s.timed_out) count_timeout(s, false);
    }
    samples_.pop_front();
    front_ += 1;
    straddling_ = std::max(straddling_, front_);
    inside_ = std::max(inside_, front_);
    counted_ = std::max(counted_, front_);
    summed_ = std::max(summed_, front_);
}

void BusStatsWindow::reset_sums() {
    for (const std::uint8_t u : active_) units_[u] = UnitSums{};
    active_.clear();
    timeouts_ = 0;
    timed_out_us_ = 0;
    straddling_ = inside_ = counted_ = summed_ = front_;
}

void BusStatsWindow::enter_window(const ExchangeSample& s) {
    UnitSums& u = units_[s.unit];
    // active_ stays sorted and free of duplicates, which the binary searches and the order of the
    // published units need.
    if (u.members == 0) active_.insert(std::lower_bound(active_.begin(), active_.end(), s.unit), s.unit);
    u.members += 1;
    u.inside_us += duration_us(s);
}

void BusStatsWindow::leave_window(const ExchangeSample& s, bool straddling) {
    UnitSums& u = units_[s.unit];
    if (straddling) {
        u.straddling -= 1;
        u.straddling_end_us -= s.end_us;
    } else {
        u.inside_us -= duration_us(s);
    }
    u.members -= 1;
    if (u.members == 0) active_.erase(std::lower_bound(active_.begin(), active_.end(), s.unit));
}

void BusStatsWindow::start_straddling(const ExchangeSample& s) {
    UnitSums& u = units_[s.unit];
    u.inside_us -= duration_us(s);
    u.straddling += 1;
    u.straddling_end_us += s.end_us;
}

void BusStatsWindow::count_timeout(const ExchangeSample& s, bool add) {
    if (add) {
        timeouts_ += 1;
        timed_out_us_ += duration_us(s);
    } else {
        timeouts_ -= 1;
        timed_out_us_ -= duration_us(s);
    }
}

void BusStatsWindow::advance(std::uint64_t w, std::uint64_t c) {
    // New samples enter both windows whole; the loops below take out what does not belong there.
    for (; summed_ < end_; ++summed_) {
        visits_ += 1;
        const ExchangeSample& s = at(summed_);
        enter_window(s);
        if (s.timed_out) count_timeout(s, true);
    }
    // Ends never go down, so the samples that ended by w come first; starts never go down either, so the
    // members that started before w come next.
    for (; straddling_ < summed_ && at(straddling_).end_us <= w; ++straddling_) {
        visits_ += 1;
        // A sample that jumped past the edge since the last call is still summed whole, so it must
        // leave in that form.
        leave_window(at(straddling_), straddling_ < inside_);
    }
    // Skips samples that left without ever straddling; converting them would subtract their time
    // twice.
    inside_ = std::max(inside_, straddling_);
    for (; inside_ < summed_ && at(inside_).start_us < w; ++inside_) {
        visits_ += 1;
        start_straddling(at(inside_));
    }
    for (; counted_ < summed_ && at(counted_).end_us <= c; ++counted_) {
        visits_ += 1;
        if (at(counted_).timed_out) count_timeout(at(counted_), false);
    }
}

void BusStatsWindow::walk_all(std::uint64_t w, std::uint64_t c) {
    reset_sums();
    for (const ExchangeSample& s : samples_) {
        visits_ += 1;
        if (s.end_us > w) {
            const std::uint64_t from = std::max(s.start_us, w);
            // Clipping the start here lets the sample count as wholly inside, so the straddling
            // sums stay zero.
            enter_window(ExchangeSample{from, s.end_us, s.unit, false});
        }
        if (s.end_us > c && s.timed_out) count_timeout(s, true);
    }
    // Clipped sums cannot be undone sample by sample, so the next ordered call starts afresh.
    following_ = false;
}

void BusStatsWindow::compute(std::uint64_t now_us, std::optional<std::uint64_t> stats_start_us,
                             BusStats& out) {
    const std::uint64_t w = now_us > busy_window_us ? now_us - busy_window_us : 0;
    const std::uint64_t c = now_us > timeout_window_us ? now_us - timeout_window_us : 0;
    if (front_ < ordered_from_) {
        walk_all(w, c);
    } else {
        // Cursors cannot move back, so an earlier now_us also needs a rebuild.
        if (!following_ || now_us < last_now_) {
            reset_sums();
            following_ = true;
        }
        advance(w, c);
    }
    last_now_ = now_us;

    std::uint64_t length = busy_window_us;
    if (stats_start_us) {
        const std::uint64_t from = std::max(*stats_start_us, w);
        // Statistics begun 2 s ago with 0.5 s busy give 25 %, not 5 % of the full window.
        length = now_us > from ? now_us - from : 0;
        if (length == 0) length = 1;
    }

    out.units.clear();
    std::uint64_t total = 0;
    for (const std::uint8_t unit : active_) {
        const UnitSums& u = units_[unit];
        // Each straddling sample adds its end minus w: with w at 5,000,000, one from 4,999,000 to
        // 5,003,000 adds 3,000 us. Summing ends lets w move without touching the samples.
        const std::uint64_t busy = u.inside_us + (u.straddling_end_us - u.straddling * w);
        total += busy;
        out.units.push_back(UnitBusShare{static_cast<float>(busy) / 1000.0f, 0.0f, unit});
    }
    const float total_ms = static_cast<float>(total) / 1000.0f;
    for (auto& u : out.units) u.share_percent = total_ms > 0 ? u.busy_ms / total_ms * 100.0f : 0.0f;
    // Busy time is clipped to the window but not to stats_start_us, so the ratio can exceed 100
    // before the cap.
    out.occupancy_percent = std::min(
        static_cast<float>(static_cast<double>(total) / static_cast<double>(length) * 100.0), 100.0f);
    out.timed_out_ms = static_cast<float>(timed_out_us_) / 1000.0f;
    out.timeouts = timeouts_;
}

}  // namespace korvel::engine
