#pragma once
// What every table of the program shares: the table metrics and colours, the column record, the header
// cell, the painters of body cells (the rich grid's and the typed cell of the virtualised grid) and the
// column width fitted to a sample text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/fonts.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Table metrics, one definition for every grid ----

namespace grid_metrics {
inline constexpr float kRowHeight = 24.0f;
inline constexpr float kHeaderHeight = 30.0f;
inline constexpr float kCellPadding = 10.0f;  // text inset from either edge of a cell
inline constexpr float kHeaderSubtitleGap = 6.0f;
inline constexpr float kIconArea = 18.0f;  // a typed cell's leading or trailing icon
inline constexpr float kCellIconSize = 12.0f;
inline constexpr float kIconCentre = 16.0f;  // a lone icon's centre from the cell's edge
inline constexpr float kIconTextStart = 27.0f;
inline constexpr float kFitSlack = 2.0f;  // added to a fitted column beside its padding
}  // namespace grid_metrics

inline Color32 grid_line_color(const ThemeColors& t) {
    return t.fill_subtle;
}
inline Color32 grid_selection_color(const ThemeColors& t) {
    return t.fill_highlight;
}
inline Color32 grid_hover_color(const ThemeColors& t) {
    return t.fill_sunken;
}
inline Color32 grid_header_color(const ThemeColors& t) {
    return t.fill_panel;
}
inline Color32 grid_header_rule_color(const ThemeColors& t) {
    return t.fill_popup;
}
// The tint of rows that need attention (probe ranges missing from the map): the base fill mixed 7 %
// towards `warning`.
inline Color32 grid_warning_tint(const ThemeColors& t) {
    return lerp_color(t.warning, t.fill_base, 0.07f);
}

// ---- Records ----

// One table column, for the rich grid and the virtualised grid alike.
struct GridColumn {
    std::string_view title;     // may be empty
    std::string_view subtitle;  // after the title in the header ("hex", "ms"); empty for none
    float width = 0;            // px, the base width: the column's width when the table has room
    bool right_aligned = false;
    bool grows = false;  // takes a share of the spare width
    // The least width the column narrows to when the table is narrower than its columns; 0 (or more
    // than `width`): it keeps `width`. Its texts are cut with "…" and shown whole in a tip.
    float min_width = 0;
    ColumnRank rank = ColumnRank::Extra;
    bool long_text = false;  // of its rank, narrows before the columns of short texts
};

// A body cell of the rich grid, handed to the row body.
struct RichCell {
    Ui& ui;
    WidgetId id = 0;  // from the grid id, the row and the column
    Rect rect;
    std::size_t row = 0;
    std::size_t column = 0;
    bool right_aligned = false;
    bool hovered = false;  // the pointer is over the cell: a text cut short shows whole in a tip
};

// A typed cell of the virtualised grid, filled by a view's row body.
struct GridCell {
    std::string text;
    std::string secondary_text;  // after the main text, in its own colour
    std::optional<Color32> background;
    std::size_t row = 0, column = 0;
    std::string_view leading_icon;  // a glyph, empty for none
    Color32 leading_icon_color;
    std::string_view trailing_icon;
    Color32 trailing_icon_color;
    Color32 text_color, secondary_color;
    bool underline = false;
    std::uint8_t font = 0;  // 0 monospace 12.5, 1 mono-medium 12.5, else proportional 13
};

// ---- Geometry, pure ----

// Where a one-line text of `text_width` starts in a cell: `padding` from the left edge, or ending
// `padding` from the right edge.
float cell_text_x(const Rect& cell, float text_width, bool right_aligned, float padding);
// The top of a text of `height` centred in the cell.
float cell_text_y(const Rect& cell, float height);
// The width a one-line cell text may take: the cell less `reserved`, not below 0.
float cell_text_limit(float cell_width, float reserved);
// The fitted column width for a measured sample text: ceil(width + padding on both sides + slack), or
// the minimum when that is larger; a minimum that is not a number yields the fitted width.
float fit_column_width(float text_width, float minimum);
// The font of a typed cell's font kind.
TextStyleFont grid_cell_font(std::uint8_t kind);

// The geometry of a typed cell's texts and icons.
struct GridCellLayout {
    float text_x = 0;        // where the text starts
    float text_limit = 0;    // its widest
    float lead_centre = 0;   // x of the leading icon's centre
    float trail_centre = 0;  // x of the trailing icon's centre
};
GridCellLayout grid_cell_layout(const Rect& cell, float text_width, bool right_aligned, bool lead,
                                bool trail);

// ---- Painters ----

// One header cell and its right separator line.
void paint_header_cell(Ui& ui, Painter& painter, const Rect& cell, const GridColumn& column,
                       const ThemeColors& theme);
// One line of text in a body cell.
void paint_rich_cell_text(const RichCell& cell, std::string_view text, TextStyleFont font, Color32 color);
// A glyph followed by one line of text; always left-aligned.
void paint_rich_cell_icon_text(const RichCell& cell, std::string_view glyph, Color32 glyph_color,
                               std::string_view text, Color32 text_color);
// A prepared text of several sections, laid out on one line in the cell.
void paint_rich_cell_job(const RichCell& cell, TextJob job);
// A typed cell of the virtualised grid. Returns whether its text was cut short.
bool paint_grid_cell(Ui& ui, Painter& painter, const Rect& cell, const GridCell& content, bool right_aligned);
// The whole text of a cell whose text was cut short, in a tip while the pointer rests on the cell
// (`hovered`); `id` tells the cell's rest from its neighbours'. Called for such a cell in every frame it
// is drawn, hovered or not.
void show_cut_cell_tip(Ui& ui, WidgetId id, const Rect& cell, bool hovered, std::string_view text);
// Whether the pointer of `ui` lies over the part of `cell` inside the scope's clip.
bool pointer_over_cell(Ui& ui, const Rect& cell);
// A column width fitted to a sample text in the monospace cell font.
float grid_fit_column_width(std::string_view sample, float minimum);

}  // namespace korvel::ui
