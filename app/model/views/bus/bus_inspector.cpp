/*
 * Builds the rows that describe one bus unit: a Scheduler section from the connection profile, the
 * unit's map and its planned reads, and a Live section from the unit's state and counters. Each
 * section has a builder that reads the input directly and a key that records the values the
 * builder used. The cached entry point compares the keys with the current input and calls a
 * builder only on a difference. A row that starts to read another input therefore needs that input
 * in the key as well, or it will keep showing old text.
 */
#include "model/views/bus/bus_inspector.hpp"

#include "korvel/core/line.hpp"
#include "korvel/core/value.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "model/texts/register_text.hpp"
#include "model/views/bus/bus_view.hpp"
#include "model/views/traffic/frame_summary.hpp"

namespace korvel::app {

namespace {

namespace us = engine::unit_state;

// Up to and including this rate the gap is explained as 3.5 character times; above it, as a fixed
// value.
constexpr std::uint32_t kInterFrameSlowestFixedBaud = 19200;
constexpr std::string_view kBusInspectorDash = "\xE2\x80\x94";

// Gives the Modbus read function for a register kind. The order is not numeric: input registers
// are read with 4 and holding registers with 3. The final return covers a value outside the enum.
std::uint8_t bus_inspector_function(core::RegisterKind kind) {
    switch (kind) {
        case core::RegisterKind::Coil: return 1;
        case core::RegisterKind::Discrete: return 2;
        case core::RegisterKind::Input: return 4;
        case core::RegisterKind::Holding: return 3;
    }
    return 3;
}

// Zero stands for "nothing measured" and gives a dash, not "0.0 ms". Otherwise one decimal is
// kept: 12345 us gives "12.3 ms".
std::string bus_inspector_latency(std::uint32_t us_value) {
    if (us_value == 0) return std::string(kBusInspectorDash);
    return fmt::format("{:.1f} ms", double(us_value) / 1000.0);
}

// The enabled flag is tested before the state, so a unit that has been switched off reads
// "disabled" even while its state still holds the result of an earlier poll.
BusInspectorField bus_inspector_state(const engine::UnitStatus& unit) {
    BusInspectorField f{"state", "", Tone::Keyword, std::nullopt};
    if (!unit.enabled) {
        f.value = "disabled";
        return f;
    }
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, us::Waiting>) {
                f.value = "not polled yet";
                f.tone = Tone::Faint;
            } else if constexpr (std::is_same_v<S, us::Polled>) {
                f.value = "answering";
                f.tone = Tone::Success;
            } else if constexpr (std::is_same_v<S, us::BackingOff>) {
                f.value = fmt::format("no reply \xC2\xB7 {} in a row", s.failures);
                f.tone = Tone::Danger;
            } else if constexpr (std::is_same_v<S, us::Exception>) {
                // The code is shown as two hex digits, so exception 2 reads "02". The unit did
                // reply, hence a warning and not the danger colour of a missing reply.
                f.value = fmt::format("answering \xC2\xB7 exception {:02X}", s.code);
                f.tone = Tone::Warning;
            } else {
                // What is left is the disabled state; the tone stays the Keyword set at the start,
                // the same row as for a cleared enabled flag.
                f.value = "disabled";
            }
        },
        unit.state);
    return f;
}

// True when a device entry for this unit sets its own interval. An entry without one does not
// count, because the connection's interval then applies.
bool bus_inspector_own_interval(const engine::ConnectionProfile& profile, std::uint8_t unit) {
    return std::any_of(profile.devices.begin(), profile.devices.end(), [&](const engine::DeviceProfile& d) {
        return d.unit == unit && d.interval_ms.has_value();
    });
}

// A unit without an entry in the statistics has used no bus time, so it gets 0.
float bus_inspector_busy(const engine::BusStats& stats, std::uint8_t unit) {
    for (const engine::UnitBusShare& s : stats.units)
        if (s.unit == unit) return s.busy_ms;
    return 0;
}

// None means that the transport has no echo setting, which is different from an echo setting that
// is off: the first leaves the row out, the second shows "false".
std::optional<bool> bus_inspector_echo(const engine::TransportProfile& transport) {
    if (const auto* rtu = std::get_if<engine::RtuTransport>(&transport)) return rtu->echo;
    return std::nullopt;
}

// Copies the values behind the Scheduler rows. The field list has to stay the same as in the
// comparison below: a field missing there is never noticed as changed, and one missing here keeps
// its default and can force a rebuild on every frame.
BusInspectorCache::SchedulerKey bus_inspector_scheduler_key(const BusInspectorInput& in) {
    const engine::ConnectionProfile& p = in.conn.profile;
    const engine::UnitStatus& u = in.unit;
    BusInspectorCache::SchedulerKey k;
    k.unit = u.unit;
    k.interval = u.interval;
    k.map = u.map;
    k.map_file = u.map_file;
    k.own_interval = bus_inspector_own_interval(p, u.unit);
    k.timeout_ms = p.timeout_ms;
    k.inter_frame_us = p.inter_frame_us;
    k.retries = p.retries;
    k.echo = bus_inspector_echo(p.transport);
    k.max_per_read = p.max_per_read;
    k.line = in.line;
    k.no_shared_line = in.no_shared_line;
    k.reads.assign(in.reads.begin(), in.reads.end());
    k.notation = in.notation;
    return k;
}

// Whether `k` was taken from an input equal to `in` in everything the Scheduler rows read; compares in
// place, so that an unchanged frame copies nothing.
bool bus_inspector_scheduler_matches(const BusInspectorCache::SchedulerKey& k, const BusInspectorInput& in) {
    const engine::ConnectionProfile& p = in.conn.profile;
    const engine::UnitStatus& u = in.unit;
    // Maps are compared by pointer, so a reloaded map counts as a change even if its contents are
    // equal. The key shares ownership of its map, so the address cannot be reused by another map
    // while the key is kept.
    return k.unit == u.unit && k.interval == u.interval && k.map == u.map && k.map_file == u.map_file &&
           k.own_interval == bus_inspector_own_interval(p, u.unit) && k.timeout_ms == p.timeout_ms &&
           k.inter_frame_us == p.inter_frame_us && k.retries == p.retries &&
           k.echo == bus_inspector_echo(p.transport) && k.max_per_read == p.max_per_read &&
           k.line == in.line && k.no_shared_line == in.no_shared_line &&
           std::equal(k.reads.begin(), k.reads.end(), in.reads.begin(), in.reads.end()) &&
           k.notation == in.notation;
}

// The busy time is stored as its bits because a NaN never equals itself: as a float it would make
// the key differ on every frame and rebuild the Live rows each time.
BusInspectorCache::LiveKey bus_inspector_live_key(const BusInspectorInput& in) {
    const engine::UnitStatus& u = in.unit;
    return BusInspectorCache::LiveKey{
        u.unit,         u.enabled,
        u.state,        u.stats.ok,
        u.stats.failed, u.stats.avg_us,
        u.stats.p95_us, std::bit_cast<std::uint32_t>(bus_inspector_busy(in.conn.statistics, u.unit))};
}

}  // namespace

// The number of decimals follows the baud rate even for a configured gap: 1750 us reads "1.750 ms"
// at 9600 Bd and "1.75 ms" at 115200 Bd. A configured gap replaces the computed one in both the
// value and the explanation.
InterFrameDelay describe_inter_frame_delay(const core::LineSettings& line, std::optional<std::uint32_t> configured_us) {
    const bool slow = line.baud <= kInterFrameSlowestFixedBaud;
    const std::uint32_t gap = configured_us ? *configured_us : core::inter_frame_gap_us(line.baud);
    InterFrameDelay out;
    out.value = core::format_fixed_decimals(double(gap) / 1000.0, slow ? 3 : 2) + " ms";
    if (configured_us)
        out.explanation = "configured inter-frame delay";
    else if (slow)
        out.explanation = fmt::format("3.5 chars at {} Bd", line.baud);
    else
        out.explanation = "fixed above 19200 Bd (3.5 chars = " +
                          core::format_fixed_decimals(3.5 * core::character_time_us(line) / 1000.0, 2) + " ms)";
    return out;
}

namespace {

std::vector<BusInspectorField> bus_inspector_scheduler(const BusInspectorInput& in) {
    const engine::ConnectionProfile& profile = in.conn.profile;
    const engine::UnitStatus& unit = in.unit;
    std::vector<BusInspectorField> sched;

    const bool own_interval = bus_inspector_own_interval(profile, unit.unit);
    sched.push_back({"interval", fmt::format("{} ms", unit.interval), Tone::Number,
                     own_interval ? "device" : "connection"});
    sched.push_back({"timeout", fmt::format("{} ms", profile.timeout_ms), Tone::Number, "per device"});

    // This test also guards the dereference of the line in the other branch.
    if (in.no_shared_line || !in.line) {
        sched.push_back({"inter_frame_delay", "n/a on TCP", Tone::Faint, std::nullopt});
    } else {
        const InterFrameDelay d = describe_inter_frame_delay(*in.line, profile.inter_frame_us);
        sched.push_back({"inter_frame_delay", profile.inter_frame_us ? d.value : "t3.5 \xC2\xB7 " + d.value,
                         Tone::Number, profile.inter_frame_us ? "configured" : "default"});
    }
    // Fixed text, not read from the profile, which is why the Scheduler key has no field for it.
    sched.push_back({"backoff", "1, 2, 4, 8 s", Tone::Number, "cap 8 s"});
    sched.push_back({"retries", fmt::format("{}", profile.retries), Tone::Number,
                     profile.retries != 0 ? "then backoff" : "backoff instead"});
    // The row exists only for a transport with an echo setting, so rows after it have no fixed
    // index.
    if (const std::optional<bool> echo = bus_inspector_echo(profile.transport)) {
        sched.push_back({"discard_echo", *echo ? "true" : "false", Tone::Keyword,
                         *echo ? "2-wire adapter echoes" : "no local echo"});
    }
    // The map's own limit wins over the connection's when the unit has a map. The hint names the
    // map file, if there is one.
    const std::uint16_t per_read = unit.map ? unit.map->max_per_read : profile.max_per_read;
    sched.push_back({"max_registers_per_read", fmt::format("{}", per_read), Tone::Number,
                     unit.map_file.empty() ? std::nullopt : std::optional<std::string>(unit.map_file)});
    std::string reads;
    // One line per planned block, with a line break between blocks but none at the end. The
    // address range is appended straight to the same string, so the calls must stay in this order;
    // a holding block of 10 registers starts with "FC03 " and ends with " (10)".
    for (const core::ReadBlock& r : in.reads) {
        if (!reads.empty()) reads += '\n';
        reads += fmt::format("FC{:02} ", bus_inspector_function(r.kind));
        format_address_range(r.start, r.count, r.kind, in.notation, reads);
        reads += fmt::format(" ({})", r.count);
    }
    if (reads.empty()) reads = kBusInspectorDash;
    sched.push_back({"reads", std::move(reads), Tone::Number, "per cycle"});
    return sched;
}

std::vector<BusInspectorField> bus_inspector_live(const BusInspectorInput& in) {
    const engine::UnitStatus& unit = in.unit;
    std::vector<BusInspectorField> live;
    live.push_back(bus_inspector_state(unit));
    live.push_back({"latency_avg", bus_inspector_latency(unit.stats.avg_us), Tone::Number, std::nullopt});
    live.push_back({"latency_p95", bus_inspector_latency(unit.stats.p95_us), Tone::Number, std::nullopt});
    const float busy = bus_inspector_busy(in.conn.statistics, unit.unit);
    // A NaN or infinite share is shown as 0 ms.
    live.push_back({"bus_time", fmt::format("{:.0f} ms", std::isfinite(busy) ? busy : 0.0f), Tone::Number,
                    "last 10 s"});
    live.push_back({"ok \xC2\xB7 fail",
                    fmt::format("{} \xC2\xB7 {}", format_thousands(unit.stats.ok), format_thousands(unit.stats.failed)),
                    unit.stats.failed != 0 ? Tone::Warning : Tone::Number, std::nullopt});
    return live;
}

}  // namespace

BusInspectorTexts bus_inspector_texts(const BusInspectorInput& in) {
    return BusInspectorTexts{bus_inspector_scheduler(in), bus_inspector_live(in)};
}

// Each section's text is stored before its key. If building throws, the old key stays and the next
// call tries again, instead of taking unfinished text as current. The result refers into the
// cache, so it lives as long as the cache and changes with later calls.
const BusInspectorTexts& kept_bus_inspector_texts(BusInspectorCache& cache, const BusInspectorInput& in) {
    // An empty key counts as different, here and in the Live check, so the first call on a new
    // cache builds both sections and leaves `builds` at 2.
    if (!cache.scheduler_key || !bus_inspector_scheduler_matches(*cache.scheduler_key, in)) {
        cache.texts.scheduler = bus_inspector_scheduler(in);
        cache.scheduler_key = bus_inspector_scheduler_key(in);
        ++cache.builds;
    }
    // The Live key holds only numbers and the unit's state: taking it anew costs no more than comparing.
    if (const BusInspectorCache::LiveKey now = bus_inspector_live_key(in); cache.live_key != now) {
        cache.texts.live = bus_inspector_live(in);
        cache.live_key = now;
        ++cache.builds;
    }
    return cache.texts;
}

std::string bus_inspector_title(std::uint8_t unit) {
    return fmt::format("Unit {}", unit);
}

}  // namespace korvel::app
