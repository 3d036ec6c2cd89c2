#pragma once
// Structural comparison of two versions of a register map: the map's own fields as texts,
// registers paired by name (several of one name: those in the same table at the same address first,
// then in their order), and a changed register member by member through its JSON object.
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel/core/map.hpp"

namespace korvel::core {

namespace map_change {
// A field of the map itself differs ("schema", "title", "category", "address_base", "max_per_read", "note").
struct MapField {
    std::string key;
    std::string old_text;
    std::string new_text;
    bool operator==(const MapField&) const = default;
};
// The new map has a register whose name the old map lacks.
struct RegisterAdded {
    Register reg;
    bool operator==(const RegisterAdded&) const = default;
};
// The old map has a register whose name the new map lacks.
struct RegisterRemoved {
    Register reg;
    bool operator==(const RegisterRemoved&) const = default;
};
// One member of a register's JSON object differs; an empty text means absent on that side.
struct RegisterField {
    std::string name;
    std::string key;
    std::string old_text;
    std::string new_text;
    bool operator==(const RegisterField&) const = default;
};
}  // namespace map_change

using MapChange = std::variant<map_change::MapField, map_change::RegisterAdded, map_change::RegisterRemoved,
                               map_change::RegisterField>;

// The differences from `old_map` to `new_map`: map fields first, then added registers and changed
// members in the new map's order, then removed registers in the old map's order. Never fails.
std::vector<MapChange> diff_maps(const Map& old_map, const Map& new_map);

// The register's JSON object as the comparison sees it: members left out at their defaults,
// non-finite numbers as null, members in byte order of their names.
nlohmann::json register_diff_fields(const Register& reg);

// Compact text of a JSON value (no blanks), numbers and strings written as in a map file.
std::string json_diff_text(const nlohmann::json& value);

}  // namespace korvel::core
