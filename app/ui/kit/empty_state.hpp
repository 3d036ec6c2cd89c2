#pragma once
// The centred block a view shows where its table or list has nothing yet: an icon glyph, a short title
// and a sentence or two. Both blocks take all that is left of their scope; nothing follows them there.
#include <string_view>

#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Pure parts ----

// The laid-out block of `show_empty_state` in `area`. The height is an estimate: a longer body runs on
// below the block and stays visible down to the area's bottom.
struct EmptyStateGeometry {
    float body_width = 0;
    float expected_height = 0;
    Rect block;  // the column the items are centred in
    bool icon = false;
    bool operator==(const EmptyStateGeometry&) const = default;
};
EmptyStateGeometry empty_state_geometry(const Rect& area);

// The width `show_empty_hint` wraps its body at in an area this wide.
float empty_hint_body_width(float area_width);

// Where `show_empty_hint` puts its texts, from the measured title and body.
struct EmptyHintGeometry {
    float block_height = 0;  // title, gap and body, without the icon
    bool icon = false;
    Point glyph_centre;  // when there is an icon
    Point title;         // top left corners
    Point body;
    bool operator==(const EmptyHintGeometry&) const = default;
};
EmptyHintGeometry empty_hint_geometry(const Rect& area, Size title, Size body);

// Wrapped 12 pt proportional text in `color`, every row centred on the galley's centre line: painted at
// (centre x − width / 2, top) its rows centre on `centre x`. Rows are not limited.
Galley layout_muted_text(std::string_view text, Color32 color, float wrap_width);

// ---- Painting ----

// The hint block laid out in `area`, painted within the clip in force.
void paint_empty_hint(Painter& painter, const Rect& area, std::string_view glyph, std::string_view title,
                      std::string_view body);

// ---- Widgets ----

// A centred column in a child scope: the icon (only in areas at least 180 px tall), the title and the
// body in centred rows.
void show_empty_state(Ui& ui, std::string_view glyph, std::string_view title, std::string_view body);

// The texts measured first and painted directly; the icon only when the whole block fits with it.
void show_empty_hint(Ui& ui, std::string_view glyph, std::string_view title, std::string_view body);

}  // namespace korvel::ui
