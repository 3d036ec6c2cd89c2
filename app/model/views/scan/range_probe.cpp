/*
 * Turns the engine's address-range scan into what one frame of the probe draws, and turns the two
 * buttons into commands and a saved map. `range_probe_frame` runs the read path: it settles the
 * device, then stops at an empty state or takes the matching scan, compares its runs with a map
 * and derives table rows, lanes and axis from them. The rows live in a cache inside the tab's
 * `ScanViewState`, and the frame only points at them. `probe_start` queues a scan, whose results
 * come back through the shared status. `probe_add_to_map` reads the map file again before it adds
 * registers, and asks the engine to reload only after the save succeeded.
 */
#include "model/views/scan/range_probe.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <variant>

#include "korvel/core/text.hpp"
#include "model/texts/grid_text.hpp"
#include "model/views/traffic/frame_summary.hpp"

namespace korvel::app {

namespace {

constexpr std::string_view kRangeProbeMapExtension = ".korvelmap.json";
constexpr std::string_view kRangeProbeFoundNote = "found by an address scan";

// The mask keeps the index inside the four bitsets of `ProbeCoverage` whatever value the enum
// holds. Filling and querying must both go through this function, or they would look at different
// tables.
std::size_t range_probe_kind_slot(core::RegisterKind kind) {
    return static_cast<std::size_t>(kind) & 3u;
}

// The name prefixes of added registers: the short one, and the long one for when the short name is taken.
std::string_view range_probe_short_prefix(core::RegisterKind kind) {
    switch (kind) {
        case core::RegisterKind::Coil:
            return "coil";
        case core::RegisterKind::Discrete:
            return "di";
        case core::RegisterKind::Input:
            return "ir";
        case core::RegisterKind::Holding:
            return "reg";
    }
    // Reached only by a value outside the four enumerators. With no `default` in the switch, a
    // compiler can still warn when a new kind is added.
    return "reg";
}

// A linear, case-sensitive search, run once per address that Add to map appends.
bool range_probe_map_has_name(const core::Map& map, std::string_view name) {
    return std::any_of(map.registers.begin(), map.registers.end(),
                       [&](const core::Register& r) { return r.name == name; });
}

PendingToast range_probe_save_failed(std::string_view file, std::string_view why) {
    return failed_toast("Could not save the map", fmt::format("{}: {}", file, why));
}

}  // namespace

std::optional<std::uint16_t> parse_probe_step(std::string_view text) {
    std::string_view t = core::trim(text);
    // Only one plus is dropped, and blanks after it are not trimmed: "+25" gives 25, while "++25"
    // and "+ 25" fail at the digit check.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    // Five characters at most keep `n` at or below 99999, so the sum below cannot overflow. The
    // limit counts characters, not value: "000010" is refused although it would mean 10.
    if (t.empty() || t.size() > 5) return std::nullopt;
    std::uint32_t n = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // Rejects 0, which "0" or "000" would give, and guarantees that the cast to 16 bits loses
    // nothing.
    if (n < 1 || n > kProbeLargestStep) return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

std::string probe_description(std::string_view step_text) {
    const std::optional<std::uint16_t> step = parse_probe_step(step_text);
    // The escaped bytes are the UTF-8 en dash. An invalid step shows as "?", so the description
    // stays in place while the user is still typing.
    return fmt::format("Probes 0\xE2\x80\x93{} of each kind in blocks of {}", kProbeAddressCount - 1,
                       step ? std::to_string(*step) : std::string("?"));
}

ProbeHeaderFit fit_probe_header(float available, float fixed, float gap, float description_width) {
    constexpr float kLeastDescription = 40;
    ProbeHeaderFit fit;
    fit.one_row = fixed <= available;
    // On two rows the description keeps its default width of 0, which hides it.
    if (!fit.one_row) return fit;
    const float left = available - fixed - gap;
    // The gap is charged only to the description, not to the one-row test. With 600 available, 400
    // fixed and a gap of 10, 190 is left and a 300 wide description is cut to 190. With 440
    // available only 30 is left, so it is hidden while the header stays on one row.
    if (left >= kLeastDescription) fit.description = std::min(left, description_width);
    return fit;
}

// Labels keep the order of `conn.units`, because the selector's index is used as `device_index`
// into that same list.
std::vector<std::string> probe_device_labels(const engine::ConnStatus& conn) {
    std::vector<std::string> out;
    out.reserve(conn.units.size());
    for (const engine::UnitStatus& u : conn.units)
        out.push_back(fmt::format("{} \xC2\xB7 {}", u.unit, u.name));
    return out;
}

const engine::UnitStatus* probe_device(ScanViewState& state, const engine::ConnStatus& conn) {
    // Done before the empty check, so a connection that loses its devices also falls back to index
    // 0. The returned pointer refers into `conn.units` and is valid only as long as that list is
    // unchanged.
    if (state.device_index >= conn.units.size()) state.device_index = 0;
    if (conn.units.empty()) return nullptr;
    return &conn.units[state.device_index];
}

// The status holds at most one scan, so one of another connection, another type or another unit
// counts as no probe here. The result points into the caller's optional and must not outlive it.
const engine::ScanState* shown_probe(const std::optional<engine::ScanState>& scan,
                                     std::string_view connection_id, std::uint8_t unit) {
    if (!scan || scan->connection_id != connection_id) return nullptr;
    const auto* p = std::get_if<engine::scan_params::AddressRanges>(&scan->params);
    if (p == nullptr || p->unit != unit) return nullptr;
    return &*scan;
}

std::shared_ptr<const core::Map> probe_map(const Store& store, const engine::UnitStatus& device) {
    if (const auto it = store.map_files.find(device.map_file); it != store.map_files.end()) {
        // A cache entry may hold an error text instead of a map, or a null pointer. Both fall
        // through to the engine's copy, which may itself be null, so callers have to check the
        // result.
        if (const auto* m = std::get_if<std::shared_ptr<const core::Map>>(&it->second); m && *m) return *m;
    }
    return device.map;
}

ProbeCoverage::ProbeCoverage(const core::Map* map) {
    // Without a map the bits stay clear, so every probed address counts as missing.
    if (map == nullptr) return;
    for (const core::Register& r : map->registers) {
        // A register whose type reports no width still covers its own address.
        const std::uint32_t width = std::max<std::uint32_t>(core::register_width(r), 1);
        // Computed in 32 bits and capped, since `set` throws beyond the last bit: a two-word
        // register at 65535 would end at 65537 and is cut to 65536, which marks 65535 alone.
        const std::uint32_t end = std::min<std::uint32_t>(std::uint32_t(r.address) + width, 65536);
        auto& bits = bits_[range_probe_kind_slot(r.kind)];
        for (std::uint32_t a = r.address; a < end; ++a) bits.set(a);
    }
}

bool ProbeCoverage::covered(core::RegisterKind kind, std::uint16_t address) const {
    return bits_[range_probe_kind_slot(kind)].test(address);
}

std::uint64_t ProbeCoverage::missing(core::RegisterKind kind, std::uint16_t first, std::uint16_t last) const {
    const auto& bits = bits_[range_probe_kind_slot(kind)];
    std::uint64_t n = 0;
    // The counter is wider than the addresses, because a 16-bit one would wrap at 65535 and never
    // end the loop. The range is inclusive, and a `first` above `last` counts 0.
    for (std::uint32_t a = first; a <= last; ++a) n += !bits.test(a);
    return n;
}

std::vector<ProbeTableRow> probe_table_rows(const std::vector<engine::RangeProbeRow>& runs,
                                            const ProbeCoverage& coverage) {
    std::vector<ProbeTableRow> out;
    // Going through the kinds on the outside groups the rows in table order, however the engine
    // interleaves its runs. A kind without runs still gets its one row.
    for (const core::RegisterKind kind : kProbeKinds) {
        bool any = false;
        const engine::RangeProbeRow* first_run = nullptr;
        for (const engine::RangeProbeRow& run : runs) {
            if (run.kind != kind) continue;
            // Remembered whatever its result, since only the first run decides which exception a
            // silent kind shows. For a kind with an exception at 0 to 9 and an answer at 10 to 19,
            // the table gets the answered row alone.
            if (first_run == nullptr) first_run = &run;
            if (!std::holds_alternative<engine::RangeAnswered>(run.result)) continue;
            any = true;
            ProbeTableRow row;
            row.answered = true;
            row.first = run.first;
            // A run whose end lies before its start becomes a single address, so the range handed
            // on is never reversed.
            row.last = std::max(run.first, run.last);
            row.kind = kind;
            row.missing = coverage.missing(kind, row.first, row.last);
            out.push_back(row);
        }
        if (any) continue;
        ProbeTableRow row;
        row.kind = kind;
        if (first_run != nullptr) {
            // Any other result leaves `is_exception` false, and the row then says only that
            // nothing answered.
            if (const auto* e = std::get_if<engine::ScanException>(&first_run->result)) {
                row.is_exception = true;
                row.exception_code = e->exception_code;
            }
        }
        out.push_back(row);
    }
    return out;
}

// Returns a reference into the cache held by `state`; the next rebuild replaces its contents. The
// address notation is not part of the key because rows hold raw addresses and are formatted when
// drawn.
const std::vector<ProbeTableRow>& cached_probe_rows(ScanViewState& state, std::uint64_t revision,
                                                    const engine::ScanState& probe, std::uint8_t unit,
                                                    std::shared_ptr<const core::Map> map) {
    if (!state.probe_rows.cache) state.probe_rows.cache = std::make_shared<ProbeRowsCache>();
    ProbeRowsCache& c = *state.probe_rows.cache;
    // `built` is needed because a fresh cache has revision 0, unit 0 and no map, which could match
    // a real request. Maps are compared by pointer, and the cache's own reference keeps that
    // object alive, so its address cannot be reused by a newer map.
    if (c.built && c.revision == revision && c.unit == unit && c.map == map) return c.rows;
    // The coverage bits are large: built on the heap, and only here.
    const auto coverage = std::make_unique<ProbeCoverage>(map.get());
    c.rows = probe_table_rows(probe.range_rows, *coverage);
    c.revision = revision;
    c.unit = unit;
    // Moved only after the coverage was built from it, as `map` is null from here on.
    c.map = std::move(map);
    c.built = true;
    return c.rows;
}

std::array<ProbeLane, 4> probe_lanes(const std::vector<ProbeTableRow>& rows) {
    std::array<ProbeLane, 4> lanes;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        lanes[i].kind = kProbeKinds[i];
        lanes[i].title = register_kind_title(lanes[i].kind);
        push_function_label(lanes[i].function, read_function_of(lanes[i].kind));
    }
    for (const ProbeTableRow& row : rows) {
        ProbeLane* lane = nullptr;
        for (ProbeLane& l : lanes)
            if (l.kind == row.kind) lane = &l;
        if (lane == nullptr) continue;
        if (row.answered)
            lane->bars.push_back(row);
        else if (row.is_exception)
            lane->exception = row.exception_code;
    }
    for (ProbeLane& l : lanes) {
        // Bars win over an exception. `probe_table_rows` never yields both for one kind, but this
        // keeps the rule for any list passed in, and the exception text then stays empty.
        if (!l.bars.empty()) l.exception.reset();
        if (l.exception) push_exception_text(l.exception_text, *l.exception);
    }
    return lanes;
}

ProbeBarSpan probe_bar_span(std::uint16_t first, std::uint16_t last, float x, float width) {
    const float n = kProbeAddressCount;
    float x0 = x + width * (float(first) / n);
    // `last` is inclusive, so the bar ends where the next address begins. Addresses 0 to 49 in an
    // area at 10 that is 400 wide span 10 to 110, a width of 100.
    float x1 = x + width * ((float(last) + 1.0f) / n);
    // One address in an area 200 wide would be 1 px, so it is widened to stay visible.
    if (x1 - x0 < 2.0f) x1 = x0 + 2.0f;
    const float right = x + width;
    // Clipping comes after the widening, so a bar at the right edge can end up narrower than 2 px:
    // address 199 in a 200 wide area keeps 1 px. `std::clamp` needs its lower bound not above the
    // upper one, so `width` must not be negative.
    x0 = std::clamp(x0, x, right);
    x1 = std::clamp(x1, x, right);
    return ProbeBarSpan{x0, x1 - x0};
}

std::array<std::string, 5> probe_axis_labels(core::AddressNotation notation) {
    constexpr std::uint16_t n = kProbeAddressCount;
    // The last tick is `n - 1` because `n` itself is not probed. Dividing before multiplying gives
    // exact quarters only while the count is a multiple of 4.
    constexpr std::array<std::uint16_t, 5> at{0, n / 4, n / 2, n / 4 * 3, n - 1};
    std::array<std::string, 5> out;
    for (std::size_t i = 0; i < at.size(); ++i)
        out[i] = core::format_register_address(at[i], core::RegisterKind::Holding, notation);
    return out;
}

// The views refer to string literals, so the frame can keep one without owning a copy.
std::string_view probe_notation_name(core::AddressNotation notation) {
    switch (notation) {
        case core::AddressNotation::Protocol:
            return "protocol addresses";
        case core::AddressNotation::OneBased:
            return "1-based";
        case core::AddressNotation::Modicon:
            return "4xxxx notation";
    }
    return "protocol addresses";
}

std::string probe_range_text(const ProbeTableRow& row, core::AddressNotation notation) {
    std::string out;
    // The formatter takes a start and a count, not a last address.
    format_address_range(row.first, static_cast<std::uint16_t>(range_count(row.first, row.last)), row.kind,
                         notation, out);
    return out;
}

// Text is appended, so the caller must pass an empty string for a fresh cell.
ProbeCellLook probe_cell(const ProbeTableRow& row, ProbeColumn column, core::AddressNotation notation,
                         std::string& text) {
    ProbeCellLook look;
    switch (column) {
        case ProbeColumn::Kind:
            text += register_kind_title(row.kind);
            look.proportional = true;
            return look;
        case ProbeColumn::Range:
            if (!row.answered) {
                text += kNothingAnswers;
                look.tone = Tone::Faint;
                return look;
            }
            text += probe_range_text(row, notation);
            look.tone = Tone::Number;
            return look;
        case ProbeColumn::Count:
            // An unanswered row leaves the count blank, because its `first` and `last` are only
            // the default zeros.
            if (row.answered)
                fmt::format_to(std::back_inserter(text), "{}", range_count(row.first, row.last));
            look.tone = Tone::Number;
            return look;
        case ProbeColumn::Function:
            push_function_label(text, read_function_of(row.kind));
            look.tone = Tone::Keyword;
            return look;
        case ProbeColumn::Map: {
            look.small = true;
            look.proportional = true;
            if (!row.answered) {
                // The exception is shown in the map column, as the range column already says that
                // nothing answers. Without an exception this cell stays empty.
                if (row.is_exception) push_exception_text(text, row.exception_code);
                look.tone = Tone::Faint;
                return look;
            }
            const std::uint32_t count = range_count(row.first, row.last);
            const std::uint32_t missing =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(row.missing, count));
            const GlyphTone g = push_probe_map(text, probe_range_text(row, notation), missing, count);
            look.glyph = g.glyph;
            look.glyph_tone = g.tone;
            look.tone = Tone::Text;
            return look;
        }
        case ProbeColumn::Action:
            return look;
    }
    return look;
}

bool probe_row_wants_add(const ProbeTableRow& row) {
    // An answered run that the map covers fully offers nothing to add.
    return row.answered && row.missing > 0;
}

ProbeEmptyText probe_no_devices_text() {
    return {Glyph::Radar, "No devices", "Add a device to this connection, or find one with Unit IDs."};
}

ProbeEmptyText probe_not_answering_text(std::uint8_t unit, std::uint32_t timeout_ms) {
    return {
        Glyph::Timer, fmt::format("Unit {} does not answer", unit),
        fmt::format("Every probe would cost {} ms of bus time. Bring it back first; the Bus tab shows its "
                    "backoff.",
                    timeout_ms)};
}

ProbeEmptyText probe_not_yet_text() {
    return {
        Glyph::ListOrdered, "No probe yet",
        "Probe reads each table of this unit in blocks, so you see what the device really answers and what "
        "its map is missing."};
}

bool probe_device_not_answering(const engine::UnitStatus& device) {
    // Only the back-off state counts as not answering; a device in any other state goes on to the
    // probe lookup.
    return std::holds_alternative<engine::unit_state::BackingOff>(device.state);
}

RangeProbeFrame range_probe_frame(ScanViewState& state, const engine::ConnStatus& conn,
                                  const engine::SharedState& status, const Store& store,
                                  core::AddressNotation notation) {
    RangeProbeFrame f;
    f.device = probe_device(state, conn);
    // Returns before the header fields are filled, since without a device there is no header to
    // draw.
    if (f.device == nullptr) {
        f.empty = probe_no_devices_text();
        return f;
    }
    // Filled before the remaining early returns, so selector, step and description are there even
    // when an empty state replaces the results.
    f.device_labels = probe_device_labels(conn);
    f.step_ok = parse_probe_step(state.step_text).has_value();
    f.description = probe_description(state.step_text);
    if (probe_device_not_answering(*f.device)) {
        f.empty = probe_not_answering_text(f.device->unit, conn.profile.timeout_ms);
        return f;
    }
    const engine::ScanState* probe = shown_probe(status.scan, conn.profile.id, f.device->unit);
    if (probe == nullptr) {
        f.empty = probe_not_yet_text();
        return f;
    }
    // Points into the cache in `state`, so the frame must be used before the rows are built again.
    // `rows` stays null on the paths that set `empty`.
    f.rows = &cached_probe_rows(state, status.revision, *probe, f.device->unit, probe_map(store, *f.device));
    f.title = fmt::format("Unit {} \xC2\xB7 ", f.device->unit);
    f.notation_name = probe_notation_name(notation);
    f.notation = notation;
    f.lanes = probe_lanes(*f.rows);
    f.axis = probe_axis_labels(notation);
    return f;
}

ViewOutcome probe_start(const ScanViewState& state, std::string_view connection_id, std::uint8_t unit) {
    ViewOutcome out;
    // Parsed again here rather than relying on the button being disabled, so an invalid step
    // yields an outcome with no command.
    const std::optional<std::uint16_t> step = parse_probe_step(state.step_text);
    if (!step) return out;
    out.commands.push_back(engine::cmd::StartScan{
        std::string(connection_id), engine::scan_params::AddressRanges{unit, kProbeAddressCount, *step}});
    return out;
}

bool probe_map_file_name_ok(std::string_view name) {
    // The size test demands at least one character before the extension, so the bare extension is
    // refused.
    if (name.size() <= kRangeProbeMapExtension.size() || !name.ends_with(kRangeProbeMapExtension))
        return false;
    // Refuses hidden names and anything starting with "..". The next line refuses a slash, which
    // would lead into another folder, and a NUL, at which file calls would cut the name short:
    // "sub/a.korvelmap.json" fails there.
    if (name.front() == '.') return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

ViewOutcome probe_add_to_map(Store& store, const engine::UnitStatus& device, const ProbeTableRow& row,
                             core::AddressNotation notation) {
    ViewOutcome out;
    const std::string& file = device.map_file;
    // The file as it is on disk now, so that what was written to it since it was read is added to,
    // never written over.
    if (probe_map_file_name_ok(file)) recheck_map_file(store, file);
    // Must come after the recheck, or the older cached map would be used. Holding the shared
    // pointer keeps `source` valid even if the store replaces its entry during the save.
    const std::shared_ptr<const core::Map> source_map = probe_map(store, device);
    const core::Map* source = source_map.get();
    if (source == nullptr) {
        out.toast = failed_toast("No map to add to", file);
        return out;
    }
    if (!probe_map_file_name_ok(file)) {
        out.toast = range_probe_save_failed(file, "not a map file name in the maps folder");
        return out;
    }
    // The engine's older copy must not replace a file the user is still fixing.
    if (const auto it = store.map_files.find(file);
        it != store.map_files.end() && std::holds_alternative<std::string>(it->second)) {
        out.toast = range_probe_save_failed(file, "the file does not load; fix it first");
        return out;
    }

    // The source is shared and const, so registers are added to a private copy. Coverage and name
    // lookups below use the unchanged source.
    core::Map map = *source;
    const ProbeCoverage coverage(source);
    const std::string_view short_prefix = range_probe_short_prefix(row.kind);
    const std::string_view long_prefix = core::fmt_register_kind(row.kind);
    const bool bits = row.kind == core::RegisterKind::Coil || row.kind == core::RegisterKind::Discrete;
    std::size_t added = 0;
    for (std::uint32_t a = row.first; a <= row.last; ++a) {
        const auto address = static_cast<std::uint16_t>(a);
        // Checked against the map just read, not the row's `missing`, which was counted earlier.
        // The number added can therefore be smaller than the table showed.
        if (coverage.covered(row.kind, address)) continue;
        core::Register r;
        r.address = address;
        r.name = fmt::format("{}_{}", short_prefix, address);
        // A name such as "reg_12" may already belong to another register, and the prefix then
        // changes to the kind's long name. Two added names cannot be equal, since each ends in its
        // own address.
        if (range_probe_map_has_name(*source, r.name)) r.name = fmt::format("{}_{}", long_prefix, address);
        r.kind = row.kind;
        // Coils and discrete inputs hold one bit; the others get a one-word type, so each new
        // register covers exactly its own address.
        r.type = core::DataType::of(bits ? core::DataTypeKind::Bool : core::DataTypeKind::Uint16);
        r.note = std::string(kRangeProbeFoundNote);
        map.registers.push_back(std::move(r));
        ++added;
    }
    // The whole map is put in order, not just the additions. Being stable, the sort keeps
    // registers that share kind and address in their previous order.
    std::stable_sort(map.registers.begin(), map.registers.end(),
                     [](const core::Register& a, const core::Register& b) {
                         if (a.kind != b.kind) return a.kind < b.kind;
                         return a.address < b.address;
                     });

    const IoResult saved = save_map_file(store, file, map);
    // On failure the outcome carries only the toast, so the engine is not told to reload.
    if (!saved) {
        out.toast = range_probe_save_failed(file, saved.error().text);
        return out;
    }
    // Queued after the save, because the command passes only the file name and not the new map.
    out.commands.push_back(engine::cmd::ReloadMap{file});
    out.toast = PendingToast{fmt::format("Added {} registers to the map", added),
                             fmt::format("{} \xC2\xB7 {} {}", file, register_kind_title(row.kind),
                                         probe_range_text(row, notation)),
                             Glyph::Plus};
    return out;
}

}  // namespace korvel::app
