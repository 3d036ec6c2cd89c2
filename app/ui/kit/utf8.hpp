#pragma once
// Stepping through UTF-8 text, by the rule every text of the program is read with: an invalid
// sequence stands for U+FFFD and covers one byte, so no character after it is lost.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::ui {

// Decodes the code point at s[i] and moves i past it.
char32_t next_code_point(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t c);

}  // namespace korvel::ui
