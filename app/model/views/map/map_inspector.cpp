/*
 * Turns engine status and one register into the text of the map table's inspector. The "Used by"
 * lines are kept in the tab's state and rebuilt when the status revision moves, while the
 * register's rows are built anew on each call. Fields that are unset are mostly left out, and the
 * order of the `add` calls is the order on screen.
 */
#include "model/views/map/map_inspector.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/views/map/map_table.hpp"

namespace korvel::app {

std::vector<std::string> map_used_by_lines(std::span<const engine::ConnStatus> connections,
                                           std::string_view file_name) {
    std::vector<std::string> lines;
    // Keyed by profile id and unit, and shared by the simulator and the polled units. A simulator
    // serving unit 1 that also has a unit row 1 on the same file gives one line, "serves unit 1",
    // because the simulator is looked at first. The file is compared before the pair is inserted,
    // so units on other files take no place in the set.
    std::set<std::pair<std::string, int>> seen;
    for (const engine::ConnStatus& c : connections) {
        const engine::ConnectionProfile& p = c.profile;
        if (const auto* sim = std::get_if<engine::SimulatorTransport>(&p.transport))
            if (sim->map_file == file_name && seen.emplace(p.id, sim->unit).second)
                lines.push_back(fmt::format("{} \xC2\xB7 serves unit {}", p.name, sim->unit));
        for (const engine::UnitStatus& u : c.units)
            if (u.map_file == file_name && seen.emplace(p.id, u.unit).second)
                lines.push_back(fmt::format("{} \xC2\xB7 unit {}", p.name, u.unit));
    }
    return lines;
}

// The returned reference points into the tab's state and holds until the next rebuild, so it
// should not be kept beyond the frame.
const std::vector<std::string>& map_used_by(MapEditorState& s, std::span<const engine::ConnStatus> connections,
                                            std::uint64_t revision) {
    if (!s.used_by || s.used_by->revision != revision)
        s.used_by = MapUsedBy{revision, map_used_by_lines(connections, s.file_name)};
    return s.used_by->lines;
}

// Counts lines, so one connection with two units on the file reads "2 devices". Zero takes the
// plural too.
std::string map_used_by_count(std::size_t lines) {
    return fmt::format("{} device{}", lines, lines == 1 ? "" : "s");
}

int map_range_decimals(const core::Scale& scale) {
    const double g = scale.effective_multiplier();
    // Zero and non-finite multipliers leave here because the logarithm below would have no usable
    // result for them.
    if (!std::isfinite(g) || g == 0 || std::fabs(g) >= 1) return 0;
    const double d = std::round(-std::log10(std::fabs(g)));
    return int(std::clamp(d, 0.0, 4.0));
}

namespace {

template <typename T, typename F>
std::string map_join(const T& items, F&& text) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += text(item);
    }
    return out;
}

}  // namespace

// Address, name, kind, type, scale and access are shown for every register; the other rows appear
// only when they have something to say.
std::vector<MapInspectorRow> map_inspector_rows(const core::Register& r, core::AddressNotation notation) {
    std::vector<MapInspectorRow> rows;
    const auto add = [&](std::string_view label, std::string value, Tone tone) {
        rows.push_back(MapInspectorRow{std::string(label), std::move(value), tone});
    };
    add("address", register_address_text(r, notation), Tone::Number);
    add("name", r.name, Tone::Text);
    if (!r.label.empty()) add("label", r.label, Tone::String);
    add("kind", std::string(core::fmt_register_kind(r.kind)), Tone::Keyword);
    add("type", core::fmt_data_type(r.type), Tone::Keyword);
    if (map_register_has_order(r))
        add("order", fmt::format("{} \xC2\xB7 {}", core::fmt_word_order(r.order), word_order_description(r.order)),
            Tone::Keyword);
    add("scale", core::fmt_scale(r.scale), Tone::Number);
    if (r.offset != 0) add("offset", core::fmt_f64(r.offset), Tone::Number);
    if (!r.unit.empty()) add("unit", r.unit, Tone::String);
    add("access", r.writable ? "rw" : "r", Tone::Keyword);
    // One bound is enough for the row, and the missing one is drawn as a dash. Both bounds use the
    // same decimals, so with a multiplier of 0.1 the limits 5 and 60 read "5.0 … 60.0".
    if (r.min || r.max) {
        const int d = map_range_decimals(r.scale);
        const auto bound = [&](const std::optional<double>& v) {
            return v ? core::format_fixed_decimals(*v, d) : std::string("\xE2\x80\x94");
        };
        add("range", fmt::format("{} \xE2\x80\xA6 {}", bound(r.min), bound(r.max)), Tone::Number);
    }
    if (r.step) add("step", core::fmt_f64(*r.step), Tone::Number);
    if (r.accepts)
        add("accepts", fmt::format("{} \xE2\x80\xA6 {}", core::fmt_f64(r.accepts->first), core::fmt_f64(r.accepts->second)),
            Tone::Number);
    if (!r.sentinel.empty())
        add("sentinel", map_join(r.sentinel, [](std::int64_t v) { return std::to_string(v); }), Tone::Number);
    // The bit's address is written with this register's own kind, since the reference itself is
    // formatted from just an address and a bit.
    if (r.invalid_when)
        add("invalid when",
            fmt::format("bit {} of {}", r.invalid_when->bit,
                        core::format_register_address(r.invalid_when->address, r.kind, notation)),
            Tone::Text);
    if (r.group) add("group", *r.group, Tone::String);
    if (!r.bits.empty()) add("bits", map_join(r.bits, [](const std::string& b) { return b; }), Tone::Text);
    if (!r.enum_labels.empty())
        add("enum", map_join(r.enum_labels, [](const auto& e) { return fmt::format("{} {}", e.first, e.second); }),
            Tone::Text);
    if (r.note) add("note", *r.note, Tone::String);
    return rows;
}

}  // namespace korvel::app
