// Bus statistics from exchange samples, and the answers to writes in the outcome list.
#include <gtest/gtest.h>

#include "conn.hpp"

namespace korvel::engine {
namespace {

constexpr std::uint64_t kSecond = 1'000'000;  // in microseconds

struct StatsCase {
    const char* name;
    std::optional<std::uint64_t> start;
    std::vector<ExchangeSample> samples;
    std::uint64_t now;
    float occupancy;
    std::vector<std::uint8_t> units;
    std::uint32_t timeouts;
};

TEST(BusStats, Cases) {
    const std::vector<StatsCase> cases = {
        {"no samples", std::nullopt, {}, 100 * kSecond, 0.0f, {}, 0},
        // 500 ms of exchanges two seconds after the first: measured over 2 s, not 10.
        {"young connection",
         100 * kSecond,
         {{100 * kSecond, 100 * kSecond + 250'000, 1, false}, {101 * kSecond, 101 * kSecond + 250'000, 1, false}},
         102 * kSecond,
         25.0f,
         {1},
         0},
        // Started 10.2 s ago, ended 9.9 s ago: 0.1 s inside the window.
        {"partly inside", 0, {{100 * kSecond - 10'200'000, 100 * kSecond - 9'900'000, 3, false}}, 100 * kSecond, 1.0f, {3}, 0},
        {"sorted by unit",
         0,
         {{95 * kSecond, 95 * kSecond + 1000, 7, false},
          {96 * kSecond, 96 * kSecond + 1000, 2, false},
          {97 * kSecond, 97 * kSecond + 1000, 5, false},
          {80 * kSecond, 80 * kSecond + 1000, 9, false}},
         100 * kSecond,
         0.03f,
         {2, 5, 7},
         0},
        {"time-outs in the last minute",
         0,
         {{41 * kSecond - 1000, 41 * kSecond, 1, true}, {39 * kSecond - 1000, 39 * kSecond, 1, true}},
         100 * kSecond,
         0.0f,
         {},
         1},
        {"never above 100", 0, {{80 * kSecond, 100 * kSecond, 1, false}}, 100 * kSecond, 100.0f, {1}, 0},
    };
    for (const auto& c : cases) {
        ConnTask t;
        t.stats_start_us = c.start;
        for (const auto& x : c.samples) t.bus_window.push(x);
        t.cycle_times = {{1, 1500}, {2, 2500}};
        t.link_template.framing = Framing::Rtu;
        t.link_template.inter_frame_us = 4010;
        t.char_us = 1041.6667f;
        BusStats out;
        out.units.push_back(UnitBusShare{1, 1, 99});  // stale content is replaced
        compute_bus_stats(t, c.now, out);
        EXPECT_NEAR(out.occupancy_percent, c.occupancy, 1e-3) << c.name;
        std::vector<std::uint8_t> units;
        for (const auto& u : out.units) units.push_back(u.unit);
        EXPECT_EQ(units, c.units) << c.name;
        EXPECT_EQ(out.timeouts, c.timeouts) << c.name;
        EXPECT_FLOAT_EQ(out.cycle_ms, 4.0f) << c.name;
        EXPECT_EQ(out.gap_us, 4010u);
        EXPECT_FLOAT_EQ(out.char_us, 1041.6667f);
    }
}

TEST(BusStats, SharesAndTimedOutTime) {
    ConnTask t;
    t.stats_start_us = 0;
    t.bus_window.push({91 * kSecond, 91 * kSecond + 300'000, 1, false});
    t.bus_window.push({92 * kSecond, 92 * kSecond + 100'000, 2, true});
    BusStats out;
    compute_bus_stats(t, 100 * kSecond, out);
    ASSERT_EQ(out.units.size(), 2u);
    EXPECT_NEAR(out.units[0].busy_ms, 300.0f, 1e-3);
    EXPECT_NEAR(out.units[0].share_percent, 75.0f, 1e-3);
    EXPECT_NEAR(out.units[1].share_percent, 25.0f, 1e-3);
    EXPECT_NEAR(out.timed_out_ms, 100.0f, 1e-3);
    EXPECT_EQ(out.timeouts, 1u);
}

// A task with a status in shared state, for the outcome list.
struct OutcomeTask {
    OutcomeTask() {
        t.connection_id = "C";
        t.shared = std::make_shared<EngineShared>();
        t.shared->with_write([](SharedState& st) {
            ConnStatus c;
            c.profile.id = "C";
            st.connections.push_back(std::move(c));
        });
    }
    std::deque<WriteOutcomeEntry> list() {
        return t.shared->with_read([](const SharedState& st) { return st.connections[0].write_outcomes; });
    }
    ConnTask t;
};

TEST(WriteOutcomes, ResultsAreMatchedOnRequestAndBlock) {
    OutcomeTask o;
    // A block write of three blocks, then 498 single writes: the first block's entry is pushed out.
    for (std::uint16_t b = 0; b < 3; ++b)
        record_write_outcome(o.t, WriteNote{1, b, 16, {b}, std::nullopt}, 7, write_outcome::Pending{});
    for (std::uint64_t i = 0; i < 498; ++i)
        record_write_outcome(o.t, WriteNote{1, 0, 6, {0}, std::nullopt}, 100 + i, write_outcome::Pending{});
    auto l = o.list();
    ASSERT_EQ(l.size(), 500u);
    EXPECT_EQ(l.front().address, 1);  // block 1 of request 7 is now the oldest entry
    post_write_result(o.t, 7, 0, 3, write_outcome::NotWritten{"first"});  // its entry is gone: dropped
    post_write_result(o.t, 7, 2, 3, write_outcome::NotWritten{"third"});
    l = o.list();
    EXPECT_TRUE(std::holds_alternative<write_outcome::Pending>(l[0].outcome));
    ASSERT_TRUE(std::holds_alternative<write_outcome::NotWritten>(l[1].outcome));
    EXPECT_EQ(l[1].address, 2);
    EXPECT_EQ(std::get<write_outcome::NotWritten>(l[1].outcome).text, "third");
    // The 501st entry pushes out the oldest; a late result for it is dropped.
    record_write_outcome(o.t, WriteNote{1, 0, 6, {0}, std::nullopt}, 900, write_outcome::Pending{});
    post_write_result(o.t, 7, 1, 3, write_outcome::NotWritten{"late"});
    for (const auto& e : o.list()) {
        if (auto* n = std::get_if<write_outcome::NotWritten>(&e.outcome)) {
            EXPECT_NE(n->text, "late");
        }
    }
}

}  // namespace
}  // namespace korvel::engine
