// The running bus statistics against a computation from scratch over every sample, on random streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "conn.hpp"

namespace korvel::engine {
namespace {

constexpr std::uint64_t ms = 1'000;
constexpr std::uint64_t sec = 1'000'000;

// The inputs of the computation from scratch: the queue as the request exchange keeps it and the rest of
// the task's statistics state.
struct ReferenceTask {
    std::deque<ExchangeSample> samples;
    std::optional<std::uint64_t> stats_start_us;
    std::vector<std::pair<std::uint8_t, std::uint64_t>> cycle_times;
    LinkTemplate link_template;
    float char_us = 0;

    void push(const ExchangeSample& x) {
        const std::uint64_t end_us = x.end_us;
        samples.push_back(x);
        while (!samples.empty() && end_us >= 60'000'000 && samples.front().end_us < end_us - 60'000'000) {
            samples.pop_front();
        }
    }
};

// The statistics walking every sample held.
void reference_compute_bus_stats(const ReferenceTask& t, std::uint64_t now_us, BusStats& out) {
    constexpr std::uint64_t window = 10'000'000;
    const std::uint64_t w = now_us > window ? now_us - window : 0;
    std::uint64_t length = window;
    if (t.stats_start_us) {
        const std::uint64_t from = std::max(*t.stats_start_us, w);
        length = now_us > from ? now_us - from : 0;
        if (length == 0) length = 1;
    }
    const std::uint64_t cut = now_us > 60'000'000 ? now_us - 60'000'000 : 0;

    out.units.clear();
    std::uint64_t total = 0;
    std::uint64_t timed_out = 0;
    std::uint32_t timeouts = 0;
    for (const auto& s : t.samples) {
        if (s.end_us > w) {
            const std::uint64_t from = std::max(s.start_us, w);
            const std::uint64_t busy = s.end_us > from ? s.end_us - from : 0;
            total += busy;
            auto it = std::find_if(out.units.begin(), out.units.end(),
                                   [&](const UnitBusShare& u) { return u.unit == s.unit; });
            if (it == out.units.end()) {
                out.units.push_back(UnitBusShare{0.0f, 0.0f, s.unit});
                it = out.units.end() - 1;
            }
            it->busy_ms += static_cast<float>(busy) / 1000.0f;
        }
        if (s.end_us > cut && s.timed_out) {
            timeouts += 1;
            timed_out += s.end_us > s.start_us ? s.end_us - s.start_us : 0;
        }
    }
    if (!out.units.empty()) {
        const float total_ms = static_cast<float>(total) / 1000.0f;
        for (auto& u : out.units) u.share_percent = total_ms > 0 ? u.busy_ms / total_ms * 100.0f : 0.0f;
        std::sort(out.units.begin(), out.units.end(),
                  [](const UnitBusShare& a, const UnitBusShare& b) { return a.unit < b.unit; });
    }
    out.occupancy_percent = std::min(
        static_cast<float>(static_cast<double>(total) / static_cast<double>(length) * 100.0), 100.0f);
    std::uint64_t cycle = 0;
    for (const auto& [unit, us] : t.cycle_times) cycle += us;
    out.cycle_ms = static_cast<float>(cycle) / 1000.0f;
    out.timed_out_ms = static_cast<float>(timed_out) / 1000.0f;
    out.timeouts = timeouts;
    out.gap_us = t.link_template.framing == Framing::Mbap ? 0 : t.link_template.inter_frame_us;
    out.char_us = t.char_us;
}

// The shape of one random stream.
struct StreamShape {
    std::uint64_t first_start;
    std::uint64_t max_duration;
    std::uint64_t max_gap;
    double long_gap;       // chance of a gap of up to 70 s
    double long_exchange;  // chance of an exchange of up to 12 s
    double disorder;       // chance of a sample that starts or ends before the one before it
    double timeout;
    std::uint32_t units;  // units 1..units, or any id when 0
    std::uint64_t grain;  // every time a multiple of it, so that times meet the window edges exactly
};

struct Pair {
    ConnTask task;
    ReferenceTask reference;

    void push(const ExchangeSample& x) {
        if (!task.stats_start_us) task.stats_start_us = x.start_us;
        if (!reference.stats_start_us) reference.stats_start_us = x.start_us;
        task.bus_window.push(x);
        reference.push(x);
    }
};

// Compares the results. The counts, the unit list and every field computed from integer sums are equal
// exactly. busy_ms and share_percent differ by float rounding only: the reference adds one f32 per sample,
// the running sums add integer microseconds and convert once, so the reference carries the rounding error
// of summing n floats (at most about n × 2^-24 relative) and the running sums are the exact value rounded.
void expect_same(const BusStats& got, const BusStats& want, const ReferenceTask& ref, std::uint64_t now,
                 const std::string& where) {
    std::vector<std::uint8_t> got_units, want_units;
    for (const auto& u : got.units) got_units.push_back(u.unit);
    for (const auto& u : want.units) want_units.push_back(u.unit);
    ASSERT_EQ(got_units, want_units) << where;
    const std::uint64_t w = now > 10 * sec ? now - 10 * sec : 0;
    std::array<std::size_t, 256> terms{};
    for (const auto& x : ref.samples) {
        if (x.end_us > w) terms[x.unit] += 1;
    }
    for (std::size_t i = 0; i < got.units.size(); ++i) {
        const auto n = terms[got.units[i].unit];
        const double rel = std::max(1e-5, static_cast<double>(n + 2) / 16'777'216.0);
        EXPECT_NEAR(got.units[i].busy_ms, want.units[i].busy_ms, rel * want.units[i].busy_ms) << where;
        EXPECT_NEAR(got.units[i].share_percent, want.units[i].share_percent,
                    rel * want.units[i].share_percent + 1e-6)
            << where;
    }
    EXPECT_EQ(got.occupancy_percent, want.occupancy_percent) << where;
    EXPECT_EQ(got.cycle_ms, want.cycle_ms) << where;
    EXPECT_EQ(got.timed_out_ms, want.timed_out_ms) << where;
    EXPECT_EQ(got.timeouts, want.timeouts) << where;
    EXPECT_EQ(got.gap_us, want.gap_us) << where;
    EXPECT_EQ(got.char_us, want.char_us) << where;
}

TEST(BusStatsWindow, RandomStreamsMatchTheComputationFromScratch) {
    const std::vector<StreamShape> shapes = {
        // A busy RTU line from the engine's start: back-to-back polls of a few units.
        {0, 40 * ms, 5 * ms, 0.002, 0.002, 0.0, 0.1, 3, 1},
        // Long idle times and long exchanges: windows empty out and exchanges straddle the window start.
        {3 * sec, 2 * sec, 3 * sec, 0.05, 0.05, 0.0, 0.3, 4, 1},
        // A late start, any unit id, many time-outs.
        {5'000 * sec, 300 * ms, 500 * ms, 0.01, 0.01, 0.0, 0.5, 0, 1},
        // Samples out of order now and then, overlapping or even ending before they start.
        {0, 400 * ms, 200 * ms, 0.01, 0.01, 0.02, 0.2, 5, 1},
        {100 * sec, 50 * ms, 20 * ms, 0.0, 0.0, 0.3, 0.2, 2, 1},
        // Coarse times: empty exchanges, exchanges back to back, ends and starts on the window edges.
        {0, 300 * ms, 200 * ms, 0.02, 0.05, 0.0, 0.3, 3, 100 * ms},
        {60 * sec, 1 * sec, 1 * sec, 0.02, 0.05, 0.05, 0.3, 2, 500 * ms},
    };
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        const StreamShape& shape = shapes[seed % shapes.size()];
        std::mt19937_64 rng(seed);
        auto uniform = [&](std::uint64_t hi) {
            return std::uniform_int_distribution<std::uint64_t>(0, hi)(rng);
        };
        auto span = [&](std::uint64_t hi) { return uniform(hi / shape.grain) * shape.grain; };
        auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };

        Pair p;
        for (auto* lt : {&p.task.link_template, &p.reference.link_template}) {
            lt->framing = seed % 3 == 0 ? Framing::Mbap : Framing::Rtu;
            lt->inter_frame_us = 1750 + seed;
        }
        p.task.char_us = p.reference.char_us = 572.9f;
        // Some streams begin with a statistics start set apart from their first sample.
        if (seed % 5 == 0)
            p.task.stats_start_us = p.reference.stats_start_us = span(shape.first_start + 20 * sec);

        std::uint64_t clock = shape.first_start;
        std::uint64_t last_end = clock;
        std::uint64_t last_now = clock;
        BusStats got, want;
        const std::size_t length = 600 + uniform(1200);
        for (std::size_t i = 0; i < length; ++i) {
            std::uint64_t gap = span(shape.max_gap);
            if (chance(shape.long_gap)) gap = span(70 * sec);
            std::uint64_t duration = span(shape.max_duration);
            if (chance(shape.long_exchange)) duration = span(12 * sec);
            ExchangeSample x{clock + gap, clock + gap + duration, 0, chance(shape.timeout)};
            x.unit = shape.units == 0 ? static_cast<std::uint8_t>(uniform(255))
                                      : static_cast<std::uint8_t>(1 + uniform(shape.units - 1));
            if (chance(shape.disorder)) {
                const std::uint64_t back = span(15 * sec);
                x.start_us = clock > back ? clock - back : 0;
                x.end_us = x.start_us + span(3 * sec);
                if (chance(0.2)) std::swap(x.start_us, x.end_us);
            } else {
                clock = x.end_us;
            }
            p.push(x);
            last_end = x.end_us;
            ASSERT_TRUE(std::equal(p.task.bus_window.samples().begin(), p.task.bus_window.samples().end(),
                                   p.reference.samples.begin(), p.reference.samples.end(),
                                   [](const ExchangeSample& a, const ExchangeSample& b) {
                                       return a.start_us == b.start_us && a.end_us == b.end_us &&
                                              a.unit == b.unit && a.timed_out == b.timed_out;
                                   }))
                << "seed " << seed << " sample " << i;

            // Poll cycles finish, units are disabled.
            if (chance(0.05)) {
                const auto unit = static_cast<std::uint8_t>(uniform(5));
                const std::uint64_t us = uniform(200 * ms);
                for (auto* ct : {&p.task.cycle_times, &p.reference.cycle_times}) {
                    auto it =
                        std::find_if(ct->begin(), ct->end(), [&](const auto& e) { return e.first == unit; });
                    if (it == ct->end())
                        ct->emplace_back(unit, us);
                    else
                        it->second = us;
                }
            }
            if (chance(0.02)) {
                const auto unit = static_cast<std::uint8_t>(uniform(5));
                for (auto* ct : {&p.task.cycle_times, &p.reference.cycle_times}) {
                    std::erase_if(*ct, [&](const auto& e) { return e.first == unit; });
                }
            }

            // Computations: at the end of the exchange, a little later, once in a while at an earlier time.
            if (!chance(0.4)) continue;
            std::uint64_t now = last_end;
            const auto when = uniform(9);
            if (when >= 6) now = last_end + span(300 * ms);
            if (when == 7) {
                // On a window edge of a recent sample: its end 10 or 60 s ago, its start 10 s ago.
                const auto& held = p.reference.samples;
                const auto& y = held[held.size() - 1 - uniform(std::min<std::size_t>(held.size() - 1, 50))];
                const std::uint64_t edges[] = {y.end_us + 10 * sec, y.end_us + 60 * sec,
                                               y.start_us + 10 * sec};
                now = edges[uniform(2)];
            }
            if (when == 8 && chance(0.3)) now = last_now > 15 * sec ? last_now - span(15 * sec) : 0;
            if (when == 9 && chance(0.1)) now = last_end + 20 * sec + span(50 * sec);
            last_now = now;
            compute_bus_stats(p.task, now, got);
            reference_compute_bus_stats(p.reference, now, want);
            expect_same(got, want, p.reference, now,
                        "seed " + std::to_string(seed) + " sample " + std::to_string(i));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Exchanges every 5 ms for five minutes with a computation every 200 ms: each computation visits the
// samples that entered or left a window since the one before, never the 12 000 held.
TEST(BusStatsWindow, ComputationCostStaysWithTheSamplesThatMoved) {
    ConnTask t;
    BusStats out;
    // One sample out of order at the start: walked in full until it has left the queue.
    t.bus_window.push({1 * sec, 1 * sec + 4 * ms, 1, false});
    t.bus_window.push({0, 2 * ms, 2, false});
    std::uint64_t visits = t.bus_window.visits();
    std::uint64_t max_visits_late = 0;
    std::size_t max_held = 0;
    std::uint64_t last_compute = 0;
    std::size_t pushed_since = 0;
    for (std::uint64_t start = 2 * sec; start < 302 * sec; start += 5 * ms) {
        t.bus_window.push(
            {start, start + 4 * ms, static_cast<std::uint8_t>(1 + start / (5 * ms) % 3), false});
        pushed_since += 1;
        if (start + 4 * ms - last_compute < 200 * ms) continue;
        last_compute = start + 4 * ms;
        compute_bus_stats(t, last_compute, out);
        const std::uint64_t v = t.bus_window.visits() - visits;
        visits = t.bus_window.visits();
        max_held = std::max(max_held, t.bus_window.samples().size());
        if (start > 62 * sec) {
            // 40 samples entered; as many left the 10 s window, started straddling it and left the 60 s one.
            EXPECT_LE(v, 4 * pushed_since + 4) << start;
            max_visits_late = std::max(max_visits_late, v);
        }
        pushed_since = 0;
    }
    EXPECT_GE(max_held, 11'990u);
    EXPECT_LE(max_held, 12'001u);
    EXPECT_LE(max_visits_late, 170u);
    ASSERT_EQ(out.units.size(), 3u);
    EXPECT_FLOAT_EQ(out.occupancy_percent, 80.0f);
}

}  // namespace
}  // namespace korvel::engine
