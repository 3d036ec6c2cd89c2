#include "model/texts/connect_error.hpp"

#include <array>

#include "korvel/core/text.hpp"

namespace korvel::app {

namespace {

struct Rule {
    std::array<std::string_view, 2> pieces;  // an empty piece matches nothing
    std::string_view title;
};

// The first rule with a match wins.
constexpr std::array<Rule, 4> kRules{{
    {{"refused", ""}, "Connection refused"},
    {{"timed out", "timeout"}, "Connection timed out"},
    {{"permission denied", ""}, "Permission denied"},
    {{"no such file", "not found"}, "Port not found"},
}};

std::string_view title_of(std::string_view error) {
    const std::string lower = core::to_ascii_lower(error);
    for (const Rule& rule : kRules)
        for (std::string_view piece : rule.pieces)
            if (!piece.empty() && lower.find(piece) != std::string::npos) return rule.title;
    return "Connection failed";
}

}  // namespace

std::string classify_connect_error(std::string_view error, std::optional<std::string_view> endpoint) {
    std::string out(title_of(error));
    if (endpoint) {
        out += ' ';
        out += *endpoint;
    }
    return out;
}

}  // namespace korvel::app
