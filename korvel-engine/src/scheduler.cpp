// The unit scheduler and the poll cycle of one unit.
#include <algorithm>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/value.hpp"

#include "conn.hpp"

namespace korvel::engine {

namespace {

using core::Overloaded;

std::optional<float> chart_point(const core::DisplayValue& v) {
    return std::visit(
        Overloaded{
            [](const core::display_value::Bool& b) -> std::optional<float> { return b.value ? 1.0f : 0.0f; },
            [](const core::display_value::Int& i) -> std::optional<float> {
                return static_cast<float>(i.value);
            },
            [](const core::display_value::Float& f) -> std::optional<float> {
                // Out-of-range doubles saturate to infinity instead of being undefined.
                if (f.value > 3.4028234663852886e38) return std::numeric_limits<float>::infinity();
                if (f.value < -3.4028234663852886e38) return -std::numeric_limits<float>::infinity();
                return static_cast<float>(f.value);
            },
            [](const core::display_value::Bits& b) -> std::optional<float> {
                return static_cast<float>(b.value);
            },
            [](const core::display_value::Enum& e) -> std::optional<float> {
                return static_cast<float>(e.key);
            },
            [](const core::display_value::TimeOfDay& t) -> std::optional<float> {
                return static_cast<float>(t.minutes);
            },
            [](const core::display_value::Text&) -> std::optional<float> { return std::nullopt; },
        },
        v);
}

std::uint64_t span_us(Clock::time_point a, Clock::time_point b) {
    if (b <= a) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(b - a).count());
}

struct Reading {
    std::size_t reg = 0;
    std::array<std::uint16_t, 16> words{};
    std::uint8_t count = 0;
    std::optional<float> point;
};

// A successful request: latency figures, the block's words, the readings of the registers that end in it.
void on_success(ConnTask& t, std::size_t ui, std::size_t block, const ExchangeDone& done,
                const std::optional<core::Reply>& reply) {
    UnitSchedule& us = t.units[ui];
    const std::uint32_t latency =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(span_us(done.start, done.end), 4'294'967'295ULL));
    if (us.latencies.size() >= 100) us.latencies.pop_front();
    us.latencies.push_back(latency);
    std::uint64_t sum = 0;
    for (auto l : us.latencies) sum += l;
    const std::size_t n = us.latencies.size();
    const auto avg = static_cast<std::uint32_t>(sum / n);
    auto& sorted = t.latency_scratch;
    sorted.assign(us.latencies.begin(), us.latencies.end());
    // Nearest rank: ceiling(0.95 n) - 1; only that element needs its sorted place.
    const std::size_t rank = (95 * n + 99) / 100;
    const auto p95_at =
        sorted.begin() + static_cast<std::ptrdiff_t>(std::min(rank == 0 ? 0 : rank - 1, n - 1));
    std::nth_element(sorted.begin(), p95_at, sorted.end());
    const std::uint32_t p95 = *p95_at;

    auto& buf = us.block_words[block];
    buf.clear();
    if (reply) {
        if (const auto* w = std::get_if<core::reply::Words>(&*reply)) {
            buf = w->words;
        } else if (const auto* b = std::get_if<core::reply::Bits>(&*reply)) {
            for (bool bit : b->bits) buf.push_back(bit ? 1 : 0);
        }
    }
    if (!us.map) return;

    bool recording = false;
    {
        std::lock_guard lock(t.shared->recorder_mutex);
        const Recorder* r = t.shared->recorder.get();
        recording = r && r->connection_id == t.connection_id;
    }
    const std::uint64_t at = t.shared->now_us();
    std::vector<Reading> readings;
    readings.reserve(us.plan[block].registers.size());
    std::optional<RecorderNote> note;
    for (const auto& a : us.plan[block].registers) {
        if (a.reg >= us.map->registers.size()) continue;
        const core::Register& reg = us.map->registers[a.reg];
        Reading rd;
        rd.reg = a.reg;
        const std::size_t want = std::min<std::size_t>(a.width, 16);
        std::size_t bi = a.first_read;
        std::size_t off = a.offset;
        while (rd.count < want && bi < us.block_words.size()) {
            const auto& words = us.block_words[bi];
            if (off < words.size()) {
                rd.words[rd.count++] = words[off++];
            } else {
                ++bi;
                off = 0;
            }
        }
        const bool chart = core::is_numeric_register(reg);
        if (chart || recording) {
            const std::span<const std::uint16_t> ws(rd.words.data(), rd.count);
            if (!recording) {
                if (const auto v = core::decode_register_number(reg, ws)) rd.point = chart_point(*v);
            } else {
                core::DecodedValue dv = core::decode_register_value(reg, ws);
                if (chart) rd.point = chart_point(dv.value);
                auto noted = with_recorder_of(
                    t.shared->recorder_mutex, t.shared->recorder, t.connection_id,
                    [&](Recorder& r) { record_reading_line(r, at, us.unit, reg, ws, dv.text); });
                if (noted) {
                    // Keep the first write error of the cycle for publishing.
                    if (note && note->new_error && !noted->new_error)
                        noted->new_error = std::move(note->new_error);
                    note = std::move(noted);
                }
            }
        }
        readings.push_back(rd);
    }
    if (t.stopping()) return;
    t.shared->with_write([&](SharedState& s) {
        ConnStatus* c = find_conn_status(s.connections, t.connection_id);
        if (!c || ui >= c->units.size()) return;
        UnitStatus& row = c->units[ui];
        mark_changed(s, *c, row);
        for (const auto& rd : readings) {
            if (rd.reg < row.values.size()) {
                ValueSlot& slot = row.values[rd.reg];
                slot.present = true;
                slot.count = rd.count;
                slot.words = rd.words;
                slot.at_us = at;
            }
            if (rd.point && rd.reg < row.histories.size()) row.histories[rd.reg].push(*rd.point);
        }
        row.stats.ok += 1;
        row.stats.last_us = latency;
        row.stats.avg_us = avg;
        row.stats.p95_us = p95;
        if (note) apply_recorder_note(s, *note);
    });
}

}  // namespace

Clock::time_point next_due(Clock::time_point previous_due, Clock::duration interval, Clock::time_point now) {
    const auto on_time = previous_due + interval;
    if (on_time > now) return on_time;
    return now + interval;
}

std::optional<std::size_t> pick_next_unit(ConnTask& t, Clock::time_point now) {
    const std::size_t n = t.units.size();
    if (n == 0) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (t.next_unit + k) % n;
        const auto& u = t.units[i];
        if (u.enabled && !u.plan.empty() && u.due <= now) {
            t.next_unit = i + 1;
            return i;
        }
    }
    return std::nullopt;
}

asio::awaitable<void> run_poll_cycle(ConnTask& t, std::size_t ui, ExchangeOrigin origin) {
    if (ui >= t.units.size()) co_return;
    const std::uint8_t unit = t.units[ui].unit;
    // A map reload between blocks replaces the plan; its blocks are then not the ones this cycle started
    // with.
    const std::uint64_t generation = t.units[ui].plan_generation;
    const auto start = Clock::now();
    // A scheduled cycle keeps the unit's timing from the instant it was due; a read-now cycle starts it
    // anew from its own start.
    const auto slot = origin == ExchangeOrigin::Poll ? std::min(t.units[ui].due, start) : start;
    std::uint64_t bus_time_us = 0;
    bool had_exception = false;
    std::uint8_t last_code = 0;
    bool had_error = false;
    const auto timeout = std::chrono::milliseconds(std::max<std::uint32_t>(t.profile.timeout_ms, 1));

    for (std::size_t b = 0; b < t.units[ui].plan.size(); ++b) {
        if (b > 0) {
            drain_conn_commands(t);
            // Queued writes go between the blocks; read-now jobs stay queued.
            for (;;) {
                if (t.stopping() || !t.link) break;
                auto it = std::find_if(t.jobs.begin(), t.jobs.end(), [](const PollJob& j) {
                    return !std::holds_alternative<poll_job::ReadNow>(j);
                });
                if (it == t.jobs.end()) break;
                PollJob job = std::move(*it);
                t.jobs.erase(it);
                co_await run_write_job(t, std::move(job));
            }
            if (t.stopping() || !t.link || t.scan || ui >= t.units.size() || t.units[ui].unit != unit ||
                t.units[ui].plan_generation != generation || b >= t.units[ui].plan.size()) {
                co_return;
            }
        }
        const core::Request request = t.units[ui].plan[b].request;
        std::uint8_t budget = t.profile.retries;
        ExchangeResult r;
        for (;;) {
            r = co_await exchange_request(t, request, unit, origin, timeout, false);
            if (std::holds_alternative<LinkLost>(r)) co_return;
            const auto& o = std::get<ExchangeDone>(r).outcome;
            const bool retry = std::holds_alternative<exchange_outcome::Timeout>(o) ||
                               std::holds_alternative<exchange_outcome::CrcMismatch>(o) ||
                               std::holds_alternative<exchange_outcome::Malformed>(o);
            if (!retry || budget == 0) break;
            --budget;
        }
        const ExchangeDone& done = std::get<ExchangeDone>(r);
        bus_time_us += span_us(done.start, done.end);
        const std::string summary = core::format_request_summary(request);
        bool stop_cycle = false;
        std::visit(
            Overloaded{
                [&](const exchange_outcome::Ok& ok) { on_success(t, ui, b, done, ok.reply); },
                [&](const exchange_outcome::Exception& e) {
                    had_exception = true;
                    last_code = e.code;
                    update_unit_status(t, ui, unit_state::Exception{e.code},
                                       fmt::format("{}: exception {:02X} ({})", summary, e.code,
                                                   core::exception_name(e.code)));
                },
                [&](const exchange_outcome::CrcMismatch& c) {
                    had_error = true;
                    update_unit_status(t, ui, std::nullopt,
                                       fmt::format("{}: CRC mismatch (computed {:04X}, received {:04X})",
                                                   summary, c.computed, c.received));
                },
                [&](const exchange_outcome::Malformed& m) {
                    had_error = true;
                    update_unit_status(t, ui, std::nullopt, fmt::format("{}: {}", summary, m.text));
                },
                [&](const exchange_outcome::Timeout&) {
                    auto& us = t.units[ui];
                    us.failures += 1;
                    const std::uint32_t e = std::min<std::uint32_t>(us.failures - 1, 3);
                    us.due = Clock::now() + std::chrono::seconds(1u << e);
                    update_unit_status(
                        t, ui,
                        unit_state::BackingOff{us.failures, micros_since(t.shared->time_base(), us.due)},
                        fmt::format("no reply in {} ms", t.profile.timeout_ms));
                    stop_cycle = true;
                },
            },
            done.outcome);
        if (stop_cycle) co_return;
    }

    if (t.stopping()) co_return;
    auto& us = t.units[ui];
    us.failures = 0;
    us.due = next_due(slot, us.interval, Clock::now());
    auto ct = std::find_if(t.cycle_times.begin(), t.cycle_times.end(),
                           [&](const auto& p) { return p.first == unit; });
    if (ct == t.cycle_times.end()) {
        t.cycle_times.emplace_back(unit, bus_time_us);
    } else {
        ct->second = bus_time_us;
    }
    compute_bus_stats(t, t.shared->now_us(), t.stats);
    t.shared->with_write([&](SharedState& s) {
        ConnStatus* c = find_conn_status(s.connections, t.connection_id);
        if (!c) return;
        c->statistics = t.stats;
        mark_changed(s, *c);
        if (ui >= c->units.size()) return;
        auto& row = c->units[ui];
        mark_changed(s, *c, row);
        if (had_exception) {
            row.state = unit_state::Exception{last_code};
        } else {
            row.state = unit_state::Polled{};
        }
        if (!had_exception && !had_error) row.last_error.reset();
    });
}

}  // namespace korvel::engine
