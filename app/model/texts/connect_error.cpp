/*
 * Maps the free text of a connect error to fixed wording by searching it for known pieces.
 * `connect_failure_words` does the lookup and the other functions build on its result. The raw
 * error text is passed on only when no rule matches, so a recognised error shows its title alone.
 */
#include "model/texts/connect_error.hpp"

#include <array>
#include <initializer_list>

#include "korvel/core/text.hpp"

namespace korvel::app {

namespace {

// Pieces must be lower case, since they are searched for in lowered text.
struct Rule {
    std::initializer_list<std::string_view> pieces;
    ConnectFailureWords words;
};

// The first rule with a match wins.
const Rule kRules[] = {
    {{"host key mismatch"}, {"host key changed", "SSH host key changed"}},
    {{"refused"}, {"refused", "Connection refused"}},
    {{"in use", "busy", "addrinuse"}, {"port in use", "Port in use"}},
    {{"permission", "access is denied", "eacces"}, {"no permission", "Permission denied"}},
    {{"no such", "not found", "cannot find"}, {"not found", "Port not found"}},
    {{"timed out", "timeout"}, {"timeout", "Connection timed out"}},
    {{"unreachable"}, {"unreachable", "Host unreachable"}},
};

}  // namespace

ConnectFailureWords connect_failure_words(std::string_view error) {
    const std::string lower = core::to_ascii_lower(error);
    for (const Rule& rule : kRules)
        for (std::string_view piece : rule.pieces)
            if (lower.find(piece) != std::string::npos) return rule.words;
    return {"failed", "Connection failed"};
}

std::string connect_failure_reason(std::string_view error, std::string_view subject) {
    // Relies on "failed" being the word of the fallback alone; a rule using it would bring the raw
    // text back.
    if (connect_failure_words(error).word != "failed") return {};
    std::string_view reason = core::trim(error);
    // The separator must follow the subject directly, so COM1 is not cut from "COM10: bad mode".
    if (!subject.empty() && reason.starts_with(subject) && reason.substr(subject.size()).starts_with(": "))
        reason = core::trim(reason.substr(subject.size() + 2));
    return std::string(reason);
}

std::string connect_problem_title(std::string_view error, std::string_view subject) {
    std::string out(connect_failure_words(error).title);
    const std::string reason = connect_failure_reason(error, subject);
    if (!reason.empty()) {
        out += ": ";
        out += reason;
    }
    return out;
}

std::string classify_connect_error(std::string_view error, std::optional<std::string_view> endpoint) {
    std::string out(connect_failure_words(error).title);
    if (endpoint) {
        out += ' ';
        out += *endpoint;
    }
    return out;
}

}  // namespace korvel::app
