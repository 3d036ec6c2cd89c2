// The unit-ID scan's texts, rows, map guess and buttons.
#include "model/views/scan/unit_scan.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "korvel/engine/line_time.hpp"
#include "model/views/transport_line.hpp"

namespace korvel::app {

namespace {

constexpr std::string_view kUnitScanNoEstimate = "\xE2\x80\x94";  // —
constexpr std::uint64_t kUnitScanRoundingMs = 50;                 // rounds the estimate's tenths half up
constexpr std::uint32_t kUnitScanLeastLatencyTimerMs = 3;
constexpr std::string_view kUnitScanCoilNote = "holding 0 does not exist; a coil-only module answers 02";
// The Modbus exception code 02, illegal data address: the device answered but has no such
// register.
constexpr std::uint8_t kUnitScanIllegalAddress = 2;

// An unsigned decimal of at most `limit`: one optional leading "+", then digits only.
std::optional<std::uint64_t> unit_scan_number(std::string_view text, std::uint64_t limit) {
    // Blanks around the number are dropped before the sign is looked for, so " +20 " reads as 20,
    // while "+" alone and an empty text give nothing.
    std::string_view t = core::trim(text);
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
        // Checked after each digit, not at the end: the value is at most `limit` before it is
        // multiplied again, so with the 32-bit limits used here a digit string of any length
        // cannot overflow 64 bits.
        if (value > limit) return std::nullopt;
    }
    return value;
}

// The limit of 255 keeps the number within a byte for the cast; the narrower range of unit IDs is
// checked after it, so 0 and 248 are refused in the same way as letters.
std::optional<std::uint8_t> unit_scan_unit(std::string_view text) {
    const auto v = unit_scan_number(text, 255);
    if (!v || *v < kScanFirstUnit || *v > kScanLastUnit) return std::nullopt;
    return std::uint8_t(*v);
}

// The plausible range of a unit of measure, for a register without limits of its own.
std::optional<std::pair<double, double>> unit_scan_plausible(std::string_view unit) {
    struct Plausible {
        std::string_view unit;
        double lo, hi;
    };
    static constexpr std::array<Plausible, 8> kPlausible{{
        {"%", 0, 100},
        {"A", 0, 2000},
        {"C", -60, 150},
        {"K", 0, 60},
        {"V", 50, 500},
        {"Hz", 40, 70},
        {"\xC2\xB0"
         "C",
         -60, 150},
        {"bar", -1, 60},
    }};
    // The unit must match to the byte. One that is not in the table gives no range, and the
    // register then cannot be guessed from.
    for (const Plausible& p : kPlausible)
        if (p.unit == unit) return std::pair{p.lo, p.hi};
    return std::nullopt;
}

// True for types that one probed word cannot settle: the 32-bit and 64-bit ones need more than a
// single register, and bits, enums and text have no magnitude to hold against a range.
bool unit_scan_type_refused(core::DataType type) {
    using K = core::DataTypeKind;
    switch (type.kind) {
        case K::Int32:
        case K::Uint32:
        case K::Float32:
        case K::Int64:
        case K::Uint64:
        case K::Float64:
        case K::Bits:
        case K::Enum:
        case K::Ascii:
            return true;
        default:
            return false;
    }
}

// Swaps each ASCII hyphen for the minus sign U+2212, which takes three bytes in UTF-8, so the
// reserved size is a lower bound.
std::string unit_scan_minus_signs(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '-')
            out += "\xE2\x88\x92";  // −
        else
            out += c;
    }
    return out;
}

// The note of a map whose holding register 0 takes the word as a plausible value; none when it does not.
std::optional<std::string> unit_scan_holding_fit(const core::Map& map, std::uint16_t word) {
    // Looks at the first register that is holding 0; if that one does not fit, the map is given up
    // without trying another.
    const auto at = std::find_if(map.registers.begin(), map.registers.end(), [](const core::Register& r) {
        return r.kind == core::RegisterKind::Holding && r.address == 0;
    });
    if (at == map.registers.end()) return std::nullopt;
    const core::Register& reg = *at;
    if (unit_scan_type_refused(reg.type)) return std::nullopt;
    // The word is held against the sentinels in both readings, as a map may write them either way:
    // 0xFFFF is caught by a sentinel of -1 and by one of 65535.
    const std::int64_t as_signed = std::int16_t(word);
    const std::int64_t as_unsigned = word;
    for (std::int64_t s : reg.sentinel)
        if (s == as_signed || s == as_unsigned) return std::nullopt;
    const std::array<std::uint16_t, 1> words{word};
    const core::DecodedValue decoded = core::decode_register_value(reg, words);
    if (std::holds_alternative<core::raw_value::Text>(decoded.raw)) return std::nullopt;
    std::optional<std::pair<double, double>> range;
    // Both limits are needed for the register's own range; with just one of them set, the range of
    // its unit is used instead.
    if (reg.min && reg.max)
        range = std::pair{*reg.min, *reg.max};
    else
        range = unit_scan_plausible(reg.unit);
    if (!range) return std::nullopt;
    // The engineering value is what the limits and the units' ranges speak of, not the raw word.
    const double x = core::scaled_value(reg, core::raw_value_number(decoded.raw));
    // On a register in V with a multiplier of 0.1 and no limits of its own, the word 2304 becomes
    // 230.4 and fits 50 to 500, though 2304 itself would not. Put as a negated "inside", the test
    // also refuses a NaN, which a plain "outside" test would let through.
    if (!(range->first <= x && x <= range->second)) return std::nullopt;
    const std::string scale =
        reg.scale.effective_multiplier() == 1.0 ? std::string() : " at " + core::fmt_scale(reg.scale);
    return fmt::format("0x{:04X} = {}{}, like {}", word, unit_scan_minus_signs(decoded.text), scale,
                       reg.name);
}

// The check for an empty map is needed because `all_of` is true of an empty range, and a map
// without registers would otherwise pass as coil-only.
bool unit_scan_coils_only(const core::Map& map) {
    return !map.registers.empty() &&
           std::all_of(map.registers.begin(), map.registers.end(),
                       [](const core::Register& r) { return r.kind == core::RegisterKind::Coil; });
}

}  // namespace

// Checks the fields in order and returns the text of the first refusal, so one message shows at a
// time. A range that comes back has `first` no greater than `last`, which the estimate relies on;
// equal ends are a scan of one unit.
UnitScanReading read_unit_scan_texts(std::string_view from, std::string_view to, std::string_view timeout) {
    const auto first = unit_scan_unit(from);
    if (!first) return std::string("from must be a unit ID from 1 to 247");
    const auto last = unit_scan_unit(to);
    if (!last) return std::string("to must be a unit ID from 1 to 247");
    if (*last < *first) return std::string("from is after to");
    // Parsed up to the 32-bit maximum, so a number that is merely too large fails the range check
    // below, and the cast of an accepted one loses nothing.
    const auto t = unit_scan_number(timeout, 0xFFFFFFFFu);
    if (!t || *t < kScanLeastTimeoutMs || *t > kScanMostTimeoutMs)
        return std::string("timeout must be 10 to 5000 ms");
    return UnitScanRange{*first, *last, std::uint32_t(*t)};
}

std::string unit_scan_estimate(const UnitScanReading& reading, const std::optional<core::LineSettings>& line,
                               std::uint32_t gap_us) {
    const auto* r = std::get_if<UnitScanRange>(&reading);
    if (r == nullptr) return std::string(kUnitScanNoEstimate);
    // Both ends count, so 1 to 247 gives 247 units. The subtraction cannot wrap, since a reading
    // with `last` before `first` was refused earlier.
    const std::uint64_t n = std::uint64_t(r->last) - r->first + 1;
    const std::uint64_t probe_us = engine::unit_probe_worst_us(line, gap_us, r->timeout_ms);
    // Works on the exact microseconds, not on the rounded figure shown per probe. With 247 units
    // at 16650 us the total is 4113 ms, and 50 more make 4163, printed as "4.1 s"; the same line
    // shows 17 ms per probe, which multiplied out would have come to 4.2 s.
    const std::uint64_t v = (n * probe_us + 500) / 1000 + kUnitScanRoundingMs;
    return fmt::format("{} \xC3\x97 {} ms \xE2\x89\x88 {}.{} s", n, (probe_us + 500) / 1000, v / 1000,
                       v / 100 % 10);
}

// Gives the scan if it belongs to this connection and is a unit-ID scan, whether it is running or
// over. The pointer leads into the optional passed in and must not outlive it.
const engine::ScanState* shown_unit_scan(const std::optional<engine::ScanState>& scan,
                                         std::string_view connection) {
    if (!scan || scan->connection_id != connection) return nullptr;
    if (!std::holds_alternative<engine::scan_params::UnitIds>(scan->params)) return nullptr;
    return &*scan;
}

// Does not look at the kind of scan: another kind running on this connection counts too, so the
// button reads Stop even while `shown_unit_scan` gives null.
bool scan_running_here(const std::optional<engine::ScanState>& scan, std::string_view connection) {
    return scan && scan->connection_id == connection && scan->running;
}

std::optional<std::string> unit_scan_timeout_advice(const std::optional<PortDescription>& port,
                                                    const engine::ConnStatus& conn,
                                                    std::string_view timeout_text) {
    // With a short latency timer, or one that is not known, there is nothing to advise on.
    if (!port || !port->latency_known || port->latency_ms < kUnitScanLeastLatencyTimerMs) return std::nullopt;
    std::optional<std::uint64_t> lo, hi;
    for (const engine::UnitStatus& u : conn.units) {
        // Rounds the average to whole milliseconds, half up. Units under 500 us come to 0 and are
        // left out, among them those whose average is still zero, which would otherwise pull the
        // lower figure down to 0.
        const std::uint64_t sum = std::uint64_t(u.stats.avg_us) + 500;
        if (sum < 1000) continue;
        const std::uint64_t ms = sum / 1000;
        lo = lo ? std::min(*lo, ms) : ms;
        hi = hi ? std::max(*hi, ms) : ms;
    }
    // `lo` and `hi` are set together, so testing one covers both.
    if (!hi) return std::nullopt;
    // Adds a margin of 4 ms to the slowest average and rounds up to a multiple of 5; the second 4
    // does the rounding. A slowest unit of 16 ms gives 24 / 5 = 4 and so 20 ms, one of 17 ms gives
    // 25 ms.
    const std::uint64_t floor = 5 * ((*hi + 4 + 4) / 5);
    // The figure is the time-out field's own, whatever the other fields hold.
    const std::optional<std::uint64_t> t = unit_scan_number(timeout_text, 0xFFFFFFFFu);
    // Three endings: no readable number names just the floor, a number under it is called too
    // short, and one at or above it is confirmed. With a floor of 20, "15" gives "15 ms would miss
    // them; use at least 20 ms."
    const std::string tail = !t          ? fmt::format("use at least {} ms.", floor)
                             : *t < floor ? fmt::format("{} ms would miss them; use at least {} ms.", *t, floor)
                                          : fmt::format("{} ms is the floor that stays fast.", *t);
    return fmt::format(
        "Units here answer in {}\xE2\x80\x93{} ms, {} of them in the FTDI latency timer. A timeout under ~{} "
        "ms "
        "would miss them; {}",
        *lo, *hi, port->latency_ms, floor, tail);
}

// Each step cuts off the remainder: 59.9 s reads "59 s ago" and 90 minutes read "1 h ago". Hours
// are the largest unit, so two days read "48 h ago".
std::string unit_scan_age_text(std::uint64_t age_us) {
    constexpr std::uint64_t kSecond = 1'000'000, kMinute = 60 * kSecond, kHour = 60 * kMinute;
    if (age_us < kMinute) return fmt::format("{} s ago", age_us / kSecond);
    if (age_us < kHour) return fmt::format("{} min ago", age_us / kMinute);
    return fmt::format("{} h ago", age_us / kHour);
}

// A scan passed in must hold unit-ID parameters, as one from `shown_unit_scan` does; `std::get`
// throws on another kind.
std::string unit_scan_progress_text(const engine::ScanState* scan, std::uint64_t changed_at_us) {
    if (scan == nullptr) return "Not run yet";
    const auto& p = std::get<engine::scan_params::UnitIds>(scan->params);
    if (scan->running) {
        // `done` counts finished probes, so it is also the offset of the unit being probed: from
        // unit 1 with 4 done, it is unit 5. The cap holds the text at the last unit once all are
        // done but the scan still counts as running.
        const std::uint64_t at =
            std::min<std::uint64_t>(p.last_unit, std::uint64_t(p.first_unit) + scan->done);
        return fmt::format("Probing unit {} of {}\xE2\x80\x93{}", at, p.first_unit, p.last_unit);
    }
    if (scan->done < scan->total) return fmt::format("Stopped after {} of {}", scan->done, scan->total);
    // The age runs to the time of change passed in, not to a clock read here. If that time is not
    // later than the end of the scan, the age is 0, where an unsigned subtraction could wrap to a
    // huge one.
    const std::uint64_t age = changed_at_us > scan->finished_us ? changed_at_us - scan->finished_us : 0;
    return "Finished " + unit_scan_age_text(age);
}

std::string unit_scan_gateway_text(const engine::ScanState* scan) {
    if (scan == nullptr || scan->gateway_no_device == 0) return {};
    return fmt::format("the gateway reported no device at {} unit{}", scan->gateway_no_device,
                       scan->gateway_no_device == 1 ? "" : "s");
}

// Takes the time out of the finished estimate text instead of computing it again, so "247 × 17 ms
// ≈ 4.1 s" gives "worst case 4.1 s". The marker must stay as `unit_scan_estimate` writes it. An
// estimate that is just the dash has no marker, and the remark then ends in a dash too.
std::string unit_scan_remark(const engine::TransportProfile& transport, std::string_view estimate) {
    const bool own_transaction = std::holds_alternative<engine::TcpTransport>(transport) ||
                                 (std::holds_alternative<engine::SimulatorTransport>(transport) &&
                                  !std::get<engine::SimulatorTransport>(transport).line);
    if (own_transaction) return "each probe is its own socket transaction";
    const std::string_view marker = "\xE2\x89\x88 ";
    const std::size_t at = estimate.find(marker);
    const std::string_view worst =
        at == std::string_view::npos ? kUnitScanNoEstimate : estimate.substr(at + marker.size());
    return fmt::format("worst case {}", worst);
}

float unit_scan_progress_fraction(const engine::ScanState* scan) {
    // A total of 0 would divide by zero, so it counts as no progress; the cap below keeps the bar
    // from running past full.
    if (scan == nullptr || scan->total == 0) return 0;
    return std::min(1.0f, float(scan->done) / float(scan->total));
}

// Guesses from the one answer a probe brought back. The first map that fits, in the order of
// `maps`, wins, and there is no ranking among several that fit.
std::optional<UnitMapGuess> guess_unit_map(const engine::UnitScanRow& row, const MapFiles& maps) {
    if (const auto* e = std::get_if<engine::ScanException>(&row.answer)) {
        // Other exception codes say nothing about which registers exist, so they lead to no guess.
        if (e->exception_code != kUnitScanIllegalAddress) return std::nullopt;
        for (const auto& [file, entry] : maps) {
            const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&entry);
            if (map != nullptr && *map && unit_scan_coils_only(**map))
                return UnitMapGuess{file, std::string(kUnitScanCoilNote)};
        }
        return std::nullopt;
    }
    const auto& answered = std::get<engine::ScanAnswered>(row.answer);
    // A unit can answer without a holding 0 word, and then there is no value to test the maps
    // with.
    if (!answered.holding0) return std::nullopt;
    for (const auto& [file, entry] : maps) {
        const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&entry);
        // An entry that holds something other than a map, or a null one, is passed over and the
        // search goes on.
        if (map == nullptr || !*map) continue;
        if (auto note = unit_scan_holding_fit(**map, *answered.holding0))
            return UnitMapGuess{file, std::move(*note)};
    }
    return std::nullopt;
}

std::vector<UnitScanTableRow> build_unit_scan_rows(const std::vector<engine::UnitScanRow>& rows,
                                                   const engine::ConnStatus& conn, const MapFiles& maps) {
    std::vector<UnitScanTableRow> out;
    out.reserve(rows.size());
    for (const engine::UnitScanRow& r : rows) {
        UnitScanTableRow t;
        t.row = r;
        const auto device = std::find_if(conn.units.begin(), conn.units.end(),
                                         [&](const engine::UnitStatus& u) { return u.unit == r.unit; });
        // A unit already set up as a device shows its own map file and is not guessed at, so a row
        // has at most one of `configured_map` and `guessed_map`; the cells and buttons depend on
        // that.
        if (device != conn.units.end()) {
            t.configured_map = device->map_file;
        } else if (auto guess = guess_unit_map(r, maps)) {
            t.guessed_map = std::move(guess->file);
            t.note = std::move(guess->note);
        }
        out.push_back(std::move(t));
    }
    return out;
}

void refresh_unit_scan_rows(ScanViewState& state, const engine::ScanState* shown,
                            const engine::ConnStatus& conn, const MapFiles& maps, std::uint64_t revision) {
    if (shown == nullptr) {
        state.unit_rows.clear();
        // The key goes with the rows, so that the next scan shown is built afresh even if its
        // revision and row count match the old ones.
        state.rows_key.reset();
        return;
    }
    const UnitScanRowsKey key{revision, shown->unit_rows.size()};
    // Runs on each frame, but rebuilds when the revision or the number of rows has changed. `conn`
    // and `maps` are not part of the key, so a change in them shows up with the next such change.
    if (state.rows_key == key) return;
    state.unit_rows = build_unit_scan_rows(shown->unit_rows, conn, maps);
    state.rows_key = key;
}

// Appends the cell's text to `text` without clearing it, so the caller must empty the buffer
// between cells, and returns how to draw it.
UnitScanCellLook unit_scan_cell(const UnitScanTableRow& row, UnitScanColumn column, std::string& text) {
    switch (column) {
        case UnitScanColumn::Unit:
            fmt::format_to(std::back_inserter(text), "{}", row.row.unit);
            return {.tone = Tone::Number};
        case UnitScanColumn::Reply:
            return {.tone = Tone::Text, .glyph = push_scan_reply(text, row.row.answer)};
        case UnitScanColumn::Latency:
            push_scan_latency(text, row.row.latency_us);
            return {.tone = Tone::Number};
        case UnitScanColumn::Holding0: {
            const auto* answered = std::get_if<engine::ScanAnswered>(&row.row.answer);
            // An exception carries no word, so it is handed on as an absent value, like an answer
            // without one.
            return {.tone = push_holding0(text, answered != nullptr ? answered->holding0 : std::nullopt)};
        }
        case UnitScanColumn::MapGuess:
            if (row.configured_map) {
                push_configured_map(text, *row.configured_map);
                return {.tone = Tone::Muted, .note = true};
            }
            if (row.guessed_map) {
                push_guessed_map(text, *row.guessed_map);
                return {.tone = Tone::Keyword, .note = true, .remark = row.note};
            }
            text += kUnknownMap;
            return {.tone = Tone::Faint};
        case UnitScanColumn::Action:
            // The label and the `open` flag come from the same test, so the button's wording and
            // what it does agree.
            text += row.configured_map ? kOpenLabel : kAddAsDeviceLabel;
            return {.tone = Tone::Text, .open = row.configured_map.has_value()};
    }
    return {};
}

// The order matters in two places: the remark is cut from the estimate, and the count of present
// units is taken from the rows after they have been refreshed.
UnitScanFrame unit_scan_frame(ScanViewState& state, const engine::ConnStatus& conn,
                              const engine::SharedState& status, const MapFiles& maps) {
    UnitScanFrame f;
    const UnitScanReading reading = read_unit_scan_texts(state.from_text, state.to_text, state.timeout_text);
    f.estimate = unit_scan_estimate(reading, transport_line(conn.profile.transport), conn.statistics.gap_us);
    f.running = scan_running_here(status.scan, state.connection);
    f.button_label = f.running ? "Stop" : "Start";
    f.shown = shown_unit_scan(status.scan, state.connection);
    refresh_unit_scan_rows(state, f.shown, conn, maps, status.revision);
    f.advice = unit_scan_timeout_advice(state.port_description, conn, state.timeout_text);
    f.progress = unit_scan_progress_text(f.shown, status.changed_at);
    if (f.shown != nullptr) f.present = std::to_string(state.unit_rows.size());
    f.gateway = unit_scan_gateway_text(f.shown);
    f.remark = unit_scan_remark(conn.profile.transport, f.estimate);
    f.fraction = unit_scan_progress_fraction(f.shown);
    f.empty_title = f.shown != nullptr ? "No unit answered" : "No scan yet";
    return f;
}

core::RegisterKind unit_scan_probe_kind(std::uint8_t choice) {
    switch (choice) {
        case 1:
            return core::RegisterKind::Input;
        case 2:
            return core::RegisterKind::Coil;
        // Covers choice 0 and also a number outside the known ones, so an odd stored choice still
        // gives a valid probe.
        default:
            return core::RegisterKind::Holding;
    }
}

// `running` is the value the frame was drawn with, so a click does what the button's label said,
// even if the scan has ended or begun since.
ViewOutcome apply_unit_scan(ScanViewState& state, const UnitScanInput& input, bool running) {
    ViewOutcome out;
    // The switch and the probe choice are stored before the click is handled, so a Start in the
    // same frame already scans with them.
    if (input.exceptions_count) state.exceptions_count = *input.exceptions_count;
    if (input.probe && *input.probe < kUnitScanProbeLabels.size()) state.probe_choice = *input.probe;
    if (input.start_stop) {
        if (running) {
            out.commands.emplace_back(engine::cmd::CancelScan{});
        } else {
            const UnitScanReading reading =
                read_unit_scan_texts(state.from_text, state.to_text, state.timeout_text);
            if (const auto* r = std::get_if<UnitScanRange>(&reading)) {
                // A refusal from an earlier try is dropped once the fields read well; until then
                // it stays, as editing a field does not clear it here.
                state.error_text.reset();
                out.commands.emplace_back(engine::cmd::StartScan{
                    state.connection,
                    engine::scan_params::UnitIds{r->first, r->last, state.exceptions_count, r->timeout_ms,
                                                 unit_scan_probe_kind(state.probe_choice)}});
            } else {
                state.error_text = std::get<std::string>(reading);
            }
        }
    }
    // Rows are named by index, so the index is checked against the current list before use, and
    // the unit number is what gets stored, since the list may be rebuilt before the request is
    // taken up.
    if (input.open_row && *input.open_row < state.unit_rows.size())
        state.pending_open_unit = state.unit_rows[*input.open_row].row.unit;
    if (input.add_row && *input.add_row < state.unit_rows.size()) {
        const UnitScanTableRow& r = state.unit_rows[*input.add_row];
        // Without a guess the map name is empty, and the device is still offered with its unit ID.
        state.pending_add_device = ScanAddDevice{r.guessed_map.value_or(std::string()), r.row.unit};
    }
    return out;
}

}  // namespace korvel::app
