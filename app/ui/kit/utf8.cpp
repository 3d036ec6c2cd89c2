#include "ui/kit/utf8.hpp"

#include "korvel/core/text.hpp"

// The kit's headers stay free of the core; its sources read text by the core's one rule.
namespace korvel::ui {

char32_t next_code_point(std::string_view s, std::size_t& i) {
    return core::next_code_point(s, i);
}

void append_utf8(std::string& out, char32_t c) {
    core::append_utf8(out, c);
}

}  // namespace korvel::ui
