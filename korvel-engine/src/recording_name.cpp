/*
 * Turns a connection id into a name part for the recording files: letters, digits, other numbers
 * and underscores stay as their original UTF-8 bytes, and every other code point becomes a dash.
 */
#include "korvel/engine/recording_name.hpp"

#include <unicode/uchar.h>

#include "korvel/core/text.hpp"

namespace korvel::engine {

namespace {

bool is_slug_char(char32_t c) {
    if (c == U'_') return true;
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(u)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string recording_slug(std::string_view connection_id) {
    std::string s;
    std::size_t i = 0;
    while (i < connection_id.size()) {
        const std::size_t at = i;
        const char32_t c = core::next_code_point(connection_id, i);
        if (c != U'\uFFFD' && is_slug_char(c)) {
            s.append(connection_id.substr(at, i - at));
        } else {
            s.push_back('-');
        }
    }
    // Only the outer dashes are trimmed: " PLC 1/a " becomes "-PLC-1-a-" and then "PLC-1-a". An id
    // with nothing usable, or an empty one, gives "connection".
    const std::size_t b = s.find_first_not_of('-');
    if (b == std::string::npos) return "connection";
    const std::size_t e = s.find_last_not_of('-');
    return s.substr(b, e - b + 1);
}

}  // namespace korvel::engine
