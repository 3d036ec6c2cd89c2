/*
 * Turns a cell rectangle and its content into one line of drawn text with optional icons. Text
 * takes the same path throughout: sections are gathered in a job, cut to the width the cell can
 * spare, laid out, then placed by the measured size of the result. The cut has to come before the
 * layout, whose elided flag then tells whether text was lost. The rich cell painters pass that
 * flag on to the tip themselves, while the typed cell painter returns it to its caller. No state
 * is kept here between calls.
 */
#include "ui/kit/grid_cells.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/kit/hover_tip.hpp"
#include "ui/kit/paint_text.hpp"

namespace korvel::ui {
namespace {

using namespace grid_metrics;

// Looks for runs rather than rows, so a layout whose rows hold no runs also counts as empty.
bool empty_layout(const Galley& g) {
    for (const GalleyRow& row : g.rows)
        if (!row.runs.empty()) return false;
    return true;
}

void paint_icon_centred(Painter& p, Point centre, std::string_view glyph, Color32 c) {
    if (!glyph.empty()) paint_glyph(p, centre, kCellIconSize, c, glyph);
}

// A one-line text laid out and placed in a cell by its alignment. Returns whether it was cut short.
bool paint_cell_job(Painter& p, const Rect& cell, TextJob job, bool right_aligned) {
    cut_to_one_line(job, cell_text_limit(cell.width, 2 * kCellPadding));
    const Galley g = layout_text(job);
    // With nothing to draw the cell counts as not cut, so the rich cell painters raise no tip for
    // it.
    if (empty_layout(g)) return false;
    paint_galley(p, g,
                 Point{cell_text_x(cell, g.width, right_aligned, kCellPadding), cell_text_y(cell, g.height)});
    return g.elided;
}

std::string job_text(const TextJob& job) {
    std::string out;
    for (const TextSection& s : job.sections) {
        // A drawn gap between sections becomes one space in the plain text, and a gap before the
        // first text is dropped: "Name" and "hex" set 6 apart give "Name hex".
        if (s.leading_space > 0 && !out.empty()) out += ' ';
        out += s.text;
    }
    return out;
}

}  // namespace

// ---- Geometry ----

float cell_text_x(const Rect& cell, float text_width, bool right_aligned, float padding) {
    return right_aligned ? cell.x + cell.width - padding - text_width : cell.x + padding;
}

float cell_text_y(const Rect& cell, float height) {
    return cell.y + 0.5f * (cell.height - height);
}

float cell_text_limit(float cell_width, float reserved) {
    return std::max(cell_width - reserved, 0.0f);
}

float fit_column_width(float text_width, float minimum) {
    // A text 50.3 wide needs 50.3 + 20 + 2 = 72.3 and gets 73; rounding down could cut the very
    // sample the column was fitted to.
    const float fitted = std::ceil(text_width + 2 * kCellPadding + kFitSlack);
    if (std::isnan(minimum)) return fitted;
    return std::max(fitted, minimum);
}

TextStyleFont grid_cell_font(std::uint8_t kind) {
    if (kind == 0) return text_style::monospace;
    if (kind == 1) return text_style::monospace_medium;
    return text_style::body;
}

// Example: a cell at x 100, 100 wide, with both icons and a text 40 wide has a limit of 100 - 20 -
// 36 = 44. Left-aligned, the text starts at 128 with icon centres at 116 and 178; right-aligned,
// it starts at 132 with centres at 120 and 182.
GridCellLayout grid_cell_layout(const Rect& cell, float text_width, bool right_aligned, bool lead,
                                bool trail) {
    const float lead_w = lead ? kIconArea : 0.0f;
    const float trail_w = trail ? kIconArea : 0.0f;
    GridCellLayout l;
    l.text_limit = cell_text_limit(cell.width, 2 * kCellPadding + lead_w + trail_w);
    // Clamped so that a text measured wider than the limit cannot push the trailing icon out of
    // its reserved area.
    const float shown = std::min(text_width, l.text_limit);
    float lead_start = 0;
    // Right-aligned content is placed from the right edge inwards, so the leading icon follows the
    // text's start; left-aligned content starts from the icon.
    if (right_aligned) {
        l.text_x = cell.x + cell.width - kCellPadding - trail_w - shown;
        lead_start = l.text_x - lead_w;
    } else {
        lead_start = cell.x + kCellPadding;
        l.text_x = lead_start + lead_w;
    }
    l.lead_centre = lead_start + 6.0f;
    l.trail_centre = l.text_x + shown + 10.0f;
    return l;
}

// ---- Painters ----

void paint_header_cell(Ui& /*ui*/, Painter& painter, const Rect& cell, const GridColumn& column,
                       const ThemeColors& theme) {
    TextJob job;
    if (!column.title.empty())
        job.sections.push_back(text_section(column.title, text_style::note_medium, theme.text));
    if (!column.subtitle.empty()) {
        TextSection sub = text_section(column.subtitle, text_style::mono_caption, theme.text_faint);
        // The gap belongs between title and subtitle, so a subtitle on its own starts at the
        // normal padding.
        if (!job.sections.empty()) sub.leading_space = kHeaderSubtitleGap;
        job.sections.push_back(std::move(sub));
    }
    if (!job.sections.empty()) paint_cell_job(painter, cell, std::move(job), column.right_aligned);
    const float x = cell.x + cell.width - 0.5f;
    painter.line(Point{x, cell.y}, Point{x, cell.y + cell.height}, grid_line_color(theme));
}

void paint_rich_cell_text(const RichCell& cell, std::string_view text, TextStyleFont f, Color32 color) {
    if (text.empty()) return;
    TextJob job;
    job.sections.push_back(text_section(text, f, color));
    if (paint_cell_job(cell.ui.painter(), cell.rect, std::move(job), cell.right_aligned))
        show_cut_cell_tip(cell.ui, cell.id, cell.rect, cell.hovered, text);
}

void paint_rich_cell_icon_text(const RichCell& cell, std::string_view glyph, Color32 glyph_color,
                               std::string_view text, Color32 text_color) {
    Painter& p = cell.ui.painter();
    const float cy = cell.rect.y + 0.5f * cell.rect.height;
    // Painted before the check for empty text, so a cell can show its icon alone.
    paint_icon_centred(p, Point{cell.rect.x + kIconCentre, cy}, glyph, glyph_color);
    if (text.empty()) return;
    TextJob job;
    job.sections.push_back(text_section(text, text_style::note, text_color));
    // The text's fixed start takes the place of the left padding: a cell 100 wide leaves 100 - 37
    // = 63 for the text.
    cut_to_one_line(job, cell_text_limit(cell.rect.width, kIconTextStart + kCellPadding));
    const Galley g = layout_text(job);
    if (empty_layout(g)) return;
    paint_galley(p, g, Point{cell.rect.x + kIconTextStart, cell_text_y(cell.rect, g.height)});
    if (g.elided) show_cut_cell_tip(cell.ui, cell.id, cell.rect, cell.hovered, text);
}

void paint_rich_cell_job(const RichCell& cell, TextJob job) {
    if (job.sections.empty()) return;
    // Taken before the job is moved away, and only for a hovered cell, since the tip does not read
    // the text otherwise.
    const std::string whole = cell.hovered ? job_text(job) : std::string();
    if (paint_cell_job(cell.ui.painter(), cell.rect, std::move(job), cell.right_aligned))
        show_cut_cell_tip(cell.ui, cell.id, cell.rect, cell.hovered, whole);
}

bool paint_grid_cell(Ui& /*ui*/, Painter& painter, const Rect& cell, const GridCell& c, bool right_aligned) {
    if (c.background) painter.fill(cell, *c.background);
    const float cy = cell.y + 0.5f * cell.height;
    if (c.text.empty() && c.secondary_text.empty()) {
        // A lone icon sits 16 from the edge the column aligns to, which is the padding of 10 plus
        // half the icon's 12.
        const float cx = right_aligned ? cell.x + cell.width - kIconCentre : cell.x + kIconCentre;
        paint_icon_centred(painter, Point{cx, cy}, c.leading_icon, c.leading_icon_color);
        return false;
    }
    const TextStyleFont f = grid_cell_font(c.font);
    TextJob job;
    if (!c.text.empty()) {
        job.sections.push_back(text_section(c.text, f, c.text_color));
        job.sections.back().underline = c.underline;
    }
    if (!c.secondary_text.empty())
        job.sections.push_back(text_section(c.secondary_text, f, c.secondary_color));
    const bool lead = !c.leading_icon.empty(), trail = !c.trailing_icon.empty();
    // The limit does not depend on the text's width, so 0 serves here; the positions do, and are
    // worked out again once the layout has measured the text.
    cut_to_one_line(job, grid_cell_layout(cell, 0, right_aligned, lead, trail).text_limit);
    const Galley g = layout_text(job);
    const GridCellLayout l = grid_cell_layout(cell, g.width, right_aligned, lead, trail);
    // Icons are still painted when the text lays out to nothing.
    if (!empty_layout(g)) paint_galley(painter, g, Point{l.text_x, cell_text_y(cell, g.height)});
    if (lead) paint_icon_centred(painter, Point{l.lead_centre, cy}, c.leading_icon, c.leading_icon_color);
    if (trail) paint_icon_centred(painter, Point{l.trail_centre, cy}, c.trailing_icon, c.trailing_icon_color);
    return g.elided;
}

void show_cut_cell_tip(Ui& ui, WidgetId id, const Rect& cell, bool hovered, std::string_view text) {
    Response r;
    r.id = id;
    r.rect = cell;
    r.hovered = hovered;
    r.kit = &ui.kit();
    // Off the cell, its rest ends, so that coming back waits for the tip again.
    if (!hovered)
        ui.kit().tip_due(r);
    else
        show_hover_tip(r, text);
}

bool pointer_over_cell(Ui& ui, const Rect& cell) {
    const std::optional<Point> at = ui.kit().pointer();
    if (!at) return false;
    const Rect clip = ui.clip();
    // The far edges are excluded, so a pointer on the border of two adjoining cells is over one of
    // them. A cell scrolled wholly out of the clip gives left >= right or top >= bottom, which no
    // pointer satisfies.
    const float left = std::max(cell.x, clip.x), right = std::min(cell.x + cell.width, clip.x + clip.width);
    const float top = std::max(cell.y, clip.y), bottom = std::min(cell.y + cell.height, clip.y + clip.height);
    return at->x >= left && at->x < right && at->y >= top && at->y < bottom;
}

float grid_fit_column_width(std::string_view sample, float minimum) {
    // Without a sample the minimum is returned as it came, with no padding, slack or rounding.
    if (sample.empty()) return minimum;
    TextJob job;
    job.sections.push_back(text_section(sample, text_style::monospace, Color32{}));
    return fit_column_width(layout_text(job).width, minimum);
}

}  // namespace korvel::ui
