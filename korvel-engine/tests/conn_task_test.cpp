// The connection task's pieces of work against a small in-process Modbus TCP device: the poll cycle with
// commands between its blocks, and the refusal of paths that are not serial devices.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <optional>

#include "engine_fixture.hpp"
#include "korvel/core/map_json.hpp"
#include "korvel/core/value.hpp"

#include "conn.hpp"

namespace korvel::engine {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Requests the device answers otherwise: a read starting at `exception_at` gets exception 02, one
// starting at `silent_at` no reply at all.
struct DeviceFaults {
    std::optional<std::uint16_t> exception_at;
    std::optional<std::uint16_t> silent_at;
};

// Answers every MBAP request: reads with the address as the value of each word, writes with their echo.
asio::awaitable<void> serve_mbap(asio::posix::stream_descriptor* s, const DeviceFaults* faults) {
    Bytes rx;
    std::array<std::uint8_t, 512> buf{};
    for (;;) {
        auto [ec, n] = co_await s->async_read_some(asio::buffer(buf), use_tuple);
        if (ec || n == 0) co_return;
        rx.insert(rx.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        while (rx.size() >= 6 && rx.size() >= 6u + ((rx[4] << 8) | rx[5])) {
            const std::size_t len = 6u + ((rx[4] << 8) | rx[5]);
            Bytes req(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(len));
            rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(len));
            const std::uint8_t f = req[7];
            const std::uint16_t addr = static_cast<std::uint16_t>((req[8] << 8) | req[9]);
            const std::uint16_t qty = static_cast<std::uint16_t>((req[10] << 8) | req[11]);
            Bytes pdu;
            if (faults->silent_at == addr) continue;
            if (faults->exception_at == addr) {
                pdu = {static_cast<std::uint8_t>(f | 0x80), 2};
            } else if (f == 3 || f == 4) {
                pdu = {f, static_cast<std::uint8_t>(qty * 2)};
                for (std::uint16_t i = 0; i < qty; ++i) {
                    const std::uint16_t v = static_cast<std::uint16_t>(addr + i);
                    pdu.push_back(static_cast<std::uint8_t>(v >> 8));
                    pdu.push_back(static_cast<std::uint8_t>(v));
                }
            } else {
                pdu.assign(req.begin() + 7, req.begin() + 12);
            }
            Bytes reply{req[0], req[1], 0, 0, 0, static_cast<std::uint8_t>(pdu.size() + 1), req[6]};
            reply.insert(reply.end(), pdu.begin(), pdu.end());
            co_await asio::async_write(*s, asio::buffer(reply), use_tuple);
        }
    }
}

asio::awaitable<void> cycle(ConnTask* t, std::size_t unit, ExchangeOrigin origin, bool* done) {
    co_await run_poll_cycle(*t, unit, origin);
    *done = true;
}

std::shared_ptr<const core::Map> load_map(const std::string& json) {
    auto m = core::map_from_json(json);
    EXPECT_TRUE(m.ok());
    return std::make_shared<const core::Map>(m.value());
}

class TaskHarness : public ::testing::Test {
  protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        device = std::make_unique<asio::posix::stream_descriptor>(io, fds[1]);
        asio::co_spawn(io, serve_mbap(device.get(), &faults), asio::detached);
        auto [tx, rx] = make_channel<ConnCommand>();
        sender = tx;
        task.commands = std::move(rx);
        task.connection_id = "C";
        task.profile.id = "C";
        // Every exchange here is answered: a long time-out only bounds a machine too slow to answer.
        task.profile.timeout_ms = 5000;
        task.shared = std::make_shared<EngineShared>();
        LinkTemplate tmpl;
        tmpl.framing = Framing::Mbap;
        task.link_template = tmpl;
        task.link.emplace(tmpl, make_fd_stream(io.get_executor(), fds[0]));
    }
    // One unit with a map of four holding registers far apart, read in four blocks.
    void add_unit(const std::string& map_json) {
        auto map = load_map(map_json);
        DeviceProfile d;
        d.unit = 1;
        d.name = "d";
        d.map_file = "m.json";
        task.profile.devices = {d};
        task.units.push_back(make_unit_schedule(d, task.profile, map, Clock::now()));
        task.shared->with_write([&](SharedState& s) {
            ConnStatus c;
            c.profile = task.profile;
            UnitStatus u;
            u.map = map;
            u.values.resize(map->registers.size());
            u.histories.resize(map->registers.size());
            c.units.push_back(std::move(u));
            s.connections.push_back(std::move(c));
        });
    }
    void run_cycle(ExchangeOrigin origin = ExchangeOrigin::Poll) {
        run_cycle_observing([](const SharedState&) {}, origin);
    }
    // The same, looking at the published state after every step of the runtime.
    template <typename Look>
    void run_cycle_observing(Look&& look, ExchangeOrigin origin = ExchangeOrigin::Poll) {
        bool done = false;
        asio::co_spawn(io, cycle(&task, 0, origin, &done), asio::detached);
        while (!done && io.run_one_for(5s) > 0) {
            task.shared->with_read([&](const SharedState& s) { look(s); });
        }
        EXPECT_TRUE(done);
    }
    std::vector<std::pair<ExchangeOrigin, std::uint8_t>> frames() {
        return task.shared->with_read([](const SharedState& s) {
            std::vector<std::pair<ExchangeOrigin, std::uint8_t>> v;
            for (const auto& f : s.connections[0].frames.records) v.emplace_back(f.origin, f.function);
            return v;
        });
    }
    UnitStatus row() {
        return task.shared->with_read([](const SharedState& s) { return s.connections[0].units[0]; });
    }

    asio::io_context io;
    DeviceFaults faults;
    std::unique_ptr<asio::posix::stream_descriptor> device;
    Sender<ConnCommand> sender;
    ConnTask task;
};

const char* const four_blocks =
    R"({"title": "F", "max_per_read": 1, "registers": [)"
    R"({"address": 0, "name": "a", "type": "uint16", "writable": true},)"
    R"({"address": 10, "name": "b", "type": "uint16"}, {"address": 20, "name": "c", "type": "uint16"},)"
    R"({"address": 30, "name": "d", "type": "uint16"}]})";

TEST_F(TaskHarness, ACompleteCycleReadsEveryBlockAndPublishes) {
    add_unit(four_blocks);
    ASSERT_EQ(task.units[0].plan.size(), 4u);
    run_cycle();
    EXPECT_EQ(frames().size(), 4u);
    auto r = row();
    EXPECT_TRUE(std::holds_alternative<unit_state::Polled>(r.state));
    EXPECT_EQ(r.values[1].words[0], 10);
    EXPECT_EQ(r.values[3].words[0], 30);
    EXPECT_EQ(r.stats.ok, 4u);
    EXPECT_GE(task.units[0].due, Clock::now());
}

TEST_F(TaskHarness, ACycleStampsItsOwnConnectionAndUnitOnly) {
    add_unit(four_blocks);
    // A second connection with two units, published before the cycle.
    task.shared->with_write([&](SharedState& s) {
        ConnStatus b;
        b.profile.id = "B";
        b.units.resize(2);
        s.connections.push_back(std::move(b));
        mark_all_changed(s, s.connections.back());
    });
    const auto revisions = [&] {
        return task.shared->with_read([](const SharedState& s) {
            return std::array<std::uint64_t, 5>{s.revision, s.connections[0].revision,
                                                s.connections[0].units[0].revision, s.connections[1].revision,
                                                s.connections[1].units[1].revision};
        });
    };
    const auto before = revisions();
    EXPECT_EQ(before[3], before[0]);
    EXPECT_EQ(before[4], before[0]);
    run_cycle();
    const auto after = revisions();
    EXPECT_GT(after[0], before[0]);
    // The cycle's last write changed C's unit: both carry the state's revision now.
    EXPECT_EQ(after[1], after[0]);
    EXPECT_EQ(after[2], after[0]);
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(after[4], before[4]);

    // A link change stamps the connection and every unit of it.
    set_link_state(task, link_state::Disconnected{});
    const auto down = revisions();
    EXPECT_EQ(down[1], down[0]);
    EXPECT_EQ(down[2], down[0]);
    EXPECT_EQ(down[3], before[3]);
}

// The same pieces of work with each reply published at once and behind the next request.
class TaskHarnessBothWays : public TaskHarness, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        TaskHarness::SetUp();
        task.publish_behind_wire = GetParam();
    }
};
INSTANTIATE_TEST_SUITE_P(Publishing, TaskHarnessBothWays, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "BehindTheWire" : "AtOnce"; });

TEST_P(TaskHarnessBothWays, AWriteQueuedDuringACycleGoesBetweenTheFirstAndSecondBlocks) {
    add_unit(four_blocks);
    task.profile.readback = true;
    // Waiting in the channel, it is taken at the first block boundary.
    sender.send(conn_command::WriteRegister{1, 0, 77, {5}});
    run_cycle();
    publish_deferred(task);
    const std::vector<std::pair<ExchangeOrigin, std::uint8_t>> want{
        {ExchangeOrigin::Poll, 3}, {ExchangeOrigin::Write, 6}, {ExchangeOrigin::ReadBack, 3},
        {ExchangeOrigin::Poll, 3}, {ExchangeOrigin::Poll, 3},  {ExchangeOrigin::Poll, 3}};
    EXPECT_EQ(frames(), want);
    auto outcome =
        task.shared->with_read([](const SharedState& s) { return s.connections[0].write_outcomes.at(0); });
    EXPECT_TRUE(std::holds_alternative<write_outcome::Written>(outcome.outcome));
}

// What a reader may see at any moment while replies are published behind the next request: a frame's
// readings or failure never before the frame, and at most one frame ahead of them.
struct PublishOrder {
    bool broken = false;
    std::size_t most_frames = 0;
    void operator()(const SharedState& s) {
        const auto& c = s.connections[0];
        const auto& u = c.units[0];
        const std::uint64_t frames = c.frames.records.size();
        const std::uint64_t answered = u.stats.ok + u.stats.failed;
        if (answered > frames || frames > answered + 1) broken = true;
        // The end of the first cycle comes after its four replies.
        if (std::holds_alternative<unit_state::Polled>(u.state) && answered < 4) broken = true;
        most_frames = std::max<std::size_t>(most_frames, frames);
    }
};

TEST_F(TaskHarness, BehindTheWireAReplyIsPublishedOnceTheNextRequestIsWritten) {
    add_unit(four_blocks);
    task.publish_behind_wire = true;
    PublishOrder order;
    run_cycle_observing(order);
    // The last block's frame, its readings and the end of the cycle wait for the next request.
    EXPECT_EQ(frames().size(), 3u);
    EXPECT_EQ(row().stats.ok, 3u);
    EXPECT_TRUE(std::holds_alternative<unit_state::Waiting>(row().state));
    EXPECT_TRUE(has_deferred(task));

    // The next cycle's first request brings them out, in the order of the replies.
    run_cycle_observing(order);
    EXPECT_EQ(frames().size(), 7u);
    EXPECT_TRUE(std::holds_alternative<unit_state::Polled>(row().state));
    publish_deferred(task);
    EXPECT_FALSE(has_deferred(task));
    EXPECT_FALSE(order.broken);

    const auto r = row();
    EXPECT_EQ(r.stats.ok, 8u);
    EXPECT_EQ(r.values[3].words[0], 30);
    const auto records = task.shared->with_read([](const SharedState& s) {
        return std::vector<FrameRecord>(s.connections[0].frames.records.begin(),
                                        s.connections[0].frames.records.end());
    });
    ASSERT_EQ(records.size(), 8u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].seq, i + 1);
        if (i > 0) {
            EXPECT_GE(records[i].start_us, records[i - 1].end_us);
        }
    }
}

TEST_F(TaskHarness, BehindTheWireAFailureMidCycleFollowsTheRepliesBeforeItAndStopsTheCycle) {
    faults.exception_at = 10;
    faults.silent_at = 30;
    task.profile.timeout_ms = 100;
    add_unit(four_blocks);
    task.publish_behind_wire = true;
    PublishOrder order;
    run_cycle_observing(order);
    EXPECT_FALSE(order.broken);
    // The time-out ended the cycle; nothing before it is left unpublished.
    EXPECT_FALSE(has_deferred(task));
    EXPECT_EQ(frames().size(), 4u);
    const auto r = row();
    EXPECT_EQ(r.stats.ok, 2u);
    EXPECT_EQ(r.stats.failed, 2u);
    const auto* off = std::get_if<unit_state::BackingOff>(&r.state);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->failures, 1u);
    EXPECT_EQ(r.last_error, "no reply in 100 ms");
    EXPECT_TRUE(r.values[0].present);
    EXPECT_FALSE(r.values[1].present);
    EXPECT_EQ(r.values[2].words[0], 20);
    EXPECT_FALSE(r.values[3].present);
    EXPECT_EQ(task.units[0].failures, 1u);
}

TEST_P(TaskHarnessBothWays, AMapReloadUnderACycleEndsItWithoutTheEndOfCycleSteps) {
    add_unit(four_blocks);
    sender.send(
        conn_command::MapReloaded{"m.json", load_map(R"({"title": "G", "registers": [)"
                                                     R"({"address": 5, "name": "x", "type": "uint16"}]})")});
    run_cycle();
    // The command published the first block's reply before it replaced the plan.
    EXPECT_FALSE(has_deferred(task));
    // One block of the old plan was read; the new plan has one block; nothing of the old plan was used on it.
    EXPECT_EQ(frames().size(), 1u);
    EXPECT_EQ(task.units[0].plan.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<unit_state::Waiting>(row().state));
    EXPECT_LE(task.units[0].due, Clock::now());
}

TEST_F(TaskHarness, TheSchedulerServesDueUnitsInTurn) {
    add_unit(four_blocks);
    task.units.push_back(task.units[0]);
    task.units.push_back(task.units[0]);
    task.units[1].enabled = false;
    const auto now = Clock::now();
    EXPECT_EQ(pick_next_unit(task, now), 0u);
    EXPECT_EQ(pick_next_unit(task, now), 2u);  // the disabled unit is never chosen
    EXPECT_EQ(pick_next_unit(task, now), 0u);
    task.units[2].plan.clear();  // a unit with an empty plan is never chosen
    task.units[0].due = now + 1s;
    EXPECT_EQ(pick_next_unit(task, now), std::nullopt);
}

TEST(UnitSchedule, TheNextDueTimeKeepsTheUnitsTiming) {
    const Clock::time_point t0{std::chrono::seconds(1000)};
    struct Case {
        Clock::duration due;  // the cycle's due time, from t0
        Clock::duration interval;
        Clock::duration now;   // the cycle's end, from t0
        Clock::duration want;  // from t0
    };
    const Case cases[] = {
        {0ms, 1000ms, 40ms, 1000ms},     // on time: one interval after the due time
        {0ms, 1000ms, 0ms, 1000ms},      // a cycle that took no time
        {0ms, 1000ms, 999ms, 1000ms},    // a long cycle still ends before the next due time
        {0ms, 1000ms, 1000ms, 1000ms},   // ending right at the next due time: due at once
        {0ms, 1000ms, 1001ms, 1001ms},   // an overrun: due at once, no poll dropped
        {0ms, 100ms, 5000ms, 5000ms},    // many missed polls give one, not a burst
        {-900ms, 1000ms, 50ms, 100ms},   // started late: the timing holds
        {-2000ms, 1000ms, 50ms, 50ms},   // waited past the next due time: due at once
        {0ms, 10ms, 3ms, 10ms},          // the shortest interval
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_due(t0 + c.due, c.interval, t0 + c.now), t0 + c.want)
            << "due " << c.due.count() << " interval " << c.interval.count() << " now " << c.now.count();
    }
}

TEST_F(TaskHarness, AScheduledCycleIsDueOneIntervalAfterItsLastDueTime) {
    add_unit(four_blocks);
    // Picked 10 ms late; a minute's interval leaves any machine time to finish the cycle well before.
    task.units[0].interval = 60s;
    const auto due = Clock::now() - 10ms;
    task.units[0].due = due;
    run_cycle();
    EXPECT_EQ(task.units[0].due, due + 60s);
}

TEST_F(TaskHarness, AReadNowCycleIsFollowedOneIntervalAfterItsStart) {
    add_unit(four_blocks);
    task.units[0].interval = 60s;
    task.units[0].due = Clock::now() + 30s;
    const auto before = Clock::now();
    run_cycle(ExchangeOrigin::ReadNow);
    const auto after = Clock::now();
    EXPECT_GE(task.units[0].due, before + 60s);
    EXPECT_LE(task.units[0].due, after + 60s);
}

TEST_F(TaskHarness, SetUnitIntervalClampsButShowsTheValueAsked) {
    add_unit(four_blocks);
    handle_conn_command(task, conn_command::SetUnitInterval{1, 5});
    EXPECT_EQ(task.units[0].interval, std::chrono::milliseconds(10));
    EXPECT_EQ(row().interval, 5u);
}

// Paths that are not terminals are refused before anything is written to them.
// A register read across two blocks, scaled, and the chart points of every poll.
TEST_F(TaskHarness, ChartPointsFollowEveryCycleAlsoAcrossBlocks) {
    add_unit(R"({"title": "S", "max_per_read": 1, "registers": [)"
             R"({"address": 0, "name": "a", "type": "int16"},)"
             R"({"address": 40, "name": "w", "type": "uint32", "scale": {"mul": 0.5}},)"
             R"({"address": 50, "name": "on", "type": "bool"}]})");
    task.shared->with_write([](SharedState& s) {
        auto& u = s.connections[0].units[0];
        for (std::size_t i = 0; i < u.histories.size(); ++i)
            u.histories[i].capacity = core::is_numeric_register(u.map->registers[i]) ? history_capacity : 0;
    });
    for (int i = 0; i < 3; ++i) run_cycle();
    const auto r = row();
    ASSERT_EQ(r.values.size(), 3u);
    EXPECT_EQ(r.values[1].count, 2);
    EXPECT_EQ(r.values[1].words[0], 40);
    EXPECT_EQ(r.values[1].words[1], 41);
    EXPECT_EQ(r.values[1].words[2], 0);
    ASSERT_EQ(r.histories[0].samples.size(), 3u);
    EXPECT_EQ(r.histories[0].samples.back(), 0.0f);
    ASSERT_EQ(r.histories[1].samples.size(), 3u);
    EXPECT_EQ(r.histories[1].samples.back(), static_cast<float>(((40u << 16) | 41u) * 0.5));
    EXPECT_TRUE(r.histories[2].samples.empty());  // a bool has no chart
    EXPECT_EQ(r.stats.ok, 12u);  // four blocks a cycle
}

// The chart point taken straight from the words equals the core decoder's number, for every type, word
// order and scale, with readings cut short.
TEST(ChartPoint, EqualsTheDecodedNumber) {
    auto expected = [](const core::Register& reg, std::span<const std::uint16_t> ws) -> std::optional<float> {
        if (!core::is_numeric_register(reg)) return std::nullopt;
        const auto v = core::decode_register_number(reg, ws);
        if (!v) return std::nullopt;
        if (const auto* i = std::get_if<core::display_value::Int>(&*v)) return static_cast<float>(i->value);
        if (const auto* f = std::get_if<core::display_value::Float>(&*v)) {
            if (f->value > 3.4028234663852886e38) return std::numeric_limits<float>::infinity();
            if (f->value < -3.4028234663852886e38) return -std::numeric_limits<float>::infinity();
            return static_cast<float>(f->value);
        }
        ADD_FAILURE() << "unexpected display value";
        return std::nullopt;
    };
    const core::DataTypeKind kinds[] = {core::DataTypeKind::Int16,   core::DataTypeKind::Uint16,
                                        core::DataTypeKind::Int32,   core::DataTypeKind::Uint32,
                                        core::DataTypeKind::Float32, core::DataTypeKind::Int64,
                                        core::DataTypeKind::Uint64,  core::DataTypeKind::Float64,
                                        core::DataTypeKind::Bcd16,   core::DataTypeKind::Bool};
    const core::WordOrder orders[] = {core::WordOrder::ABCD, core::WordOrder::CDAB, core::WordOrder::BADC,
                                      core::WordOrder::DCBA};
    struct Scaling {
        core::ScaleKind kind;
        double factor;
        double offset;
    };
    const Scaling scalings[] = {{core::ScaleKind::Mul, 1.0, 0.0},
                                {core::ScaleKind::Mul, 0.1, 0.0},
                                {core::ScaleKind::Div, 1.0, 0.0},
                                {core::ScaleKind::Div, 3.0, -273.15},
                                {core::ScaleKind::Mul, 1e30, 0.0}};
    const std::vector<std::vector<std::uint16_t>> readings = {
        {}, {0x1234}, {0xFFFF, 0xFFFF}, {0x8000, 0x0001}, {0x7F80, 0x0000}, {0x4049, 0x0FDB},
        {0x7FC0, 0x0001}, {0x0000, 0x7F80}, {0x9999, 0x0042, 0x0102, 0x0304}, {0xFFFF, 0x7FFF, 0xFFFF, 0xFFFF}};
    for (const auto kind : kinds) {
        for (const auto order : orders) {
            for (const auto& sc : scalings) {
                for (const auto reg_kind : {core::RegisterKind::Holding, core::RegisterKind::Coil}) {
                    core::Register reg;
                    reg.kind = reg_kind;
                    reg.type.kind = kind;
                    reg.order = order;
                    reg.scale.kind = sc.kind;
                    reg.scale.factor = sc.factor;
                    reg.offset = sc.offset;
                    const PointRule rule = point_rule(reg);
                    for (const auto& ws : readings) {
                        const auto got = chart_point_of(reg, rule, ws);
                        const auto want = expected(reg, ws);
                        ASSERT_EQ(got.has_value(), want.has_value()) << int(kind) << " " << int(order);
                        if (!got) continue;
                        if (std::isnan(*want)) {
                            EXPECT_TRUE(std::isnan(*got)) << int(kind) << " " << int(order);
                        } else {
                            EXPECT_EQ(*got, *want) << int(kind) << " " << int(order) << " " << sc.factor;
                        }
                    }
                }
            }
        }
    }
}

// The window's figures match a sort of the last 100 latencies, as values come and go.
TEST(UnitSchedule, LatencyFiguresFollowTheLastHundred) {
    UnitSchedule us;
    std::deque<std::uint32_t> window;
    std::uint32_t x = 12345;
    for (int i = 0; i < 350; ++i) {
        x = x * 1103515245u + 12345u;
        const std::uint32_t latency = i % 7 == 0 ? 500 : (x >> 16) % 2000;  // repeated values too
        if (window.size() == 100) window.pop_front();
        window.push_back(latency);
        std::vector<std::uint32_t> sorted(window.begin(), window.end());
        std::sort(sorted.begin(), sorted.end());
        std::uint64_t sum = 0;
        for (auto l : window) sum += l;
        const std::size_t n = sorted.size();
        const std::size_t rank = (95 * n + 99) / 100;
        const auto [avg, p95] = take_latency(us, latency);
        ASSERT_EQ(avg, static_cast<std::uint32_t>(sum / n)) << i;
        ASSERT_EQ(p95, sorted[std::min(rank - 1, n - 1)]) << i;
    }
    EXPECT_EQ(us.latencies.size(), 100u);
}

std::vector<float> history_contents(const SampleRing& r) {
    return std::vector<float>(r.begin(), r.end());
}

// The chart history against a list that drops its oldest entry at the bound, for several bounds and fill
// lengths, including wrapping many times around.
TEST(History, HoldsTheNewestSamplesOldestFirst) {
    struct Case {
        std::size_t bound;
        std::size_t pushes;
    };
    const Case cases[] = {{1, 5}, {3, 2}, {3, 3}, {3, 4}, {300, 299}, {300, 300}, {300, 301}, {300, 1234}};
    for (const Case& c : cases) {
        History h;
        h.capacity = c.bound;
        std::deque<float> want;
        for (std::size_t i = 0; i < c.pushes; ++i) {
            const auto v = static_cast<float>(i) * 0.5f;
            h.push(v);
            if (want.size() == c.bound) want.pop_front();
            want.push_back(v);
        }
        ASSERT_EQ(h.samples.size(), want.size()) << c.bound << " " << c.pushes;
        EXPECT_EQ(history_contents(h.samples), std::vector<float>(want.begin(), want.end()));
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(h.samples[i], want[i]);
        EXPECT_EQ(h.samples.front(), want.front());
        EXPECT_EQ(h.samples.back(), want.back());
        EXPECT_EQ(h.samples.end() - h.samples.begin(), static_cast<std::ptrdiff_t>(want.size()));
    }
    History none;
    for (int i = 0; i < 10; ++i) none.push(1.0f);
    EXPECT_TRUE(none.samples.empty());
}

// A full ring keeps the storage it reached and takes no more.
TEST(History, AFullRingKeepsItsStorage) {
    History h;
    h.capacity = history_capacity;
    for (std::size_t i = 0; i < history_capacity; ++i) h.push(static_cast<float>(i));
    const float* first = &h.samples.front();
    for (std::size_t i = history_capacity; i < 1000; ++i) h.push(static_cast<float>(i));
    EXPECT_EQ(h.samples.size(), history_capacity);
    EXPECT_EQ(h.samples.front(), 700.0f);
    EXPECT_EQ(h.samples.back(), 999.0f);
    bool same_storage = false;
    for (std::size_t i = 0; i < h.samples.size(); ++i) same_storage |= &h.samples[i] == first;
    EXPECT_TRUE(same_storage);
}

// Appends without a bound after a wrapped ring keep the order; copies compare by contents.
TEST(History, AppendsAfterAWrapAndCopiesKeepTheOrder) {
    History h;
    h.capacity = 4;
    for (int i = 0; i < 6; ++i) h.push(static_cast<float>(i));  // 2 3 4 5, wrapped
    History copy = h;
    EXPECT_EQ(copy.samples, h.samples);
    copy.samples.push_back(6.0f);
    EXPECT_EQ(history_contents(copy.samples), (std::vector<float>{2, 3, 4, 5, 6}));
    EXPECT_NE(copy.samples, h.samples);
    // Back under the bound: the oldest go first.
    copy.push(7.0f);
    EXPECT_EQ(history_contents(copy.samples), (std::vector<float>{4, 5, 6, 7}));
    copy.samples.clear();
    EXPECT_TRUE(copy.samples.empty());
}

// A bound raised over a full, wrapped ring: the new samples follow the newest, oldest first throughout.
TEST(History, ABoundThatGrowsKeepsTheOrder) {
    History h;
    h.capacity = 4;
    for (int i = 0; i < 6; ++i) h.push(static_cast<float>(i));  // 2 3 4 5, wrapped
    h.capacity = 40;
    for (int i = 6; i < 30; ++i) h.push(static_cast<float>(i));
    std::vector<float> want;
    for (int i = 2; i < 30; ++i) want.push_back(static_cast<float>(i));
    EXPECT_EQ(history_contents(h.samples), want);
    h.capacity = 3;
    h.push(30.0f);
    EXPECT_EQ(history_contents(h.samples), (std::vector<float>{28, 29, 30}));
}

// A register's memo gives the point its current words give, through repeats, changes, readings cut short
// and readings too wide to keep.
TEST(ChartPoint, AMemoGivesThePointOfTheWordsItIsGiven) {
    struct Case {
        core::DataTypeKind kind;
        core::WordOrder order;
        double mul;
    };
    const Case cases[] = {{core::DataTypeKind::Uint16, core::WordOrder::ABCD, 1.0},
                          {core::DataTypeKind::Int16, core::WordOrder::ABCD, 0.1},
                          {core::DataTypeKind::Float32, core::WordOrder::CDAB, 1.0},
                          {core::DataTypeKind::Int64, core::WordOrder::ABCD, 1.0},
                          {core::DataTypeKind::Bcd16, core::WordOrder::ABCD, 1.0}};
    const std::vector<std::vector<std::uint16_t>> readings = {
        {0x1234},         {0x1234},         {0x1235}, {},           {0x1235},     {0x7FC0, 0x0001},
        {0x7FC0, 0x0001}, {0x0000, 0x7FC0}, {0x1234}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 5},
        {1, 2, 3, 4, 5},  {1, 2, 3, 4, 6},  {0x1234}};
    for (const Case& c : cases) {
        core::Register reg;
        reg.kind = core::RegisterKind::Holding;
        reg.type.kind = c.kind;
        reg.order = c.order;
        reg.scale.factor = c.mul;
        const PointRule rule = point_rule(reg);
        PointMemo memo;
        for (std::size_t i = 0; i < readings.size(); ++i) {
            const auto got = memo_point_of(memo, reg, rule, readings[i]);
            const auto want = chart_point_of(reg, rule, readings[i]);
            ASSERT_EQ(got.has_value(), want.has_value()) << int(c.kind) << " reading " << i;
            if (!got) continue;
            if (std::isnan(*want)) {
                EXPECT_TRUE(std::isnan(*got)) << int(c.kind) << " reading " << i;
            } else {
                EXPECT_EQ(*got, *want) << int(c.kind) << " reading " << i;
            }
        }
    }
}

TEST(SerialOpen, OnlyTerminalsAreOpened) {
    asio::io_context io;
    const auto dir = testing::make_temp_dir("serial");
    const auto file = dir / "file";
    testing::write_file(file, "keep");
    auto r = open_serial_stream(io.get_executor(), file.string(), core::LineSettings{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, file.string() + ": Inappropriate ioctl for device");
    EXPECT_FALSE(r.error().hint.has_value());
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep");

    // A FIFO without a reader would block a plain open; this one returns at once with a refusal.
    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto f = open_serial_stream(io.get_executor(), fifo.string(), core::LineSettings{});
    ASSERT_FALSE(f.ok());

    auto missing = open_serial_stream(io.get_executor(), "/dev/korvel-no-such-port", core::LineSettings{});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "/dev/korvel-no-such-port: No such file or directory");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace korvel::engine
