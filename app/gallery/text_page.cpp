// Laid-out text: a wrapped galley of several sections, rows cut with "…", the three alignments, breaking
// anywhere, and a forced row height.
#include <string>
#include <string_view>
#include <utility>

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
using ui::ThemeColors;

// Shows text layout in two columns of captioned blocks. Most blocks go the same way: sections fill
// a job, the job is laid out into a galley, and only then is space taken, because the box needs
// the galley's height. Jobs are rebuilt on each frame from the current theme, so a change of
// colours shows at once. Two columns with a margin before, between and after them need 2 × 340 + 3
// × 20 = 740 of width.
constexpr float kMargin = 20;
constexpr float kTextColumn = 340;  // each column's width
constexpr float kBlockGap = 18;   // between a block and the next caption
constexpr float kCaptionGap = 6;  // between a caption and its block

ui::TextSection section(ui::TextStyleFont style, Color32 colour, std::string_view text,
                        bool underline = false) {
    ui::TextSection s = ui::text_section(text, style, colour);
    s.underline = underline;
    return s;
}

// Leaves the wrap width and the row limit to the caller. Seven sections mix fonts, sizes and
// colours within one paragraph, and the line break inside the sixth forces a new row in the middle
// of a section.
ui::TextJob mixed_job(const ThemeColors& t) {
    ui::TextJob job;
    job.sections = {
        section(ui::text_style::heading, t.text, "Holding registers "),
        section(ui::text_style::body, t.text, "of unit 17 are read every "),
        section(ui::text_style::monospace, t.accent_value, "250 ms"),
        section(ui::text_style::body, t.text, " and shown in the grid. Values that change are marked; "),
        section(ui::text_style::body, t.link, "open the map", true),
        section(ui::text_style::body, t.text,
                " to give them names and units.\nA line break starts this row. "),
        section(ui::text_style::small, t.text_muted, "Small muted text closes the paragraph."),
    };
    return job;
}

// A caption in the small style, then the block below it.
void caption(ui::Ui& column, std::string_view text) {
    const ui::TextStyleFont f = ui::text_style::small;
    // Takes the whole available width but only the font's size in height; the column's spacing
    // then sets the gap to the block.
    const Rect r = column.allocate_rect(ui::Size{column.available_width(), f.size});
    column.painter().text(Point{r.x, r.y}, ui::font(f), f.size, column.theme().text_muted, text);
}

// The next block: a galley on a subtle box of the width it was laid out in, then a gap.
void boxed(ui::Ui& column, const ui::Galley& g, float box_width) {
    // The width has to be the wrap width of the galley's job, not the width of its text: the box
    // then shows where rows had to break and what they are aligned to.
    const Rect box = column.allocate_rect(ui::Size{box_width, g.height});
    // The fill goes first, or it would cover the text.
    column.painter().fill(box, column.theme().fill_subtle, 2);
    ui::paint_galley(column.painter(), g, Point{box.x, box.y});
    column.add_space(kBlockGap);
}

}  // namespace

void draw_text_page(ui::Ui& ui) {
    const ThemeColors& t = ui.theme();
    // 320, which leaves 20 of the column free beside each box; the half-width blocks use 160.
    const float wrap = kTextColumn - 20;
    const Rect area = ui.max_rect();
    const float height = area.height - 2 * kMargin;

    // Left column: wrapping and eliding one paragraph of mixed sections.
    ui::Ui left =
        ui.child(Rect{area.x + kMargin, area.y + kMargin, kTextColumn, height}, ui::Flow::TopDown, 1);
    left.set_spacing(0, kCaptionGap);
    ui::TextJob job = mixed_job(t);
    job.wrap_width = wrap;
    caption(left, "Sections wrapped at the box's width");
    boxed(left, ui::layout_text(job), wrap);

    // The job from the block above is laid out again with only the row limit changed, so the two
    // boxes differ by the cut alone. Setting the limit any earlier would cut the first box too.
    job.max_rows = 2;
    caption(left, "At most two rows, cut with \xE2\x80\xA6");
    boxed(left, ui::layout_text(job), wrap);

    ui::TextJob one_row = mixed_job(t);
    one_row.wrap_width = wrap / 2;
    one_row.max_rows = 1;
    caption(left, "One row in half the width");
    boxed(left, ui::layout_text(one_row), wrap / 2);

    ui::TextJob anywhere;
    anywhere.sections = {section(ui::text_style::monospace, t.code_number,
                                 "01 03 00 6B 00 03 74 17 0A 1F 40 00 00 7F FF 80 00 12 34 56 78 9A BC")};
    anywhere.wrap_width = wrap / 2;
    // Lets a row end inside a byte pair instead of only at the spaces between pairs.
    anywhere.break_mode = ui::TextBreak::Anywhere;
    caption(left, "Broken anywhere");
    boxed(left, ui::layout_text(anywhere), wrap / 2);

    // Right column: alignment and a forced row height.
    ui::Ui right = ui.child(Rect{area.x + 2 * kMargin + kTextColumn, area.y + kMargin, kTextColumn, height},
                            ui::Flow::TopDown, 2);
    right.set_spacing(0, kCaptionGap);
    const std::pair<ui::TextAlign, std::string_view> aligns[] = {
        {ui::TextAlign::Left, "Left aligned"},
        {ui::TextAlign::Center, "Centred"},
        {ui::TextAlign::Right, "Right aligned"},
    };
    for (const auto& [align, name] : aligns) {
        ui::TextJob aligned;
        // The forced break leaves a short last row, where the three alignments are easiest to tell
        // apart.
        aligned.sections = {
            section(ui::text_style::body, t.text,
                    "Every row of the galley is placed on its own, inside the width it was laid "
                    "out in.\nShort row")};
        aligned.wrap_width = wrap;
        aligned.align = align;
        caption(right, name);
        boxed(right, ui::layout_text(aligned), wrap);
    }

    ui::TextJob rows;
    rows.sections = {
        section(ui::text_style::body, t.text, "Rows of a forced height,\ntheir text centred in them,\n"),
        section(ui::text_style::monospace, t.accent_value, "whatever the font.")};
    rows.row_height = 24;
    caption(right, "Forced row height");
    const ui::Galley g = ui::layout_text(rows);
    // Done by hand instead of through boxed, which fills the block with one colour and would hide
    // the row edges.
    const Rect box = right.allocate_rect(ui::Size{wrap, g.height});
    // Stripes each row by the galley's own top and height, so the bands show the real row bounds:
    // rows 0 and 2 are subtle, row 1 is sunken. The text is painted after them.
    for (std::size_t i = 0; i < g.rows.size(); ++i)
        right.painter().fill(Rect{box.x, box.y + g.rows[i].top, box.width, g.rows[i].height},
                             i % 2 == 0 ? t.fill_subtle : t.fill_sunken);
    ui::paint_galley(right.painter(), g, Point{box.x, box.y});
}

}  // namespace korvel::gallery
