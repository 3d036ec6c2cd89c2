/*
 * Compares two register maps and lists what changed. Map fields come first, then added and altered
 * registers in the new map's order, then removed registers in the old map's order. pair_registers
 * decides which registers belong together; each unequal pair is turned into two JSON objects,
 * which are walked side by side so that only differing fields are reported. A field that is absent
 * on one side is reported with empty text for that side.
 */
#include "korvel/core/map_diff.hpp"

#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "korvel/core/map_json.hpp"

namespace korvel::core {

namespace {

using nlohmann::json;

// Non-finite numbers have no JSON form; they become null (and so compare equal to each other).
json number(double v) {
    return std::isfinite(v) ? json(v) : json(nullptr);
}

// Appends compact JSON without spaces, calling itself for nested values. Integers have their own
// cases because a 64-bit value passed through a double could lose its low digits.
void append_text(const json& v, std::string& out) {
    switch (v.type()) {
        case json::value_t::null:
            out += "null";
            break;
        case json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case json::value_t::number_integer:
            fmt::format_to(std::back_inserter(out), "{}", v.get<std::int64_t>());
            break;
        case json::value_t::number_unsigned:
            fmt::format_to(std::back_inserter(out), "{}", v.get<std::uint64_t>());
            break;
        case json::value_t::number_float:
            append_json_number(out, v.get<double>());
            break;
        case json::value_t::string:
            append_json_string(out, v.get_ref<const std::string&>());
            break;
        case json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                append_text(e, out);
            }
            out.push_back(']');
            break;
        }
        case json::value_t::object: {
            // nlohmann's object is a std::map: its members already run in byte order of their names.
            out.push_back('{');
            bool first = true;
            for (const auto& [name, e] : v.items()) {
                if (!first) out.push_back(',');
                first = false;
                append_json_string(out, name);
                out.push_back(':');
                append_text(e, out);
            }
            out.push_back('}');
            break;
        }
        case json::value_t::binary:
        case json::value_t::discarded:
            out += "null";
            break;
    }
}

struct MapFieldText {
    const char* key;
    std::string (*text)(const Map&);
};

// Rows are reported in this order, and a map field without a row is never compared. A missing note
// and an empty one give the same text, so a change between them is not reported.
const MapFieldText kMapFields[] = {
    {"schema", [](const Map& m) { return fmt::format("{}", m.schema); }},
    {"title", [](const Map& m) { return m.title; }},
    {"category", [](const Map& m) { return m.category; }},
    {"address_base", [](const Map& m) { return fmt::format("{}", m.address_base); }},
    {"max_per_read", [](const Map& m) { return fmt::format("{}", m.max_per_read); }},
    {"note", [](const Map& m) { return m.note.value_or(std::string()); }},
};

void diff_registers(const Register& old_reg, const Register& new_reg, std::vector<MapChange>& out) {
    const json a = register_diff_fields(old_reg);
    const json b = register_diff_fields(new_reg);
    // These are references into a and b, not copies, so both objects must stay alive for the whole
    // walk.
    const auto& ao = a.get_ref<const json::object_t&>();
    const auto& bo = b.get_ref<const json::object_t&>();
    auto ai = ao.begin(), bi = bo.begin();
    auto report = [&](const std::string& key, const json* old_value, const json* new_value) {
        out.push_back(map_change::RegisterField{new_reg.name, key,
                                                old_value ? json_diff_text(*old_value) : std::string(),
                                                new_value ? json_diff_text(*new_value) : std::string()});
    };
    // Both objects are ordered by name: walk them together.
    while (ai != ao.end() || bi != bo.end()) {
        // With old keys address, label, name and new keys address, name, note, the walk compares
        // address, reports label as gone because it sorts before name, compares name, and then
        // reports note as new because the old side has run out.
        if (bi == bo.end() || (ai != ao.end() && ai->first < bi->first)) {
            report(ai->first, &ai->second, nullptr);
            ++ai;
        } else if (ai == ao.end() || bi->first < ai->first) {
            report(bi->first, nullptr, &bi->second);
            ++bi;
        } else {
            if (ai->second != bi->second) report(ai->first, &ai->second, &bi->second);
            ++ai, ++bi;
        }
    }
}

// The old register each new one is the same register as (none: added). Registers are the same only
// when their names are; among several of one name, those in the same table at the same address pair
// first, then the rest in their order.
std::vector<std::optional<std::size_t>> pair_registers(const std::vector<Register>& old_regs,
                                                       const std::vector<Register>& new_regs) {
    // The keys are views of the names inside old_regs, so that vector must not change while this
    // table is in use.
    std::unordered_map<std::string_view, std::vector<std::size_t>> old_by_name;
    old_by_name.reserve(old_regs.size());
    for (std::size_t i = 0; i < old_regs.size(); ++i) old_by_name[old_regs[i].name].push_back(i);

    std::vector<std::optional<std::size_t>> partner(new_regs.size());
    std::vector<bool> taken(old_regs.size(), false);
    std::vector<std::size_t> later;  // new registers of a shared name without a twin at their address
    for (std::size_t i = 0; i < new_regs.size(); ++i) {
        const auto it = old_by_name.find(new_regs[i].name);
        if (it == old_by_name.end()) continue;
        const std::vector<std::size_t>& same_name = it->second;
        // A name that occurs once in the old map pairs without regard to address or kind, so a
        // moved register shows up as a changed address, not as a removal and an addition. If the
        // new map repeats the name, the first one takes the partner and the others end up as
        // added.
        if (same_name.size() == 1 && !taken[same_name[0]]) {
            partner[i] = same_name[0];
            taken[same_name[0]] = true;
            continue;
        }
        for (std::size_t k : same_name) {
            if (!taken[k] && old_regs[k].kind == new_regs[i].kind && old_regs[k].address == new_regs[i].address) {
                partner[i] = k;
                taken[k] = true;
                break;
            }
        }
        if (!partner[i]) later.push_back(i);
    }
    // The leftovers wait until every exact match has been claimed. With old registers of one name
    // at 10 and 20 and new ones at 30 and 20 in the same table, 20 pairs with 20 first and 30 then
    // takes 10; in a single pass 30 could have taken a partner that fits a later register.
    for (std::size_t i : later) {
        // The find cannot miss, because only names already found in the table were put in this
        // list.
        for (std::size_t k : old_by_name.find(new_regs[i].name)->second) {
            if (!taken[k]) {
                partner[i] = k;
                taken[k] = true;
                break;
            }
        }
    }
    return partner;
}

}  // namespace

std::string json_diff_text(const json& value) {
    std::string out;
    append_text(value, out);
    return out;
}

// Fields at their default value are left out, so setting one back to its default is reported with
// empty new text. Address, name and type are always present.
json register_diff_fields(const Register& r) {
    json o = json::object();
    o["address"] = r.address;
    o["name"] = r.name;
    if (!r.label.empty()) o["label"] = r.label;
    if (r.kind != RegisterKind::Holding) o["kind"] = std::string(fmt_register_kind(r.kind));
    o["type"] = fmt_data_type(r.type);
    if (r.order != WordOrder::ABCD) o["order"] = std::string(fmt_word_order(r.order));
    // The test is on the effective multiplier, so any scale that works out to exactly 1 is
    // omitted, whatever its kind.
    if (r.scale.effective_multiplier() != 1.0)
        o["scale"] = json::object({{r.scale.kind == ScaleKind::Mul ? "mul" : "div", number(r.scale.factor)}});
    if (r.offset != 0.0) o["offset"] = number(r.offset);
    if (!r.unit.empty()) o["unit"] = r.unit;
    if (r.writable) o["writable"] = true;
    if (r.min) o["min"] = number(*r.min);
    if (r.max) o["max"] = number(*r.max);
    if (r.step) o["step"] = number(*r.step);
    if (r.accepts) o["accepts"] = json::array({number(r.accepts->first), number(r.accepts->second)});
    if (!r.bits.empty()) o["bits"] = r.bits;
    if (!r.enum_labels.empty()) {
        json labels = json::object();
        // JSON member names are strings, so the labels sort as text here: "10" comes before "2".
        for (const auto& [key, label] : r.enum_labels) labels[fmt::format("{}", key)] = label;
        o["enum"] = std::move(labels);
    }
    if (!r.sentinel.empty()) o["sentinel"] = r.sentinel;
    if (r.invalid_when)
        o["invalid_when"] =
            json::object({{"address", r.invalid_when->address}, {"bit", r.invalid_when->bit}});
    if (r.group) o["group"] = *r.group;
    if (r.note) o["note"] = *r.note;
    return o;
}

std::vector<MapChange> diff_maps(const Map& old_map, const Map& new_map) {
    std::vector<MapChange> out;
    for (const auto& f : kMapFields) {
        std::string a = f.text(old_map), b = f.text(new_map);
        if (a != b) out.push_back(map_change::MapField{f.key, std::move(a), std::move(b)});
    }

    const std::vector<std::optional<std::size_t>> partner = pair_registers(old_map.registers, new_map.registers);
    // Marks the old registers that found a partner; those left unmarked are reported as removed at
    // the end.
    std::vector<bool> old_paired(old_map.registers.size(), false);
    for (std::size_t i = 0; i < new_map.registers.size(); ++i) {
        const Register& r = new_map.registers[i];
        if (!partner[i]) {
            out.push_back(map_change::RegisterAdded{r});
            continue;
        }
        old_paired[*partner[i]] = true;
        const Register& was = old_map.registers[*partner[i]];
        // Equal registers skip the building of two JSON objects. An unequal pair can add several
        // entries, one for each differing field.
        if (!(was == r)) diff_registers(was, r, out);
    }
    for (std::size_t i = 0; i < old_map.registers.size(); ++i)
        if (!old_paired[i]) out.push_back(map_change::RegisterRemoved{old_map.registers[i]});
    return out;
}

}  // namespace korvel::core
