#pragma once
// The exchange samples of a connection's last minute, with running sums over the two windows of the bus
// statistics: busy time per unit in the last 10 s and timed-out exchanges in the last 60 s.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "korvel/engine/stats.hpp"

namespace korvel::engine {

struct ExchangeSample {
    std::uint64_t start_us = 0;
    std::uint64_t end_us = 0;
    std::uint8_t unit = 0;
    bool timed_out = false;
};

// The samples are kept in order of completion. While their starts and their ends both never go down (the
// exchanges of one connection run one after another) and the computation time never goes back, each window
// is a run of samples at the end of the queue, and a computation only looks at the samples that entered or
// left a window since the last one. A computation at an earlier time than the one before builds the sums
// again from every sample; while samples out of order are held, every computation walks every sample.
class BusStatsWindow {
  public:
    // Appends the sample of a finished exchange and drops the samples that ended more than 60 s before it.
    void push(const ExchangeSample& s);

    // Fills `units`, `occupancy_percent`, `timed_out_ms` and `timeouts` of `out` for the time now_us and
    // the statistics start; the other fields are left alone. The storage of `units` is reused.
    void compute(std::uint64_t now_us, std::optional<std::uint64_t> stats_start_us, BusStats& out);

    const std::deque<ExchangeSample>& samples() const { return samples_; }
    // The number of sample visits of every computation so far: the cost of the computations.
    std::uint64_t visits() const { return visits_; }

  private:
    // The sums of one unit over the samples in the 10 s window. A sample that started inside the window
    // counts with its whole duration; one that started before the window start W counts end - W, kept as
    // the sum of those ends and their number so that W can move without visiting them.
    struct UnitSums {
        std::uint32_t members = 0;
        std::uint32_t straddling = 0;
        std::uint64_t inside_us = 0;
        std::uint64_t straddling_end_us = 0;  // modulo 2^64; the difference to straddling × W is exact
    };

    void reset_sums();
    void enter_window(const ExchangeSample& s);
    void leave_window(const ExchangeSample& s, bool straddling);
    void start_straddling(const ExchangeSample& s);
    void count_timeout(const ExchangeSample& s, bool add);
    void drop_front();
    // Brings the sums to the window start w and the time-out cut c.
    void advance(std::uint64_t w, std::uint64_t c);
    // Computes the sums from every sample; they do not follow later samples.
    void walk_all(std::uint64_t w, std::uint64_t c);
    const ExchangeSample& at(std::uint64_t seq) const {
        return samples_[static_cast<std::size_t>(seq - front_)];
    }

    std::deque<ExchangeSample> samples_;
    // Sequence numbers: front_ is the oldest sample held, end_ the next one to come. The samples from
    // straddling_ on are in the 10 s window, those before inside_ started before its start, those from
    // counted_ on are in the 60 s window, and those from summed_ on are not in any sum yet.
    std::uint64_t front_ = 0;
    std::uint64_t end_ = 0;
    std::uint64_t straddling_ = 0;
    std::uint64_t inside_ = 0;
    std::uint64_t counted_ = 0;
    std::uint64_t summed_ = 0;
    // The queue is in order once the sample starting a disorder has become the oldest one.
    std::uint64_t ordered_from_ = 0;
    // The sums follow the samples (false after a walk of every sample or when the time went back).
    bool following_ = true;
    std::uint64_t last_now_ = 0;

    std::array<UnitSums, 256> units_{};
    std::vector<std::uint8_t> active_;  // the units with members, ascending
    std::uint32_t timeouts_ = 0;
    std::uint64_t timed_out_us_ = 0;
    std::uint64_t visits_ = 0;
};

}  // namespace korvel::engine
