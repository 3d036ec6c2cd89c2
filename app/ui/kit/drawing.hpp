#pragma once
// Small painting routines many views share: an icon glyph in a square, a faint note, a colour chip with
// a short label, a tinted text chip, a hatched rect, a count with its caption, and the notice line of
// information, warnings and errors. None keeps state between frames.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/fonts.hpp"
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

// A small rounded label: its text on a tint, with a mark before the text (a glyph, or a square dot) and
// a glyph after it, each optional.
struct TextChip {
    std::string_view text;
    TextStyleFont style = text_style::caption;
    Color32 color;                       // the text's
    Color32 fill = Color32{0, 0, 0, 0};  // fully transparent: none
    float height = 18;
    float radius = 4;
    float pad_left = 6, pad_right = 6;  // from the ends to what they hold
    float max_width = 0;                // the text is cut with "…" to keep the chip this wide; 0: none
    std::string_view glyph;             // 12 pt, centred 4 px past the left padding; empty: none
    Color32 glyph_color;
    std::optional<Color32> dot;  // instead of a glyph: an 8 px square with 2 px corners
    float mark = 0;              // the room the glyph or dot takes before the text
    std::string_view trailing;   // 12 pt in `glyph_color`, centred `trailing_centre` from the right end
    float trailing_centre = 0;
};
// How wide the chip is: its paddings, mark and text.
float text_chip_width(const TextChip& chip);

// ---- Painting ----

// `r` filled with `fill` (no border) and `text` centred in it, in `chip_text_color`; the text's layout is
// kept in `layouts` when one is given (chips drawn every frame).
void paint_chip_rect(Painter& painter, const Rect& r, Color32 fill, std::string_view text, bool compact,
                     TextLayoutCache* layouts = nullptr);
// The chip's text as `paint_chip_rect` lays it out, for a caller that keeps the layout itself.
TextJob chip_text_job(std::string_view text, bool compact);
// The same chip with its text laid out from `chip_text_job` (none: no text).
void paint_chip_rect(Painter& painter, const Rect& r, Color32 fill, const Galley* text, bool compact);

// The chip with its left end at `left`, centred on `mid`; its rect.
Rect paint_text_chip(Painter& painter, const TextChip& chip, float left, float mid);

// `r` filled with `fill` (corners of `radius`) and crossed, within its bounds, by 1.5 px lines in
// `stripe` rising to the right, 5 px apart.
void paint_hatch(Painter& painter, const Rect& r, Color32 fill, Color32 stripe, float radius = 0);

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

// A row as wide as its parts and as high as the taller: a 14 pt glyph in `color` through `paint_icon`,
// then 8 px on, the text; both centred on the row.
void glyph_galley_row(Ui& ui, std::string_view glyph, Color32 color, const Galley& text);

}  // namespace korvel::ui
