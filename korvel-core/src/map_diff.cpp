#include "korvel/core/map_diff.hpp"

#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "korvel/core/map_json.hpp"

namespace korvel::core {

namespace {

using nlohmann::json;

// Non-finite numbers have no JSON form; they become null (and so compare equal to each other).
json number(double v) {
    return std::isfinite(v) ? json(v) : json(nullptr);
}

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

}  // namespace

std::string json_diff_text(const json& value) {
    std::string out;
    append_text(value, out);
    return out;
}

json register_diff_fields(const Register& r) {
    json o = json::object();
    o["address"] = r.address;
    o["name"] = r.name;
    if (!r.label.empty()) o["label"] = r.label;
    if (r.kind != RegisterKind::Holding) o["kind"] = std::string(fmt_register_kind(r.kind));
    o["type"] = fmt_data_type(r.type);
    if (r.order != WordOrder::ABCD) o["order"] = std::string(fmt_word_order(r.order));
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

    // The partner of a new register is the first old register of the same name.
    std::unordered_map<std::string_view, const Register*> old_by_name;
    old_by_name.reserve(old_map.registers.size());
    for (const auto& r : old_map.registers) old_by_name.emplace(r.name, &r);

    for (const auto& r : new_map.registers) {
        auto it = old_by_name.find(r.name);
        if (it == old_by_name.end())
            out.push_back(map_change::RegisterAdded{r});
        else if (!(*it->second == r))
            diff_registers(*it->second, r, out);
    }

    std::unordered_set<std::string_view> new_names;
    new_names.reserve(new_map.registers.size());
    for (const auto& r : new_map.registers) new_names.insert(r.name);
    for (const auto& r : old_map.registers)
        if (!new_names.contains(r.name)) out.push_back(map_change::RegisterRemoved{r});
    return out;
}

}  // namespace korvel::core
