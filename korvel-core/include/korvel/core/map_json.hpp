#pragma once
// Register-map documents as JSON text: the strict reader of a document and its byte-exact writer.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"

namespace korvel::core {

// Why a map document could not be read.
struct MapLoadError {
    // The JSON reader's description of the first problem, with its line and column.
    struct Json {
        std::string text;
        bool operator==(const Json&) const = default;
    };
    // The document's schema is higher than the one this version understands.
    struct SchemaTooNew {
        std::uint32_t schema = 0;
        bool operator==(const SchemaTooNew&) const = default;
    };
    std::variant<Json, SchemaTooNew> kind;
    bool operator==(const MapLoadError&) const = default;
};

// The highest document schema this version reads.
inline constexpr std::uint32_t supported_map_schema = 1;

// Reads a whole document (object or array form). No partial map is ever returned.
Result<Map, MapLoadError> map_from_json(std::string_view text);

// "map JSON: {}" or "map schema {} is newer than this version understands ({})".
std::string fmt_map_load_error(const MapLoadError& e);

// The document text: UTF-8, fixed layout, keys at their default left out, ending in one line feed.
std::string map_to_json(const Map& map);

// The JSON form of a number with a fraction: shortest round-trip digits, plain notation while the
// decimal exponent is from -5 to 15 (whole numbers end in ".0"), otherwise "1e+16" / "1.5e-7";
// "0.0", "-0.0"; a non-finite value is "null".
std::string json_number_text(double v);
void append_json_number(std::string& out, double v);
// A JSON string with the writer's escapes (\" \\ \b \t \n \f \r, other controls as \u00xx);
// everything else is written as UTF-8, bytes that are not valid UTF-8 as U+FFFD.
void append_json_string(std::string& out, std::string_view s);
std::string json_string_text(std::string_view s);

}  // namespace korvel::core
