/*
 * Turns a register map into a running simulated device and keeps its numbers and its words in
 * step. build_sim_device lays out the tables and first values, then sim_tick moves them on through
 * the generators and the simulated clock. Changes go to SimDevice::values first and reach the
 * tables through sim_store_register_words, which also raises the edit count. The functions taking
 * a SimDevice lock nothing, so their caller must hold SimShared::mu; the two sim_note functions
 * take that lock themselves and signal the change after releasing it. The civil calendar code at
 * the top serves the clock registers, and the presets at the end feed the construction.
 */
#include "sim/device.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace korvel::sim {

using core::DataTypeKind;
using core::Register;
using core::RegisterKind;

// ---------------------------------------------------------------------------------------------------------
// Civil time (proleptic Gregorian calendar, 64-bit days)

namespace {

// Days since 1970-01-01, negative before it. The year is counted from March, so that a leap day
// falls at its end and the month lengths follow the formula (153 * mp + 2) / 5. For 1970-01-01, y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0. The
// date is not checked here; civil_from_parts does that.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted by 399 first; year -1 then
    // lands in era -1 with yoe 399, and yoe stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Ymd {
    std::int64_t y;
    unsigned m;
    unsigned d;
};
// The inverse of days_from_civil, with the same March-based year: day 0 gives back 1970-01-01.
constexpr Ymd civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The divisions take out the leap days before dividing by 365. The last term matters only on
    // the final day of an era: for doe 146096 the sum is 146096 - 100 + 4 - 1 = 145999, which
    // gives year 399, where 146000 would spill into year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year that began in the previous calendar
    // year, hence the added one.
    return Ymd{y + (m <= 2 ? 1 : 0), m, d};
}

// Bounds the years to a range whose seconds lie far inside 64 bits, so differences between two
// times in range cannot overflow.
constexpr std::int64_t max_year = 262143;
constexpr std::int64_t min_secs = days_from_civil(-max_year, 1, 1) * 86400;
constexpr std::int64_t max_secs = days_from_civil(max_year, 12, 31) * 86400 + 86399;

// Rounds toward negative infinity where the built-in division rounds toward zero: floor_div(-1,
// 86400) is -1, not 0. The divisor must not be zero.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool is_leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1..12, since it indexes the array directly; civil_from_parts tests the month
// earlier in the same condition.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

}  // namespace

// Times before 1970 work because the day is floored, which keeps the remainder in 0..86399. For
// secs -1 the day is -1 and the remainder 86399, giving 1969-12-31 23:59:59. The nanoseconds are
// dropped.
CivilParts civil_parts(const CivilTime& t) {
    const std::int64_t days = floor_div(t.secs, 86400);
    const std::int64_t rem = t.secs - days * 86400;
    const Ymd ymd = civil_from_days(days);
    CivilParts p;
    p.year = ymd.y;
    p.month = ymd.m;
    p.day = ymd.d;
    p.hour = static_cast<unsigned>(rem / 3600);
    p.minute = static_cast<unsigned>(rem % 3600 / 60);
    p.second = static_cast<unsigned>(rem % 60);
    return p;
}

// The year is checked before anything is computed from it. A second of 60 is refused, and the
// result has zero nanoseconds.
std::optional<CivilTime> civil_from_parts(const CivilParts& p) {
    if (p.year < -max_year || p.year > max_year) return std::nullopt;
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > days_in_month(p.year, p.month))
        return std::nullopt;
    if (p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
    const std::int64_t secs =
        days_from_civil(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
    return CivilTime{secs, 0};
}

std::optional<CivilTime> add_offset(const CivilTime& t, const ClockOffset& d) {
    std::int64_t secs = 0;
    if (__builtin_add_overflow(t.secs, d.secs, &secs)) return std::nullopt;
    // With both parts below one billion the sum stays under two billion, so it fits 32 bits and at
    // most one second has to be carried.
    std::uint32_t nanos = t.nanos + d.nanos;
    if (nanos >= 1'000'000'000u) {
        nanos -= 1'000'000'000u;
        if (__builtin_add_overflow(secs, std::int64_t{1}, &secs)) return std::nullopt;
    }
    if (secs < min_secs || secs > max_secs) return std::nullopt;
    return CivilTime{secs, nanos};
}

// The nanoseconds of the result are kept non-negative by borrowing a second, so a negative
// difference has its sign in secs alone: minus half a second is secs -1 with nanos 500000000.
ClockOffset difference(const CivilTime& a, const CivilTime& b) {
    std::int64_t secs = a.secs - b.secs;  // both within the supported years: no overflow
    std::int64_t nanos = static_cast<std::int64_t>(a.nanos) - static_cast<std::int64_t>(b.nanos);
    if (nanos < 0) {
        nanos += 1'000'000'000;
        secs -= 1;
    }
    return ClockOffset{secs, static_cast<std::uint32_t>(nanos)};
}

// Reads the clock once and takes both the seconds and the fraction from that reading, so the two
// cannot straddle a second boundary. The local calendar fields are then counted as if they had no
// zone, which is what CivilTime holds.
CivilTime local_now() {
    const auto now = std::chrono::system_clock::now();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const std::time_t tt = static_cast<std::time_t>(floor_div(ns, 1'000'000'000));
    std::tm tm{};
    // When the conversion to local time fails, the plain epoch seconds are returned, so the result
    // is then UTC with no fraction.
    if (!localtime_r(&tt, &tm)) return CivilTime{static_cast<std::int64_t>(tt), 0};
    // tm_sec can be 60 in a leap second; it is held at 59 so that the result does not run into the
    // next minute.
    const std::int64_t secs = days_from_civil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                                              static_cast<unsigned>(tm.tm_mday)) *
                                  86400 +
                              tm.tm_hour * 3600 + tm.tm_min * 60 + std::min(tm.tm_sec, 59);
    const auto nanos = static_cast<std::uint32_t>(ns - floor_div(ns, 1'000'000'000) * 1'000'000'000);
    return CivilTime{secs, nanos};
}

// ---------------------------------------------------------------------------------------------------------
// Random states

namespace {
constexpr std::uint64_t xs_mul = 0x2545F4914F6CDD1Dull;
constexpr std::uint64_t xs_default = 0x9E3779B97F4A7C15ull;
// Shifts and xors alone map zero to zero, so a zero state would never leave zero. Any other state
// stays nonzero.
std::uint64_t xs_step(std::uint64_t x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x;
}
// Replaces the one state that xs_step cannot leave.
std::uint64_t nonzero(std::uint64_t x) {
    return x == 0 ? xs_default : x;
}
}  // namespace

// The multiplied value is only the output; the state kept for the next call is the unmultiplied
// one.
std::uint64_t XorShift::next() {
    state = xs_step(state);
    return state * xs_mul;
}

// Takes two successive outputs of one generator, so the noise and fault streams start from
// different states. The same input gives the same pair, which makes a run repeatable.
Seeds seeds_from(std::uint64_t wall_ns) {
    const std::uint64_t seed = nonzero(wall_ns);
    const std::uint64_t x1 = xs_step(seed);
    const std::uint64_t x2 = xs_step(x1);
    return Seeds{nonzero(x1 * xs_mul), nonzero(x2 * xs_mul)};
}

Seeds seeds_from_clock() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // A clock at or before 1970 would give zero or a negative count, so the fixed default stands
    // in for it.
    return seeds_from(ns <= 0 ? xs_default : static_cast<std::uint64_t>(ns));
}

// ---------------------------------------------------------------------------------------------------------
// Register rules

std::optional<ClockField> clock_field_of(const Register& r) {
    if (r.kind != RegisterKind::Input && r.kind != RegisterKind::Holding) return std::nullopt;
    if (r.group && *r.group == "clock") {
        const std::string_view n = r.name;
        if (n.ends_with("minute")) return ClockField::Minute;
        if (n.ends_with("hour")) return ClockField::Hour;
        if (n.ends_with("month")) return ClockField::Month;
        if (n.ends_with("year")) return ClockField::Year2Digit;
        if (n.ends_with("day")) return ClockField::Day;
        return std::nullopt;
    }
    if (r.type.kind == DataTypeKind::TimeOfDay && !r.writable) return ClockField::MinuteOfDay;
    return std::nullopt;
}

std::optional<double> reading_number(const core::DisplayValue& v) {
    using namespace core::display_value;
    if (const auto* b = std::get_if<Bool>(&v)) return b->value ? 1.0 : 0.0;
    if (const auto* i = std::get_if<Int>(&v)) return static_cast<double>(i->value);
    if (const auto* f = std::get_if<Float>(&v)) return f->value;
    if (const auto* bits = std::get_if<Bits>(&v)) return static_cast<double>(bits->value);
    if (const auto* e = std::get_if<Enum>(&v)) return static_cast<double>(e->key);
    if (const auto* t = std::get_if<TimeOfDay>(&v)) return static_cast<double>(t->minutes);
    return std::nullopt;
}

std::optional<double> register_number(const core::Register& reg, std::span<const std::uint16_t> words) {
    const auto v = core::decode_register_number(reg, words);
    return v ? reading_number(*v) : std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// The device

std::uint64_t SimDevice::now_us() const {
    const auto t = SteadyClock::now();
    // A base in the future gives 0; the negative difference would otherwise turn into a huge
    // unsigned number.
    if (t <= time_base) return 0;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(t - time_base).count());
}

CivilTime SimDevice::clock() const {
    if (auto c = add_offset(now, clock_offset)) return *c;
    return now;
}

// The exchange makes only the caller that turns the flag from clear to set run the callback.
// Further changes are covered by that one call until take_changed clears the flag.
void SimShared::mark_changed() {
    if (!changed.exchange(true) && on_change) on_change();
}

namespace {

// Copies up to the first address outside the table and drops the rest. If the first address
// already lies outside, nothing is written. An empty table takes nothing either.
void copy_into_table(RegisterTable& t, std::uint32_t address, std::span<const std::uint16_t> words) {
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::uint64_t a = std::uint64_t{address} + k;
        if (a < t.start || a >= t.start + t.words.size()) break;
        t.words[a - t.start] = words[k];
    }
}

std::uint64_t clock_value(ClockField f, const CivilParts& p) {
    switch (f) {
        case ClockField::MinuteOfDay:
            return p.hour * 60u + p.minute;
        case ClockField::Day:
            return p.day;
        case ClockField::Month:
            return p.month;
        case ClockField::Year2Digit:
            // Floored, so the result is 0..99 for negative years too: 2031 gives 31 and -1 gives
            // 99.
            return static_cast<std::uint64_t>(p.year - floor_div(p.year, 100) * 100);
        case ClockField::Hour:
            return p.hour;
        case ClockField::Minute:
            return p.minute;
    }
    return 0;
}

// Needs the per-register vectors sized and the clock fields already assigned, because out_of_clock
// clears a field that clock_field_of has set. It changes values only; build_sim_device stores the
// words afterwards. Names the map lacks are skipped, and of two registers with one name the first
// is taken.
void apply_preset(SimDevice& d, const SimPreset& preset) {
    const auto& regs = d.map->registers;
    auto find = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < regs.size(); ++i) {
            if (regs[i].name == name) return i;
        }
        return std::nullopt;
    };
    for (const auto& e : preset.entries) {
        if (auto i = find(e.name)) {
            d.values[*i] = e.initial;
            d.generators[*i] = e.generator;
            if (e.out_of_clock) d.clock_fields[*i].reset();
        }
    }
    for (const char* name : preset.set_to_one) {
        if (auto i = find(name)) d.values[*i] = 1;
    }
    d.clock_offset = ClockOffset{preset.clock_offset_minutes * 60, 0};
}

}  // namespace

// Encodes values[i] into the table of its kind, one word of 0 or 1 for a coil or discrete input.
// On false the words are as before but values[i] still holds the refused number, so the caller has
// to check first or put the old one back. The edit count rises in both cases.
bool sim_store_register_words(SimDevice& d, std::size_t i) {
    d.edits += 1;
    const Register& r = d.map->registers[i];
    RegisterTable& t = d.table(r.kind);
    if (r.kind == RegisterKind::Coil || r.kind == RegisterKind::Discrete) {
        const std::uint16_t w = d.values[i] != 0 ? 1 : 0;
        copy_into_table(t, r.address, std::span<const std::uint16_t>(&w, 1));
        return true;
    }
    auto words = core::encode_register_value(r, d.values[i]);
    if (!words.ok()) return false;
    copy_into_table(t, r.address, words.value());
    return true;
}

// Stores just the registers whose number differs from the simulated clock, so a minute register is
// rewritten once a minute and not at each tick. True tells the caller that at least one changed.
bool sim_write_clock_registers(SimDevice& d) {
    const CivilParts p = civil_parts(d.clock());
    bool changed = false;
    for (std::size_t i = 0; i < d.clock_fields.size(); ++i) {
        if (!d.clock_fields[i]) continue;
        const auto v = static_cast<double>(clock_value(*d.clock_fields[i], p));
        if (v != d.values[i]) {
            d.values[i] = v;
            sim_store_register_words(d, i);
            changed = true;
        }
    }
    return changed;
}

SimDevice build_sim_device(std::shared_ptr<const core::Map> map, std::uint8_t unit, Seeds seeds,
                           SteadyClock::time_point time_base, CivilTime local) {
    SimDevice d;
    d.map = std::move(map);
    d.unit = unit;
    d.time_base = time_base;
    const auto& regs = d.map->registers;
    const std::size_t n = regs.size();

    // One table per register kind, spanning the kind's lowest to highest address.
    for (std::size_t k = 0; k < 4; ++k) {
        // The loop index is used as the kind here and table() indexes by the same cast, so the
        // enum values must match the positions in the array.
        const auto kind = static_cast<RegisterKind>(k);
        // These start values leave lo >= hi when the map has no register of the kind, and its
        // table then stays empty. Registers at 100 (two words wide) and 110 (one word) give lo
        // 100, hi 111 and 11 words; the gap between them reads as zero and has no_register in the
        // index.
        std::uint32_t lo = 0x10000, hi = 0;
        for (const auto& r : regs) {
            if (r.kind != kind) continue;
            lo = std::min<std::uint32_t>(lo, r.address);
            // The end is cut at 0x10000, the end of the 16-bit address space, so a wide register
            // at the last address cannot stretch the table beyond it.
            hi = std::max<std::uint32_t>(
                hi, std::min<std::uint32_t>(r.address + core::register_width(r), 0x10000));
        }
        RegisterTable& t = d.tables[k];
        if (lo >= hi) continue;
        t.start = static_cast<std::uint16_t>(lo);
        t.words.assign(hi - lo, 0);
        t.index.assign(hi - lo, no_register);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& r = regs[i];
            if (r.kind != kind) continue;
            const std::uint32_t end = std::min<std::uint32_t>(r.address + core::register_width(r), hi);
            // Where registers overlap, the later one in the map owns the shared addresses in the
            // index.
            for (std::uint32_t a = r.address; a < end; ++a) t.index[a - lo] = static_cast<std::uint32_t>(i);
        }
    }

    // Each register's clock field, and its first value: the middle of its limits, or zero moved into them.
    d.values.assign(n, 0.0);
    d.generators.assign(n, Generator{});
    d.parked.assign(n, false);
    d.clock_fields.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = regs[i];
        d.clock_fields[i] = clock_field_of(r);
        double v = 0;
        if (r.min && r.max) {
            // Limits of -10 and 50 start the register at 20; a lone minimum of 5 starts it at 5,
            // and a lone maximum of -3 at -3.
            v = (*r.min + *r.max) / 2;
        } else if (r.min) {
            v = std::max(*r.min, 0.0);
        } else if (r.max) {
            v = *r.max < 0 ? *r.max : 0.0;
        }
        d.values[i] = v;
    }

    // A preset for the map's title overrides those values and generators.
    if (const SimPreset* p = find_preset(d.map->title)) apply_preset(d, *p);

    // A register with a sentinel starts parked on its first sentinel; every other one stores its value,
    // or zero when the value cannot be encoded.
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = regs[i];
        if ((r.kind == RegisterKind::Input || r.kind == RegisterKind::Holding) && !r.sentinel.empty()) {
            Register raw = r;
            // A sentinel is a raw register value, so the scale and offset are neutralised on a
            // copy before encoding. The original register is used to decode the words again below,
            // which brings the scaling back into values[i].
            raw.scale = core::Scale{};
            raw.offset = 0;
            auto words = core::encode_register_value(raw, static_cast<double>(r.sentinel.front()));
            if (words.ok()) {
                copy_into_table(d.table(r.kind), r.address, words.value());
                const auto num = register_number(r, words.value());
                d.values[i] = num ? *num : 0.0;
                d.parked[i] = true;
                continue;
            }
        }
        // The retry with zero keeps the number and the words in agreement after a refused first
        // value.
        if (!sim_store_register_words(d, i)) {
            d.values[i] = 0;
            sim_store_register_words(d, i);
        }
    }

    // The values so far are the base that noise and sine generators vary around; the clock registers
    // show the given local time.
    d.base_values = d.values;
    // Must be set before the clock registers are written, since clock() adds the offset to it.
    d.now = local;
    sim_write_clock_registers(d);

    // Random states from the given seeds, so a run can be repeated.
    d.noise.state = seeds.noise;
    d.fault.state = seeds.fault;
    d.running = true;
    return d;
}

// Pins a register to a number by hand: its generator becomes Fixed, the number becomes the new
// base and parking ends. Clock and text registers are refused.
bool sim_set_register_number(SimDevice& d, std::uint64_t reg, double number) {
    const auto& regs = d.map->registers;
    if (reg >= regs.size()) return false;
    const Register& r = regs[reg];
    if (d.clock_fields[reg] || r.type.kind == DataTypeKind::Ascii) return false;
    if (r.kind == RegisterKind::Input || r.kind == RegisterKind::Holding) {
        // A trial encoding comes before any assignment, so a number the register cannot hold
        // leaves the device untouched.
        if (!core::encode_register_value(r, number).ok()) return false;
    } else {
        number = number != 0 ? 1.0 : 0.0;
    }
    d.values[reg] = number;
    d.base_values[reg] = number;
    d.generators[reg].kind = GeneratorKind::Fixed;
    d.parked[reg] = false;
    return sim_store_register_words(d, reg);
}

// A Fixed generator is accepted for any register in range, others only for numeric registers that
// do not follow the clock.
bool sim_set_generator(SimDevice& d, std::uint64_t reg, const Generator& g) {
    const auto& regs = d.map->registers;
    if (reg >= regs.size()) return false;
    if (g.kind != GeneratorKind::Fixed && (!core::is_numeric_register(regs[reg]) || d.clock_fields[reg]))
        return false;
    d.generators[reg] = g;
    // The present value becomes the centre, so noise or a sine starts around what the register
    // shows now and not around an older base.
    d.base_values[reg] = d.values[reg];
    d.parked[reg] = false;
    // No words are stored here, so the count that sim_store_register_words would raise is raised
    // directly.
    d.edits += 1;
    return true;
}

bool sim_tick(SimDevice& d, CivilTime local) {
    d.now = local;
    d.edits += 1;
    bool changed = sim_write_clock_registers(d);
    // Counted before the generators run, so the first tick is 1 and a step with period 3600 first
    // fires on tick 3600.
    d.tick += 1;
    const auto& regs = d.map->registers;
    for (std::size_t i = 0; i < regs.size(); ++i) {
        if (d.parked[i] || d.clock_fields[i] || !core::is_numeric_register(regs[i])) continue;
        const Generator& g = d.generators[i];
        const double old = d.values[i];
        double v = old;
        switch (g.kind) {
            case GeneratorKind::Fixed:
                continue;
            case GeneratorKind::Ramp:
                // The amount is spread over 60 ticks: an amount of 0.27 adds 0.0045 each tick. The
                // unrounded sum stays in values, so small steps add up even if the words do not
                // show them yet.
                v = old + g.amount / 60;
                break;
            case GeneratorKind::Noise: {
                // The top 53 bits fill a double exactly, giving u in 0 up to but not including 1.
                // The value then lies within the amount on either side of the base: base 227.1,
                // amount 0.6 and u 0.75 give 227.4. Each noisy register draws once per tick in map
                // order, so that order is part of what makes a run repeatable.
                const double u = static_cast<double>(d.noise.next() >> 11) * 0x1.0p-53;
                v = d.base_values[i] + (2 * u - 1) * g.amount;
                break;
            }
            case GeneratorKind::Step:
                // The zero test comes first because the remainder by zero is undefined; a period
                // of zero means the step never fires.
                if (g.period == 0 || d.tick % g.period != 0) continue;
                v = old + g.amount;
                break;
            case GeneratorKind::Sine:
                if (g.period == 0) continue;
                // Computed from the base and the tick count, not from the last value, so errors do
                // not build up. With base -18.4, amount 0.3 and period 600, tick 150 is a quarter
                // wave and gives -18.1.
                v = d.base_values[i] +
                    std::sin(2 * std::numbers::pi * static_cast<double>(d.tick) / g.period) * g.amount;
                break;
        }
        if (!std::isfinite(v) || v == old) continue;
        d.values[i] = v;
        if (sim_store_register_words(d, i)) {
            changed = true;
        } else {
            // The number no longer fits the register, so the old one returns and stays in line
            // with the words; a ramp stops there.
            d.values[i] = old;
        }
    }
    // The call stands left of the || so that it runs even when something has already changed.
    changed = sim_write_clock_registers(d) || changed;
    return changed;
}

// Stamps the end time and appends the record, dropping the oldest once the log is full. The lock
// ends before mark_changed, because the callback may want the mutex itself and std::mutex cannot
// be locked twice by one thread.
void sim_note_exchange(SimShared& s, FrameRecord record) {
    {
        std::lock_guard lock(s.mu);
        record.end_us = s.device.now_us();
        if (s.device.log.size() >= request_log_capacity) s.device.log.pop_front();
        s.device.log.push_back(std::move(record));
    }
    s.mark_changed();
}

// Logs a frame that got no normal service; it still counts as received and uses up a sequence
// number. The lock must be released before sim_note_exchange takes it again, so another exchange
// can be logged in between and log order need not follow seq.
void sim_note_unserved_frame(SimShared& s, core::ByteView frame, engine::FrameOutcome outcome) {
    FrameRecord rec;
    {
        std::lock_guard lock(s.mu);
        SimDevice& d = s.device;
        d.frames_received += 1;
        rec.request.assign(frame.begin(), frame.end());
        rec.outcome = std::move(outcome);
        rec.seq = d.exchange_seq++;
        rec.start_us = d.now_us();
        rec.start_wall_us = engine::wall_clock_us();
        rec.origin = engine::ExchangeOrigin::Simulator;
        // The first byte is taken as the unit and the second as the function; a frame too short
        // for either records 0.
        rec.unit = frame.empty() ? 0 : frame[0];
        rec.function = frame.size() > 1 ? frame[1] : 0;
    }
    sim_note_exchange(s, std::move(rec));
}

// ---------------------------------------------------------------------------------------------------------
// Presets

namespace {
Generator gen(GeneratorKind k, std::uint32_t period, double amount) {
    return Generator{k, period, amount};
}
Generator fixed() {
    return Generator{};
}
// Noise and ramps ignore the period in sim_tick, so 0 is passed for it.
Generator noise(double a) {
    return gen(GeneratorKind::Noise, 0, a);
}
Generator ramp(double a) {
    return gen(GeneratorKind::Ramp, 0, a);
}

// Built on the first call and kept for the life of the program, so pointers into it stay valid.
// Each entry gives the name, generator and first value; a trailing true takes the register out of
// the clock, so next_start stays at 1260 (21:00 in minutes). The last number of a preset is its
// clock offset in minutes, so -7 runs the simulated clock seven minutes behind.
const std::vector<SimPreset>& presets() {
    static const std::vector<SimPreset> all = {
        SimPreset{"Cold-room controller",
                  {
                      {"temp_room", gen(GeneratorKind::Sine, 600, 0.3), -18.4},
                      {"temp_evaporator", noise(0.4), -24.9},
                      {"setpoint", fixed(), -18},
                      {"differential", fixed(), 2},
                      {"status", fixed(), 3},
                      {"alarm_code", fixed(), 0},
                      {"defrost_interval", fixed(), 6},
                      {"defrost_end_temp", fixed(), 8},
                      {"defrost_max_time", fixed(), 30},
                      {"compressor_hours", gen(GeneratorKind::Step, 3600, 1), 18342},
                      {"energy_total", ramp(0.27), 4127.6},
                  },
                  {},
                  -7},
        SimPreset{"Three-phase energy meter",
                  {
                      {"voltage_l1", noise(0.6), 227.1},
                      {"voltage_l2", noise(0.6), 228.4},
                      {"voltage_l3", noise(0.6), 226.9},
                      {"current_l1", noise(0.3), 12.384},
                      {"current_l2", noise(0.3), 11.902},
                      {"current_l3", noise(0.3), 12.771},
                      {"active_power", noise(120), 8214},
                      {"reactive_power", noise(40), -1120},
                      {"apparent_power", noise(120), 8290},
                      {"power_factor", noise(0.003), 0.991},
                      {"frequency", noise(0.02), 59.98},
                      {"energy_import", ramp(295.416991), 128442.17},
                      {"energy_export", fixed(), 0},
                  },
                  {},
                  0},
        SimPreset{"Phase and voltage monitor",
                  {
                      {"v_l1", noise(0.5), 226.8},
                      {"v_l2", noise(0.5), 228.1},
                      {"v_l3", noise(0.5), 227},
                      {"status", fixed(), 1},
                      {"asymmetry", noise(0.1), 0.6},
                      {"trip_delay", fixed(), 2},
                  },
                  {},
                  0},
        SimPreset{"EEV controller",
                  {
                      {"superheat", fixed(), 6.2},
                      {"suction_pressure", fixed(), 1.42},
                      {"suction_temp", fixed(), -21.3},
                      {"valve_opening", fixed(), 38.5},
                      {"sh_setpoint", fixed(), 6},
                  },
                  {},
                  0},
        SimPreset{"Irrigation PLC",
                  {
                      {"program", fixed(), 3},
                      {"flow", noise(2.5), 184.2},
                      {"ec", noise(12), 1840},
                      {"ph", noise(0.03), 6.12},
                      {"tank_level", ramp(-0.028560000000000002), 71.4},
                      {"line_pressure", noise(0.04), 2.35},
                      {"next_start", fixed(), 1260, true},
                  },
                  {"valve_2", "valve_3", "pump_main", "doser_acid"},
                  0},
        SimPreset{"Valve expansion module", {}, {"valve_7", "valve_8", "valve_11"}, 0},
    };
    return all;
}
}  // namespace

// Null for a title without a preset, in which case build_sim_device keeps the values derived from
// the limits.
const SimPreset* find_preset(std::string_view title) {
    for (const auto& p : presets()) {
        if (title == p.title) return &p;
    }
    return nullptr;
}

}  // namespace korvel::sim
