// Laid-out text: a wrapped galley of several sections, rows cut with "…", the three alignments, breaking
// anywhere, and a forced row height.
#include <string>
#include <string_view>

#include "gallery/gallery.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::gallery {
namespace {

using ui::Color32;
using ui::Painter;
using ui::Point;
using ui::Rect;
using ui::TextStyle;
using ui::ThemeColors;

constexpr float kMargin = 20;
constexpr float kColumn = 340;    // each column's width
constexpr float kBlockGap = 18;   // between a block and the next caption
constexpr float kCaptionGap = 6;  // between a caption and its block

ui::TextSection section(TextStyle style, Color32 colour, std::string text, bool underline = false) {
    const ui::TextStyleFont f = ui::text_style_font(style);
    ui::TextSection s;
    s.text = std::move(text);
    s.font = ui::font(f.family, f.size);
    s.size = f.size;
    s.color = colour;
    s.underline = underline;
    return s;
}

ui::TextJob mixed_job(const ThemeColors& t) {
    ui::TextJob job;
    job.sections = {
        section(TextStyle::Heading, t.text, "Holding registers "),
        section(TextStyle::Body, t.text, "of unit 17 are read every "),
        section(TextStyle::Monospace, t.accent_value, "250 ms"),
        section(TextStyle::Body, t.text, " and shown in the grid. Values that change are marked; "),
        section(TextStyle::Body, t.link, "open the map", true),
        section(TextStyle::Body, t.text, " to give them names and units.\nA line break starts this row. "),
        section(TextStyle::Small, t.text_muted, "Small muted text closes the paragraph."),
    };
    return job;
}

// A block's caption, then the block's top.
float caption(Painter& p, float x, float y, const ThemeColors& t, std::string_view text) {
    const ui::TextStyleFont f = ui::text_style_font(TextStyle::Small);
    p.text(Point{x, y}, ui::font(f.family, f.size), f.size, t.text_muted, text);
    return y + f.size + kCaptionGap;
}

// A galley on a subtle box of the width it was laid out in; returns the y below the block.
float boxed(Painter& p, const ui::Galley& g, float x, float y, float box_width, const ThemeColors& t) {
    const Rect box{x, y, box_width, g.height};
    p.fill(box, t.fill_subtle, 2);
    ui::paint_galley(p, g, Point{x, y});
    return y + g.height + kBlockGap;
}

}  // namespace

void draw_text_page(Painter& p, const Rect& area) {
    const ThemeColors& t = ui::current_theme();
    const float wrap = kColumn - 20;

    // Left column: wrapping and eliding one paragraph of mixed sections.
    float x = area.x + kMargin;
    float y = area.y + kMargin;
    ui::TextJob job = mixed_job(t);
    job.wrap_width = wrap;
    y = caption(p, x, y, t, "Sections wrapped at the box's width");
    y = boxed(p, ui::layout_text(job), x, y, wrap, t);

    job.max_rows = 2;
    y = caption(p, x, y, t, "At most two rows, cut with \xE2\x80\xA6");
    y = boxed(p, ui::layout_text(job), x, y, wrap, t);

    ui::TextJob one_row = mixed_job(t);
    one_row.wrap_width = wrap / 2;
    one_row.max_rows = 1;
    y = caption(p, x, y, t, "One row in half the width");
    y = boxed(p, ui::layout_text(one_row), x, y, wrap / 2, t);

    ui::TextJob anywhere;
    anywhere.sections = {section(TextStyle::Monospace, t.code_number,
                                 "01 03 00 6B 00 03 74 17 0A 1F 40 00 00 7F FF 80 00 12 34 56 78 9A BC")};
    anywhere.wrap_width = wrap / 2;
    anywhere.break_mode = ui::TextBreak::Anywhere;
    y = caption(p, x, y, t, "Broken anywhere");
    boxed(p, ui::layout_text(anywhere), x, y, wrap / 2, t);

    // Right column: alignment and a forced row height.
    x = area.x + kMargin + kColumn + kMargin;
    y = area.y + kMargin;
    const std::pair<ui::TextAlign, std::string_view> aligns[] = {
        {ui::TextAlign::Left, "Left aligned"},
        {ui::TextAlign::Center, "Centred"},
        {ui::TextAlign::Right, "Right aligned"},
    };
    for (const auto& [align, name] : aligns) {
        ui::TextJob aligned;
        aligned.sections = {section(TextStyle::Body, t.text,
                                    "Every row of the galley is placed on its own, "
                                    "inside the width it was laid out in.\nShort row")};
        aligned.wrap_width = wrap;
        aligned.align = align;
        y = caption(p, x, y, t, name);
        y = boxed(p, ui::layout_text(aligned), x, y, wrap, t);
    }

    ui::TextJob rows;
    rows.sections = {
        section(TextStyle::Body, t.text, "Rows of a forced height,\ntheir text centred in them,\n"),
        section(TextStyle::Monospace, t.accent_value, "whatever the font.")};
    rows.row_height = 24;
    y = caption(p, x, y, t, "Forced row height");
    const ui::Galley g = ui::layout_text(rows);
    for (std::size_t i = 0; i < g.rows.size(); ++i)
        p.fill(Rect{x, y + g.rows[i].top, wrap, g.rows[i].height},
               i % 2 == 0 ? t.fill_subtle : t.fill_sunken);
    ui::paint_galley(p, g, Point{x, y});
}

}  // namespace korvel::gallery
