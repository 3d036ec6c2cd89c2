/*
 * Turns the part of a frame that a byte lies in into a text colour and an underline, and builds
 * text sections with that look. The section function takes its look from the switch, so a colour
 * changed there reaches callers of both.
 */
#include "ui/views/frame_bytes.hpp"

namespace korvel::ui {

FrameByteLook frame_byte_look(core::FramePart part, const ThemeColors& theme) {
    switch (part) {
        case core::FramePart::Address:
            return {theme.accent_value, false, theme.outline};
        case core::FramePart::Transaction:
        case core::FramePart::Protocol:
        case core::FramePart::Length:
        case core::FramePart::UnitId:
            return {theme.code_name, false, theme.outline};
        case core::FramePart::Function:
            return {theme.code_keyword, false, theme.outline};
        case core::FramePart::Crc:
            return {theme.text_faint, true, theme.outline};
        // Data leaves the switch and shares the muted look below, which also covers a value that
        // no case names.
        case core::FramePart::Data:
            break;
    }
    return {theme.text_muted, false, theme.outline};
}

TextSection frame_byte_section(std::string_view text, TextStyleFont style, core::FramePart part,
                               const ThemeColors& theme, float leading_space) {
    const FrameByteLook look = frame_byte_look(part, theme);
    TextSection s = text_section(text, style, look.color, leading_space);
    s.underline = look.underline;
    if (look.underline) s.underline_color = look.underline_color;
    return s;
}

}  // namespace korvel::ui
