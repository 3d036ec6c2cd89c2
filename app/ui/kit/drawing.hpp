#pragma once
// Small painting routines many views share: an icon glyph in a square, a faint note, a colour chip with
// a short label, a count with its caption, and the notice line of information, warnings and errors.
// None keeps state between frames.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Pure parts ----

// The icon font's character for a glyph; empty for none.
std::string_view glyph_text(Glyph glyph);

// The decimal digits of a count, most significant first: no sign, no grouping.
std::string count_digits(std::uint64_t count);

// A notice's kind selects its glyph only; the caller passes the icon's colour (by convention `link`
// for information, `warning` for a warning, `danger` for an error).
enum class NoticeKind : std::uint8_t { Info = 0, Warning = 1, Error = 2 };
std::string_view notice_glyph(NoticeKind kind);

// What a notice line shows, for one paint.
struct Notice {
    NoticeKind kind = NoticeKind::Info;
    Color32 icon_color;
    std::string_view title;  // may be empty
    const ThemeColors& theme;
    std::string_view detail;
};

// The notice's text as one layout: the title (when there is one), then the detail on the same line
// after a 4 px space. Not wrapped yet and never limited in rows; "…" marks an overflow.
TextJob notice_text_job(std::string_view title, std::string_view detail, const ThemeColors& theme);

// Chip label text: the one colour that is fixed rather than the theme's, dark on every chip fill.
inline constexpr Color32 chip_text_color = Color32::rgb(0x15, 0x16, 0x1A);

struct ChipLook {
    float radius = 0;
    float text_size = 0;  // points, "inter-semibold"
    bool operator==(const ChipLook&) const = default;
};
ChipLook chip_look(bool compact);

// ---- Painting ----

// `r` filled with `fill` (no border) and `text` centred in it, in `chip_text_color`; the text's layout is
// kept in `layouts` when one is given (chips drawn every frame).
void paint_chip_rect(Painter& painter, const Rect& r, Color32 fill, std::string_view text, bool compact,
                     TextLayoutCache* layouts = nullptr);
// The chip's text as `paint_chip_rect` lays it out, for a caller that keeps the layout itself.
TextJob chip_text_job(std::string_view text, bool compact);
// The same chip with its text laid out from `chip_text_job` (none: no text).
void paint_chip_rect(Painter& painter, const Rect& r, Color32 fill, const Galley* text, bool compact);

// ---- Widgets ----

// A size × size square sensing hovering only, with `glyph` centred in it in the icon font; a square
// outside the clip is reserved but not painted.
Response paint_icon(Ui& ui, std::string_view glyph, Color32 color, float size);

// A wrapping 12 pt note in `text_faint`, padded 12 px left and right and 10 px above and below.
void faint_note(Ui& ui, std::string_view text);

// The count as plain digits, then its caption, in one row.
void count_caption(Ui& ui, std::uint64_t count, const ThemeColors& theme, std::string_view caption);

// The kind's glyph in the icon colour, then the title and detail as one block that wraps at the
// row's remaining width.
void show_notice_line(Ui& ui, const Notice& notice);

}  // namespace korvel::ui
