/*
 * Lower-cases text for the palette, derives each row's search string from it and resets the
 * palette when it opens.
 */
#include "model/actions/ui_state.hpp"

#include <utility>

#include <unicode/uchar.h>

#include "korvel/core/text.hpp"

namespace korvel::app {

std::string to_lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t c = core::next_code_point(text, i);
        // U+FFFD marks undecodable bytes, but the text may also contain that character itself, as
        // the three bytes EF BF BD. Only the latter goes on to be lower-cased.
        if (c == 0xFFFD && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
            out.append(text.substr(start, i - start));  // not valid UTF-8: keep the bytes
            continue;
        }
        core::append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    }
    return out;
}

PaletteItem::PaletteItem(std::string group_, Glyph icon_, std::string title_, std::string detail_)
    : group(std::move(group_)), icon(icon_), title(std::move(title_)), detail(std::move(detail_)) {
    search = to_lower_text(title);
    // Measured after lower-casing, which can change the byte count: the two bytes of U+0130 become
    // a single i.
    title_len = search.size();
    search.push_back(' ');
    search += to_lower_text(detail);
}

void open_palette(PaletteState& palette) {
    palette.open = true;
    palette.focus = true;
    palette.query.clear();
    palette.selected = 0;
}

}  // namespace korvel::app
