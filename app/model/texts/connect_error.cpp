#include "model/texts/connect_error.hpp"

#include <array>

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

// Only ASCII letters change; bytes of multi-byte characters stay as they are.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view title_of(std::string_view error) {
    const std::string lower = ascii_lower(error);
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
