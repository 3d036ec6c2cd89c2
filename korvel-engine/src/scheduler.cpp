// The unit scheduler and the poll cycle of one unit.
#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/value.hpp"

#include "conn.hpp"

namespace korvel::engine {

namespace {

using core::Overloaded;

// The single conversion from a decoded value to a chart point, shared by the recording path and
// the fast path in chart_point_of, so both clamp floats in the same way. Text gives no point.
std::optional<float> chart_point(const core::DisplayValue& v) {
    return std::visit(
        Overloaded{
            [](const core::display_value::Bool& b) -> std::optional<float> { return b.value ? 1.0f : 0.0f; },
            [](const core::display_value::Int& i) -> std::optional<float> {
                // A float keeps 24 significant bits, so large integers are rounded: 16777217 is
                // charted as 16777216.
                return static_cast<float>(i.value);
            },
            [](const core::display_value::Float& f) -> std::optional<float> {
                // Out-of-range doubles saturate to infinity instead of being undefined.
                if (f.value > 3.4028234663852886e38) return std::numeric_limits<float>::infinity();
                // NaN fails both range tests and reaches the cast below, which keeps it NaN.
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
    // Reversed or equal times give 0; a negative duration cast to unsigned would become a huge
    // number.
    if (b <= a) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(b - a).count());
}

// The words of attached register `a`: min(width, 16) words from its offset in its first block, carrying on
// into the following blocks (fewer when the buffers run out). A view into the block when the register lies
// inside it, as most do; else gathered into `scratch`.
inline std::span<const std::uint16_t> register_words(const UnitSchedule& us, const AttachedRegister& a,
                                                     std::array<std::uint16_t, 16>& scratch) {
    const std::size_t want = std::min<std::size_t>(a.width, 16);
    std::size_t bi = a.first_read;
    std::size_t off = a.offset;
    if (bi < us.block_words.size()) {
        const auto& first = us.block_words[bi];
        // With 2 words wanted from a block of 10, offset 8 fits (8 + 2 <= 10) and gives a view
        // without copying. Offset 9 does not fit, so the loop below takes one word here and one
        // from the start of the next block.
        if (off + want <= first.size()) return std::span<const std::uint16_t>(first.data() + off, want);
    }
    std::size_t count = 0;
    while (count < want && bi < us.block_words.size()) {
        const auto& words = us.block_words[bi];
        if (off < words.size()) {
            scratch[count++] = words[off++];
        } else {
            ++bi;
            off = 0;
        }
    }
    // The span may point into the caller's scratch array, so it is good only until the next call
    // with the same array.
    return std::span<const std::uint16_t>(scratch.data(), count);
}

// Stores a reading's words; the words after them are zero.
void store_words(ValueSlot& slot, std::span<const std::uint16_t> ws) {
    const std::size_t n = std::min(ws.size(), slot.words.size());
    slot.words = {};
    for (std::size_t i = 0; i < n; ++i) slot.words[i] = ws[i];
    slot.count = static_cast<std::uint8_t>(n);
}

// A present reading of `ws` at `at`; the words are written only where they differ from the slot's.
void put_reading(ValueSlot& slot, std::span<const std::uint16_t> ws, std::uint64_t at) {
    const std::size_t n = std::min(ws.size(), slot.words.size());
    // The present flag is tested as well as the words: a slot that was never filled could match
    // the reading by chance and would then stay absent.
    if (!slot.present || slot.count != n ||
        !std::equal(ws.begin(), ws.begin() + static_cast<std::ptrdiff_t>(n), slot.words.begin())) {
        store_words(slot, ws);
        slot.present = true;
    }
    // The time moves on even when the words are unchanged, so a steady value still shows when it
    // was last read.
    slot.at_us = at;
}

// What one successful request publishes besides its readings.
struct PollSuccess {
    // The same index picks the unit in the task's schedule and in the published status row.
    std::size_t ui = 0;
    std::size_t register_count = 0;
    std::uint64_t at = 0;
    std::uint32_t latency = 0;
    std::uint32_t avg = 0;
    std::uint32_t p95 = 0;
};

// Publishes a successful request into unit `r.ui` of connection `conn`; `store(values, slots)` writes its
// readings.
template <typename Store>
void apply_poll_success(SharedState& s, std::string_view conn, const PollSuccess& r,
                        const std::vector<std::pair<std::size_t, float>>& points,
                        const std::optional<RecorderNote>& note, Store&& store) {
    // The connection is looked up by id on each publish because a kept change runs later, when the
    // list may have changed. If the connection or unit row is gone, the whole result is dropped,
    // the recorder note included.
    ConnStatus* c = find_conn_status(s.connections, conn);
    if (!c || r.ui >= c->units.size()) return;
    UnitStatus& row = c->units[r.ui];
    mark_changed(s, *c, row);
    // The row's value list may be shorter than the map's register list, so the callback gets the
    // smaller of the two sizes as its bound.
    store(row.values.data(), std::min(r.register_count, row.values.size()));
    const std::size_t charts = row.histories.size();
    History* histories = row.histories.data();
    for (const auto& [reg, point] : points) {
        if (reg < charts) histories[reg].push(point);
    }
    row.stats.ok += 1;
    row.stats.last_us = r.latency;
    row.stats.avg_us = r.avg;
    row.stats.p95_us = r.p95;
    if (note) apply_recorder_note(s, *note);
}

using KeptReadings = std::vector<std::pair<std::size_t, ValueSlot>>;

// The readings of a block's registers, copied out of the block buffers (which the next reply overwrites)
// for a publish that waits until a reader lets go of the lock.
KeptReadings copy_readings(const UnitSchedule& us, const std::vector<AttachedRegister>& attached,
                           std::size_t register_count, std::uint64_t at) {
    KeptReadings readings;
    readings.reserve(attached.size());
    std::array<std::uint16_t, 16> words{};
    for (const auto& a : attached) {
        if (a.reg >= register_count) continue;
        ValueSlot slot;
        // The slot is new, so put_reading writes the words in full and marks it present; the
        // scratch array can then be reused for the next register.
        put_reading(slot, register_words(us, a, words), at);
        readings.emplace_back(a.reg, slot);
    }
    return readings;
}

// The publish of a kept success, applied once the lock is free.
auto kept_success(std::string conn, const PollSuccess& result, KeptReadings readings,
                  std::vector<std::pair<std::size_t, float>> points, std::optional<RecorderNote> note) {
    // The closure owns everything it needs. It may run after the poll task has reused its buffers,
    // so it must not hold a reference to any of them.
    return [conn = std::move(conn), result, readings = std::move(readings), points = std::move(points),
            note = std::move(note)](SharedState& s) {
        apply_poll_success(s, conn, result, points, note, [&](ValueSlot* values, std::size_t slots) {
            for (const auto& [reg, slot] : readings) {
                if (reg < slots) values[reg] = slot;
            }
        });
    };
}

// The chart rules of the unit's map and their point memos, taken when first needed.
const PointRule* point_rules_of(UnitSchedule& us, const core::Map& map) {
    // The rules are tied to the map's address and register count. The memos are reset together
    // with them, since a remembered point was worked out under the old type and scale.
    if (us.point_rules_map != &map || us.point_rules.size() != map.registers.size()) {
        us.point_rules.clear();
        us.point_rules.reserve(map.registers.size());
        for (const auto& r : map.registers) us.point_rules.push_back(point_rule(r));
        us.point_memos.assign(map.registers.size(), PointMemo{});
        us.point_rules_map = &map;
    }
    return us.point_rules.data();
}

// Publishes the readings of a successful request made without a recording: one pass under the lock stores
// each register's words where they changed and pushes its chart point, with no list of points in between.
// A register whose words did not change gives the point it gave last time without being decoded again.
void publish_readings(ConnTask& t, const DeferredReadings& r) {
    if (t.stopping() || r.ui >= t.units.size()) return;
    UnitSchedule& us = t.units[r.ui];
    // The deferred record holds indexes and a generation but no words; those are still read from
    // the block buffers. If the plan was replaced meanwhile, the block index would name other
    // registers, so the readings are dropped.
    if (!us.map || us.plan_generation != r.generation || r.block >= us.plan.size()) return;
    const core::Map& map = *us.map;
    const PointRule* rules = point_rules_of(us, map);
    PointMemo* memos = us.point_memos.data();
    const auto& attached = us.plan[r.block].registers;
    const std::size_t register_count = map.registers.size();
    const std::uint64_t at = r.at;
    std::array<std::uint16_t, 16> words{};
    // The first callable writes straight into the state. The second builds a change that owns its
    // data, for when the write has to wait.
    t.shared->write_or_keep(
        [&](SharedState& s) {
            ConnStatus* c = find_conn_status(s.connections, t.connection_id);
            if (!c || r.ui >= c->units.size()) return;
            UnitStatus& row = c->units[r.ui];
            mark_changed(s, *c, row);
            ValueSlot* values = row.values.data();
            const std::size_t slots = std::min(register_count, row.values.size());
            History* histories = row.histories.data();
            const std::size_t charts = row.histories.size();
            const core::Register* regs = map.registers.data();
            for (const auto& a : attached) {
                if (a.reg >= slots) continue;
                const std::span<const std::uint16_t> ws = register_words(us, a, words);
                // The view may lie in the shared scratch array, so both the store and the point
                // below must be done with it before the next register is gathered.
                put_reading(values[a.reg], ws, at);
                const PointRule& rule = rules[a.reg];
                // The reading is stored before this test, so a register without a chart still
                // shows its value.
                if (rule.path == PointRule::Path::None || a.reg >= charts) continue;
                // A point is pushed on each successful poll even when the words are the same, so a
                // steady value still moves the chart along. The memo saves only the decoding.
                if (const auto p = memo_point_of(memos[a.reg], regs[a.reg], rule, ws))
                    histories[a.reg].push(*p);
            }
            row.stats.ok += 1;
            row.stats.last_us = r.latency;
            row.stats.avg_us = r.avg;
            row.stats.p95_us = r.p95;
        },
        [&] {
            // Points are worked out now and not inside the kept change, because the memos and
            // rules belong to the task and may have moved on by the time the change is applied.
            KeptReadings readings = copy_readings(us, attached, register_count, at);
            std::vector<std::pair<std::size_t, float>> points;
            for (const auto& [reg, slot] : readings) {
                // Indexing by register needs no check here: copy_readings has already dropped
                // registers outside the map.
                const PointRule& rule = rules[reg];
                if (rule.path == PointRule::Path::None) continue;
                if (const auto p = memo_point_of(memos[reg], map.registers[reg], rule,
                                                 std::span(slot.words.data(), slot.count)))
                    points.emplace_back(reg, *p);
            }
            const PollSuccess result{r.ui, register_count, at, r.latency, r.avg, r.p95};
            return kept_success(t.connection_id, result, std::move(readings), std::move(points),
                                std::nullopt);
        });
}

// A successful request: latency figures, the block's words, the readings of the registers that end in it.
void on_success(ConnTask& t, std::size_t ui, std::size_t block, const ExchangeDone& done,
                const std::optional<core::Reply>& reply) {
    UnitSchedule& us = t.units[ui];
    const std::uint32_t latency =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(span_us(done.start, done.end), 4'294'967'295ULL));
    const auto [avg, p95] = take_latency(us, latency);

    auto& buf = us.block_words[block];
    // The buffer is emptied even when the reply carries no data, otherwise registers would be read
    // from the previous poll's words.
    buf.clear();
    if (reply) {
        if (const auto* w = std::get_if<core::reply::Words>(&*reply)) {
            buf = w->words;
        } else if (const auto* b = std::get_if<core::reply::Bits>(&*reply)) {
            // Each bit takes a whole word, so the bits 1, 0, 1 become three words and a register's
            // offset counts bits in such a block.
            for (bool bit : b->bits) buf.push_back(bit ? 1 : 0);
        }
    }
    // Without a map the words cannot be assigned to registers. The latency has already entered the
    // window by now, but nothing is published.
    if (!us.map) return;

    bool recording = false;
    {
        // The recorder is examined under its own mutex and only a flag leaves this scope. The
        // recording can change after that, so each line written below goes through the mutex
        // again.
        std::lock_guard lock(t.shared->recorder_mutex);
        const Recorder* r = t.shared->recorder.get();
        recording = r && r->connection_id == t.connection_id;
    }
    const std::uint64_t at = t.shared->now_us();
    if (!recording) {
        const DeferredReadings readings{ui, block, us.plan_generation, at, latency, avg, p95};
        if (t.publish_behind_wire) {
            // One set of readings and one cycle end can wait at a time. An older cycle end must go
            // out before newer readings are stored, since publish_deferred sends readings before
            // the end. A waiting frame alone may stay, as it goes first anyway.
            if (t.deferred_readings || t.deferred_cycle_end) publish_deferred(t);
            t.deferred_readings = readings;
        } else {
            // Results held back earlier go out first, so that older readings do not land on top of
            // these.
            if (has_deferred(t)) publish_deferred(t);
            publish_readings(t, readings);
        }
        return;
    }

    // Recording: every register is decoded and written into the recording, chart-able ones give points.
    if (has_deferred(t)) publish_deferred(t);
    const core::Map& map = *us.map;
    const PointRule* rules = point_rules_of(us, map);
    const auto& attached = us.plan[block].registers;
    const std::size_t register_count = map.registers.size();
    // The task's scratch vector is reused to save allocations; clearing it keeps points of an
    // earlier block out of this publish.
    auto& points = t.point_scratch;
    points.clear();
    std::optional<RecorderNote> note;
    std::array<std::uint16_t, 16> words{};
    for (const auto& a : attached) {
        if (a.reg >= register_count) continue;
        const PointRule& rule = rules[a.reg];
        const core::Register& reg = map.registers[a.reg];
        const std::span<const std::uint16_t> ws = register_words(us, a, words);
        // A recorded line needs the decoded text, so this path decodes every register in full and
        // does not use the point memos.
        core::DecodedValue dv = core::decode_register_value(reg, ws);
        if (rule.path != PointRule::Path::None) {
            if (const auto p = chart_point(dv.value)) points.emplace_back(a.reg, *p);
        }
        auto noted = with_recorder_of(t.shared->recorder_mutex, t.shared->recorder, t.connection_id,
                                      [&](Recorder& r) { record_reading_line(r, at, us.unit, reg, ws, dv.text); });
        if (noted) {
            // Keep the first write error of the cycle for publishing.
            if (note && note->new_error && !noted->new_error) noted->new_error = std::move(note->new_error);
            note = std::move(noted);
        }
    }
    // The recording lines are already written at this point; stopping skips only the publish to
    // the shared state.
    if (t.stopping()) return;
    const PollSuccess result{ui, register_count, at, latency, avg, p95};
    t.shared->write_or_keep(
        [&](SharedState& s) {
            apply_poll_success(s, t.connection_id, result, points, note, [&](ValueSlot* values, std::size_t slots) {
                for (const auto& a : attached) {
                    if (a.reg < slots) put_reading(values[a.reg], register_words(us, a, words), at);
                }
            });
        },
        [&] {
            // The points are copied, not moved, so the scratch vector keeps its storage for the
            // next block.
            return kept_success(t.connection_id, result, copy_readings(us, attached, register_count, at),
                                points, note);
        });
}

// The end of a completed cycle: the statistics at this moment, the unit's state and, after a clean cycle,
// no error text.
void publish_cycle_end(ConnTask& t, const DeferredCycleEnd& e) {
    if (t.stopping()) return;
    // The statistics are computed before the state lock is asked for, which keeps the work under
    // the lock to a few copies.
    compute_bus_stats(t, t.shared->now_us(), t.stats);
    // The cycle's result is captured by value because this lambda may be stored in a kept change
    // and outlive the call. Id and statistics are arguments, so the direct write does not copy
    // them into a closure.
    auto cycle_end = [e](SharedState& s, std::string_view conn, const BusStats& stats) {
        ConnStatus* c = find_conn_status(s.connections, conn);
        if (!c) return;
        c->statistics = stats;
        mark_changed(s, *c);
        // The connection's statistics are already stored here, so they are published even if the
        // unit's row has gone.
        if (e.ui >= c->units.size()) return;
        auto& row = c->units[e.ui];
        mark_changed(s, *c, row);
        if (e.had_exception) {
            row.state = unit_state::Exception{e.last_code};
        } else {
            row.state = unit_state::Polled{};
        }
        // A cycle whose only trouble was a CRC mismatch therefore ends as Polled but keeps its
        // error text, while a fully clean one clears it.
        if (!e.had_exception && !e.had_error) row.last_error.reset();
    };
    t.shared->write_or_keep([&](SharedState& s) { cycle_end(s, t.connection_id, t.stats); },
                            [&] {
                                // The id and statistics are copied into the closure, since the
                                // task overwrites its statistics at the end of the next cycle.
                                return [cycle_end, conn = t.connection_id, stats = t.stats](SharedState& s) {
                                    cycle_end(s, conn, stats);
                                };
                            });
}

}  // namespace

// Adds a latency to a window of up to 100 and returns the average and the 95th percentile. The
// window is held twice: in arrival order, to know which value leaves, and sorted, to read the
// percentile without sorting each time. Both lists and the sum must change together.
std::pair<std::uint32_t, std::uint32_t> take_latency(UnitSchedule& us, std::uint32_t latency) {
    auto& sorted = us.latencies_sorted;
    if (sorted.size() != us.latencies.size()) {
        // A window filled elsewhere: sort it once.
        sorted.assign(us.latencies.begin(), us.latencies.end());
        std::sort(sorted.begin(), sorted.end());
        us.latency_sum = 0;
        for (auto l : us.latencies) us.latency_sum += l;
    }
    if (us.latencies.size() >= 100) {
        const std::uint32_t old = us.latencies.front();
        us.latencies.pop_front();
        // The search finds a value because both lists hold the same numbers. With duplicates it
        // does not matter which equal copy is removed.
        sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), old));
        us.latency_sum -= old;
    }
    us.latencies.push_back(latency);
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), latency), latency);
    us.latency_sum += latency;
    const std::size_t n = sorted.size();
    // At least one latency was just inserted, so n is not zero. The fraction is cut off.
    const auto avg = static_cast<std::uint32_t>(us.latency_sum / n);
    // This is the nearest rank, rounded up. For 100 latencies it is (9500 + 99) / 100 = 95, so
    // index 94; for 10 it is 1049 / 100 = 10, so index 9, the largest.
    const std::size_t rank = (95 * n + 99) / 100;
    return {avg, sorted[std::min(rank == 0 ? 0 : rank - 1, n - 1)]};
}

// Works out once per register what decoding a point needs, so that chart_point_of can branch on a
// few flags for each poll.
PointRule point_rule(const core::Register& reg) {
    using Path = PointRule::Path;
    PointRule rule;
    if (!core::is_numeric_register(reg)) return rule;
    // Taking 0x11223344: CDAB arrives as 3344 1122, BADC as 2211 4433 and DCBA as 4433 2211. So
    // CDAB needs its words swapped, BADC its bytes, and DCBA both.
    rule.words_reversed = reg.order == core::WordOrder::CDAB || reg.order == core::WordOrder::DCBA;
    rule.bytes_swapped = reg.order == core::WordOrder::BADC || reg.order == core::WordOrder::DCBA;
    // The exact comparison is deliberate: only a scale that changes nothing may skip the
    // arithmetic.
    rule.scaled = reg.scale.effective_multiplier() != 1.0 || reg.offset != 0.0;
    switch (reg.type.kind) {
        case core::DataTypeKind::Int16:
            rule.path = Path::Int16;
            break;
        case core::DataTypeKind::Uint16:
            rule.path = Path::Uint16;
            break;
        case core::DataTypeKind::Int32:
            rule.path = Path::Int32;
            break;
        case core::DataTypeKind::Uint32:
            rule.path = Path::Uint32;
            break;
        case core::DataTypeKind::Float32:
            rule.path = Path::Float32;
            break;
        default:
            // A type without a fast path still gets its point from the core's decoder, only more
            // slowly.
            rule.path = Path::Decode;
            break;
    }
    return rule;
}

// Remembers the words together with the point they give. The words must fit the memo's array;
// register_words hands out at most 16.
void PointMemo::take(const core::Register& reg, const PointRule& rule, std::span<const std::uint16_t> ws) {
    const auto p = chart_point_of(reg, rule, ws);
    std::copy(ws.begin(), ws.end(), words.begin());
    count = static_cast<std::uint8_t>(ws.size());
    // The flag records that there was no point, which a stored 0.0 alone could not tell from a
    // real zero.
    some = p.has_value();
    point = p.value_or(0.0f);
}

std::optional<float> chart_point_of(const core::Register& reg, const PointRule& rule,
                                    std::span<const std::uint16_t> words) {
    using Path = PointRule::Path;
    const auto word = [&](std::size_t i) {
        const std::uint16_t w = words[i];
        // The shift is done in int, so the cast is what drops the bits above 16: 0x1234 becomes
        // 0x3412.
        return rule.bytes_swapped ? static_cast<std::uint16_t>((w << 8) | (w >> 8)) : w;
    };
    // The engineering value of a scaled register, as the core computes it.
    const auto scaled = [&](double raw) {
        // A raw 235 with a divisor of 10 and an offset of -5 gives 18.5. The sum stays in double
        // until chart_point narrows it, so out-of-range results are clamped there.
        const double v = reg.scale.kind == core::ScaleKind::Mul ? raw * reg.scale.factor : raw / reg.scale.factor;
        return chart_point(core::display_value::Float{v + reg.offset});
    };
    switch (rule.path) {
        case Path::None:
            return std::nullopt;
        case Path::Int16:
        case Path::Uint16: {
            // A reading too short for its type leaves the switch and is handed to the core's
            // decoder instead of being indexed past its end.
            if (words.empty()) break;
            const std::uint16_t w = word(0);
            // The sign comes from the 16-bit cast: 0xFFFE is -2 as Int16 and 65534 as Uint16.
            const std::int64_t v = rule.path == Path::Int16 ? std::int64_t{static_cast<std::int16_t>(w)}
                                                             : std::int64_t{w};
            if (rule.scaled) return scaled(static_cast<double>(v));
            return static_cast<float>(v);
        }
        case Path::Int32:
        case Path::Uint32:
        case Path::Float32: {
            if (words.size() < 2) break;
            const std::uint32_t hi = rule.words_reversed ? word(1) : word(0);
            const std::uint32_t lo = rule.words_reversed ? word(0) : word(1);
            const std::uint32_t u = (hi << 16) | lo;
            if (rule.path == Path::Float32) {
                const double f = std::bit_cast<float>(u);
                if (rule.scaled) return scaled(f);
                return chart_point(core::display_value::Float{f});
            }
            // The 64-bit type holds both ranges: 0xFFFFFFFE is -2 as Int32 and 4294967294 as
            // Uint32.
            const std::int64_t v = rule.path == Path::Int32 ? std::int64_t{static_cast<std::int32_t>(u)}
                                                             : std::int64_t{u};
            if (rule.scaled) return scaled(static_cast<double>(v));
            return static_cast<float>(v);
        }
        case Path::Decode:
            break;
    }
    // Wider types, BCD and short readings take the core's decoder.
    if (const auto v = core::decode_register_number(reg, words)) return chart_point(*v);
    return std::nullopt;
}

// Counts from the previous due time, not from the end of the cycle, so the rhythm does not drift.
// With a due time of 10 s and an interval of 2 s, finishing at 10.5 s gives 12 s. Finishing at 15
// s gives 15 s: missed turns are dropped, not caught up in a burst.
Clock::time_point next_due(Clock::time_point previous_due, Clock::duration interval, Clock::time_point now) {
    return std::max(previous_due + interval, now);
}

// Searches in a ring from just after the unit served last, so a unit that is due all the time
// cannot keep the others waiting.
std::optional<std::size_t> pick_next_unit(ConnTask& t, Clock::time_point now) {
    const std::size_t n = t.units.size();
    if (n == 0) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
        // The remainder also covers a start index at or beyond the end, as after serving the last
        // unit. With three units and a start of 2, the order is 2, 0, 1.
        const std::size_t i = (t.next_unit + k) % n;
        const auto& u = t.units[i];
        if (u.enabled && !u.plan.empty() && u.due <= now) {
            t.next_unit = i + 1;
            return i;
        }
    }
    return std::nullopt;
}

// Reads the blocks of one unit in order and publishes each as it arrives. Reaching the end resets
// the failure count, sets the next due time and publishes the cycle's result; the early exits skip
// all of that.
asio::awaitable<void> run_poll_cycle(ConnTask& t, std::size_t ui, ExchangeOrigin origin) {
    if (ui >= t.units.size()) co_return;
    // The unit number is copied so that the check between blocks can tell whether the index still
    // refers to the same unit.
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
            // Commands are taken in between blocks, so a long plan does not hold them up until its
            // end.
            drain_conn_commands(t);
            // Queued writes go between the blocks; read-now jobs stay queued.
            for (;;) {
                if (t.stopping() || !t.link) break;
                // The search starts again from the front each time: running a job suspends this
                // coroutine, and the queue may change meanwhile.
                auto it = std::find_if(t.jobs.begin(), t.jobs.end(), [](const PollJob& j) {
                    return !std::holds_alternative<poll_job::ReadNow>(j);
                });
                if (it == t.jobs.end()) break;
                PollJob job = std::move(*it);
                t.jobs.erase(it);
                co_await run_write_job(t, std::move(job));
            }
            // The size test must come before the unit is indexed, and both before the plan is. If
            // anything has changed, the cycle is given up and the unit's due time is left as it
            // was.
            if (t.stopping() || !t.link || t.scan || ui >= t.units.size() || t.units[ui].unit != unit ||
                t.units[ui].plan_generation != generation || b >= t.units[ui].plan.size()) {
                co_return;
            }
        }
        // The request is copied, so it stays valid while the exchange suspends, whatever happens
        // to the plan.
        const core::Request request = t.units[ui].plan[b].request;
        // The budget counts repeats, not sends: with 2 retries a block is sent up to three times.
        // Each block starts with a full budget.
        std::uint8_t budget = t.profile.retries;
        ExchangeResult r;
        for (;;) {
            r = co_await exchange_request(t, request, unit, origin, timeout, false);
            if (std::holds_alternative<LinkLost>(r)) co_return;
            const auto& o = std::get<ExchangeDone>(r).outcome;
            // An exception is a proper answer from the unit, so asking again is left to the next
            // cycle.
            const bool retry = std::holds_alternative<exchange_outcome::Timeout>(o) ||
                               std::holds_alternative<exchange_outcome::CrcMismatch>(o) ||
                               std::holds_alternative<exchange_outcome::Malformed>(o);
            if (!retry || budget == 0) break;
            --budget;
        }
        const ExchangeDone& done = std::get<ExchangeDone>(r);
        bus_time_us += span_us(done.start, done.end);
        // Only a failure shows the request; a success does not format it.
        const auto summary = [&] { return core::format_request_summary(request); };
        bool stop_cycle = false;
        std::visit(
            Overloaded{
                [&](const exchange_outcome::Ok& ok) { on_success(t, ui, b, done, ok.reply); },
                [&](const exchange_outcome::Exception& e) {
                    // An exception concerns this block only, so the cycle goes on with the next
                    // one. If several blocks fail this way, the last code is the one shown at the
                    // end.
                    had_exception = true;
                    last_code = e.code;
                    update_unit_status(t, ui, unit_state::Exception{e.code},
                                       fmt::format("{}: exception {:02X} ({})", summary(), e.code,
                                                   core::exception_name(e.code)));
                },
                [&](const exchange_outcome::CrcMismatch& c) {
                    had_error = true;
                    update_unit_status(t, ui, std::nullopt,
                                       fmt::format("{}: CRC mismatch (computed {:04X}, received {:04X})",
                                                   summary(), c.computed, c.received));
                },
                [&](const exchange_outcome::Malformed& m) {
                    had_error = true;
                    update_unit_status(t, ui, std::nullopt, fmt::format("{}: {}", summary(), m.text));
                },
                [&](const exchange_outcome::Timeout&) {
                    auto& us = t.units[ui];
                    us.failures += 1;
                    // The wait doubles with each failed cycle in a row and then levels off: 1, 2,
                    // 4 and then 8 seconds.
                    const std::uint32_t e = std::min<std::uint32_t>(us.failures - 1, 3);
                    us.due = Clock::now() + std::chrono::seconds(1u << e);
                    update_unit_status(
                        t, ui,
                        unit_state::BackingOff{us.failures, micros_since(t.shared->time_base(), us.due)},
                        fmt::format("no reply in {} ms", t.profile.timeout_ms));
                    // The remaining blocks are skipped, because a silent unit would cost a full
                    // timeout and its retries for each of them.
                    stop_cycle = true;
                },
            },
            done.outcome);
        // Leaving here keeps the failure count and the back-off time, and no cycle end replaces
        // the BackingOff state with Polled.
        if (stop_cycle) co_return;
    }

    if (t.stopping()) co_return;
    auto& us = t.units[ui];
    // Getting this far means that no block timed out, so the unit counts as reachable even if it
    // answered with exceptions or damaged replies.
    us.failures = 0;
    us.due = next_due(slot, us.interval, Clock::now());
    auto ct = std::find_if(t.cycle_times.begin(), t.cycle_times.end(),
                           [&](const auto& p) { return p.first == unit; });
    if (ct == t.cycle_times.end()) {
        t.cycle_times.emplace_back(unit, bus_time_us);
    } else {
        ct->second = bus_time_us;
    }
    const DeferredCycleEnd end{ui, had_exception, last_code, had_error};
    if (t.publish_behind_wire) {
        // Only an older cycle end is flushed first. Readings of this cycle may stay waiting beside
        // the new end, since publish_deferred sends them before it.
        if (t.deferred_cycle_end) publish_deferred(t);
        t.deferred_cycle_end = end;
    } else {
        if (has_deferred(t)) publish_deferred(t);
        publish_cycle_end(t, end);
    }
}

void publish_deferred(ConnTask& t) {
    // All three slots are emptied before anything is published, so nothing can go out twice. If
    // the task is stopping, the held results are discarded.
    std::optional<DeferredFrame> frame = std::exchange(t.deferred_frame, std::nullopt);
    const std::optional<DeferredReadings> readings = std::exchange(t.deferred_readings, std::nullopt);
    const std::optional<DeferredCycleEnd> end = std::exchange(t.deferred_cycle_end, std::nullopt);
    if (t.stopping()) return;
    // The order follows the events on the wire: the frame, then the readings taken from it, then
    // the end of the cycle.
    if (frame) publish_frame(t, std::move(frame->record), frame->stats, std::nullopt);
    if (readings) publish_readings(t, *readings);
    if (end) publish_cycle_end(t, *end);
}

}  // namespace korvel::engine
