/*
 * Turns the engine's status into the list of problems shown to the user. For each connection,
 * visit_connection_problems reports either a failed link alone, or the problems of its units while
 * the link carries readings, followed by a hint about the serial adapter. Unit problems stay in
 * KeptProblems slots between calls, and refresh_unit_problems rebuilds a slot only when something
 * its texts depend on has changed. collect_problems joins the connections' results and sorts them
 * by severity.
 */
#include "model/workbench/problems.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <variant>

#include <unicode/ustring.h>

#include "korvel/core/map.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "model/texts/connect_error.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {
namespace {

namespace ls = engine::link_state;
namespace us = engine::unit_state;

std::string ssh_suffix(const std::optional<engine::SshProfile>& ssh) {
    return ssh ? fmt::format(" via SSH {}:{}", ssh->host, ssh->port) : std::string();
}

// The value as an integer: signed, unsigned up to the largest signed value, or a bit set.
std::optional<std::int64_t> integer_value(const core::Value& v) {
    namespace rv = core::raw_value;
    if (const auto* i = std::get_if<rv::Int>(&v)) return i->value;
    if (const auto* u = std::get_if<rv::UInt>(&v)) {
        // Labels and sentinels are compared as signed 64-bit numbers, so a larger unsigned value
        // gives none rather than wrapping to a negative one.
        if (u->value <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u->value);
        return std::nullopt;
    }
    if (const auto* b = std::get_if<rv::Bits>(&v)) return b->value;
    return std::nullopt;
}

// The text with its first character upper-cased (full Unicode mapping), the rest unchanged.
std::string capitalise_first(std::string_view text) {
    if (text.empty()) return {};
    std::size_t i = 0;
    // Moves `i` past the first character; the rest of the text is appended from there unchanged.
    const char32_t first = core::next_code_point(text, i);
    std::u16string one;
    // ICU works on UTF-16, so a character above U+FFFF needs a surrogate pair: U+10428 leaves
    // 0x428 after the subtraction and becomes D801 DC28.
    if (first > 0xFFFF) {
        one.push_back(static_cast<char16_t>(0xD800 + ((first - 0x10000) >> 10)));
        one.push_back(static_cast<char16_t>(0xDC00 + ((first - 0x10000) & 0x3FF)));
    } else {
        one.push_back(static_cast<char16_t>(first));
    }
    // One character can grow when upper-cased, as "ß" becomes "SS", hence the room for several
    // units. The empty locale below keeps the result independent of the user's language.
    std::u16string upper(8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n =
        u_strToUpper(reinterpret_cast<UChar*>(upper.data()), static_cast<int32_t>(upper.size()),
                     reinterpret_cast<const UChar*>(one.data()), static_cast<int32_t>(one.size()), "", &err);
    if (U_FAILURE(err)) return std::string(text);
    std::string out;
    for (int32_t k = 0; k < n; ++k) {
        char32_t c = upper[static_cast<std::size_t>(k)];
        // Joins a surrogate pair back into one code point before it is written as UTF-8; the bound
        // on k + 1 keeps the read inside the result.
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < n) {
            c = 0x10000 + ((c - 0xD800) << 10) + (upper[static_cast<std::size_t>(k + 1)] - 0xDC00);
            ++k;
        }
        core::append_utf8(out, c);
    }
    out.append(text.substr(i));
    return out;
}

bool problems_is_alarm_register(const core::Register& reg) {
    return reg.name == "alarm_code" && reg.type.kind == core::DataTypeKind::Enum;
}

// The alarm and sentinel problems of one answering unit's readings, in map order, from the registers
// `watched` names.
void register_problems(const engine::UnitStatus& unit, std::span<const std::uint32_t> watched,
                       const Problem& base, std::vector<Problem>& out) {
    if (!unit.map) return;
    const auto& regs = unit.map->registers;
    for (const std::uint32_t index : watched) {
        // `watched` is in ascending order, so once one index is past the end the later ones are
        // too. Both lists are checked because the values can be fewer than the registers.
        if (index >= regs.size() || index >= unit.values.size()) break;
        const core::Register& reg = regs[index];
        const engine::ValueSlot& slot = unit.values[index];
        // Without a present value there is nothing to decode.
        if (!slot.present || slot.count == 0) continue;
        const bool alarm = problems_is_alarm_register(reg);
        const std::span<const std::uint16_t> words(slot.words.data(), slot.count);
        const auto value = integer_value(core::decode_raw_value(words, reg.type, reg.order));
        const auto problem = [&] {
            Problem p = base;
            p.target.unit = unit.unit;
            p.target.reg = index;
            return p;
        };
        // Zero means no alarm, but such a register still goes on to the sentinel check below.
        if (alarm && value && *value != 0) {
            Problem p = problem();
            // Code 3 labelled "over temperature" gets the title "Over temperature"; without a
            // label it is "Alarm 3". The detail gives the number in both cases.
            const auto label = reg.enum_labels.find(*value);
            p.title = label != reg.enum_labels.end() ? capitalise_first(label->second)
                                                     : fmt::format("Alarm {}", *value);
            p.subject = fmt::format("unit {} \xC2\xB7 {}", unit.unit, unit.name);
            p.detail = fmt::format("alarm_code {}", *value);
            p.severity = ProblemSeverity::Warning;
            out.push_back(std::move(p));
            // A raised alarm is the register's only problem; its sentinels are not looked at.
            continue;
        }
        for (const std::int64_t sentinel : reg.sentinel) {
            // A single-word register is also compared by its raw word. A signed 16-bit register
            // holding 0xFFFF decodes to −1, yet it matches a sentinel written as 65535 as well as
            // one written as −1.
            const bool matches =
                (value && *value == sentinel) || (slot.count == 1 && sentinel == slot.words[0]);
            if (!matches) continue;
            Problem p = problem();
            p.title = "Sentinel value";
            p.subject = fmt::format("unit {} \xC2\xB7 {}", unit.unit, reg.name);
            p.detail =
                fmt::format("reads {}: {}", sentinel, reg.note ? *reg.note : std::string("no valid reading"));
            p.severity = ProblemSeverity::Info;
            out.push_back(std::move(p));
            // One problem per register is enough, even if several sentinels match.
            break;
        }
    }
}

// unit_problems over the registers `watched` names.
void problems_of_unit(const engine::UnitStatus& unit, std::span<const std::uint32_t> watched,
                      const Problem& base, std::uint64_t now, std::vector<Problem>& out) {
    // A disabled unit raises nothing, whatever its state.
    if (!unit.enabled) return;
    if (const auto* off = std::get_if<us::BackingOff>(&unit.state)) {
        Problem p = base;
        p.title = "Unit not answering";
        p.subject = fmt::format("unit {} \xC2\xB7 {}", unit.unit, unit.name);
        // The times are unsigned, so a try that is already due must give 0 instead of wrapping.
        const std::uint64_t wait_us = off->next_attempt_us > now ? off->next_attempt_us - now : 0;
        // Rounds up to whole seconds: 1,200,000 µs left shows as 2 s, and 0 s appears only when
        // the try is due.
        p.detail = fmt::format("{} consecutive timeouts; backing off, next try in {} s", off->failures,
                               (wait_us + 999'999) / 1'000'000);
        p.severity = ProblemSeverity::Error;
        out.push_back(std::move(p));
    } else {
        // Readings are judged only for a unit that is not backing off, so old values raise no
        // alarms beside the timeout.
        register_problems(unit, watched, base, out);
    }
}

}  // namespace

std::string endpoint_text(const engine::TransportProfile& transport) {
    return std::visit(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, engine::RtuTransport>) {
                return t.path;
            } else if constexpr (std::is_same_v<T, engine::SimulatorTransport>) {
                return t.tcp_bind;
            } else {
                // Takes every other transport, so a new one without host, port and ssh fails to
                // compile here.
                return fmt::format("{}:{}", t.host, t.port) + ssh_suffix(t.ssh);
            }
        },
        transport);
}

// The ascending order of the indexes is relied on by register_problems, which stops at the first
// one out of range.
std::vector<std::uint32_t> watched_registers(const core::Map& map) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
        const core::Register& reg = map.registers[i];
        if (problems_is_alarm_register(reg) || !reg.sentinel.empty())
            out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
}

// Among the problems built here only register alarms have the severity Warning, so it stands for
// them. Giving it to another kind of problem would make that count as an alarm too.
bool problems_hold_alarm(const std::vector<Problem>& problems) {
    return std::any_of(problems.begin(), problems.end(),
                       [](const Problem& p) { return p.severity == ProblemSeverity::Warning; });
}

// Starts with no kept slots, so each unit's problems are built afresh.
std::vector<Problem> connection_problems(const engine::ConnStatus& conn, std::uint64_t now) {
    std::vector<KeptProblems> units;
    std::vector<Problem> out;
    visit_connection_problems(conn, units, now, [&](const Problem& p) { out.push_back(p); });
    return out;
}

// `visit` gets a reference to a kept or local problem, so it must copy what it wants to hold
// beyond the call. Slot i of `units` belongs to unit i of the connection.
void visit_connection_problems(const engine::ConnStatus& conn, std::vector<KeptProblems>& units,
                               std::uint64_t now, const std::function<void(const Problem&)>& visit) {
    const engine::ConnectionProfile& profile = conn.profile;
    const Problem base = problem_base(profile);

    if (const auto* failed = std::get_if<ls::Failed>(&conn.link)) {
        // Dropping the slots makes the units start afresh when the link is back.
        units.clear();
        Problem p = base;
        p.subject = endpoint_text(profile.transport);
        p.title = connect_problem_title(failed->text, p.subject);
        const std::uint64_t elapsed = now > failed->at ? now - failed->at : 0;
        // A hint goes before the elapsed time. Without one, the error text shows for the first
        // minute and then whole minutes rounded down: 150 seconds read "No answer for 2 min".
        if (failed->hint) {
            p.detail = *failed->hint;
        } else if (elapsed > 59'999'999) {
            p.detail = fmt::format("No answer for {} min", elapsed / 60'000'000);
        } else {
            p.detail = failed->text;
        }
        p.severity = ProblemSeverity::Error;
        visit(p);
        return;
    }

    // Over a link that is down the readings are the last ones: they raise nothing now.
    if (link_carries_readings(conn.link)) {
        units.resize(conn.units.size());
        for (std::size_t i = 0; i < conn.units.size(); ++i) {
            refresh_unit_problems(units[i], conn.units[i], base, now);
            for (const Problem& p : units[i].problems) visit(p);
        }
    } else {
        units.clear();
    }
    // The adapter hint depends on the profile alone, so it is raised even while the link is down,
    // though not after a failure.
    std::vector<Problem> adapter;
    adapter_problems(profile, base, adapter);
    for (const Problem& p : adapter) visit(p);
}

// Fills what a connection's problems share. The unit and register of the target are set later, for
// register problems only.
Problem problem_base(const engine::ConnectionProfile& profile) {
    Problem base;
    base.target.conn_id = profile.id;
    base.connection_id = profile.id;
    base.connection_name = profile.name;
    base.colour = parse_connection_colour(profile.color);
    return base;
}

bool refresh_unit_problems(KeptProblems& kept, const engine::UnitStatus& unit, const Problem& base,
                           std::uint64_t now) {
    // A backing-off unit's text counts down to its next try.
    const bool timed = std::holds_alternative<us::BackingOff>(unit.state);
    // Time is part of the key only for a backing-off unit. For other units the result does not
    // depend on it, and comparing it would force a rebuild on each new time.
    const std::optional<std::uint64_t> at = timed ? std::optional(now) : std::nullopt;
    const bool same_map = kept.map == unit.map;
    // The problems carry the connection's name and colour, which can change without the unit.
    const bool same_base =
        kept.problems.empty() || (kept.problems.front().connection_id == base.connection_id &&
                                  kept.problems.front().connection_name == base.connection_name &&
                                  kept.problems.front().colour == base.colour);
    // A unit with revision 0 is rebuilt on each call, as that number is not taken as proof that
    // nothing changed.
    if (unit.revision != 0 && kept.revision == unit.revision && kept.now == at && same_map && same_base)
        return false;
    // Finding the watched registers walks the whole map, so it is repeated only for another map.
    // It must come before problems_of_unit, which reads that list.
    if (!same_map) {
        kept.map = unit.map;
        kept.watched = unit.map ? watched_registers(*unit.map) : std::vector<std::uint32_t>();
    }
    kept.problems.clear();
    problems_of_unit(unit, kept.watched, base, now, kept.problems);
    kept.revision = unit.revision;
    kept.now = at;
    return true;
}

void adapter_problems(const engine::ConnectionProfile& profile, const Problem& base,
                      std::vector<Problem>& out) {
    if (const auto* rtu = std::get_if<engine::RtuTransport>(&profile.transport);
        rtu && rtu->path.find("FTDI") != std::string::npos) {
        Problem p = base;
        p.title = "Adapter latency timer";
        // Shows the last part of the path: "/dev/serial/by-id/usb-FTDI-if00" becomes
        // "usb-FTDI-if00".
        const auto slash = rtu->path.rfind('/');
        p.subject = slash == std::string::npos ? rtu->path : rtu->path.substr(slash + 1);
        p.detail = "The 16 ms default adds ~15 ms to every request; 1 ms is safe on FTDI";
        p.severity = ProblemSeverity::Info;
        out.push_back(std::move(p));
    }
}

std::vector<Problem> collect_problems(const engine::SharedState& status) {
    // A throwaway store, so nothing is reused from an earlier call.
    std::map<std::string, std::vector<KeptProblems>> none;
    return collect_problems(status, none);
}

std::vector<Problem> collect_problems(const engine::SharedState& status,
                                      std::map<std::string, std::vector<KeptProblems>>& kept) {
    std::vector<Problem> out;
    for (const engine::ConnStatus& conn : status.connections) {
        // The time is that of the status, not of the clock, so the same status gives the same
        // texts. A connection seen for the first time gets an empty list of slots here.
        visit_connection_problems(conn, kept[conn.profile.id], status.changed_at,
                                  [&](const Problem& p) { out.push_back(p); });
    }
    // Forgets connections that have left the status; otherwise their slots would stay in the
    // caller's map.
    std::erase_if(kept,
                  [&](const auto& e) { return !engine::find_conn_status(status.connections, e.first); });
    // Stable, so problems of equal severity keep the order of connections and units.
    std::stable_sort(out.begin(), out.end(),
                     [](const Problem& a, const Problem& b) { return a.severity < b.severity; });
    return out;
}

}  // namespace korvel::app
