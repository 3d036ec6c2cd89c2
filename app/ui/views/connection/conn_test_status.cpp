/*
 * Turns the state of a connection test into a strip of the footer: the model reduces the state to
 * a look, a title, a detail and a tip, and the look picks the glyph and the colours. The text is
 * measured before it is painted, because only a failure that doesn't fit may take a second row.
 * Nothing is kept between calls, so what is drawn follows from the state passed in and, for the
 * spinner, the clock.
 */
#include "ui/views/connection/conn_test_status.hpp"

#include <algorithm>

namespace korvel::ui {

namespace {

constexpr float kConnTestIconInset = 11;  // the glyph's centre from the area's left edge
constexpr float kConnTestIconSize = 14;
constexpr float kConnTestTextInset = 25;
constexpr float kConnTestRightGap = 8;    // kept free before the save buttons' space
constexpr float kConnTestDetailGap = 7;   // between the title and its detail
constexpr int kConnTestRows = 2;          // a failure's lines, within the footer's height
constexpr float kConnTestRowHeight = 16;

}  // namespace

void show_conn_test_status(Ui& ui, const Rect& area, const app::ConnTestState& state) {
    using Look = app::ConnTestLine::Look;
    const app::ConnTestLine line = app::conn_test_line(state);
    // An empty look leaves before any painting or hit testing, so the slot stays blank and has no
    // tip.
    if (line.look == Look::Empty) return;
    const ThemeColors& theme = ui.theme();
    Painter& painter = ui.painter();
    const float mid = area.y + area.height * 0.5f;
    const Point icon_centre{area.x + kConnTestIconInset, mid};
    Color32 title_color = theme.text_muted;
    Color32 detail_color = theme.text_muted;
    switch (line.look) {
        case Look::Running:
            paint_glyph(painter, icon_centre, kConnTestIconSize, theme.text_muted, icon::refresh_cw,
                        busy_turn(ui.kit().now()));
            // The spinner's angle comes from the clock, so it turns only if another frame is
            // drawn.
            ui.kit().request_frame();
            break;
        case Look::Passed:
            paint_glyph(painter, icon_centre, kConnTestIconSize, theme.success, icon::circle_check);
            title_color = theme.success;
            break;
        case Look::Failed:
            paint_glyph(painter, icon_centre, kConnTestIconSize, theme.danger, icon::circle_alert);
            title_color = theme.danger;
            detail_color = theme.danger;
            break;
        case Look::Empty:
            break;
    }
    const float x = area.x + kConnTestTextInset;
    // In an area 400 wide the text may take 400 - 25 - 8 = 367; a title 100 wide then leaves 367 -
    // 100 - 7 = 260 for the detail.
    const float limit = std::max(0.0f, area.width - kConnTestTextInset - kConnTestRightGap);
    const Galley title = one_line(line.text, text_style::note, title_color, limit);
    const float detail_room = limit - title.width - kConnTestDetailGap;
    // The detail is measured here without a limit, so its natural width is what gets compared with
    // the room.
    const bool cut = title.elided ||
                     (!line.detail.empty() && one_line(line.detail, text_style::note, detail_color).width > detail_room);
    if (line.look == Look::Failed && cut) {
        // A failure's reason is what the user acts on: it wraps onto a second line before it is cut.
        TextJob job = text_job(line.text, text_style::note, title_color, limit);
        if (!line.detail.empty()) {
            job.sections.push_back(text_section(line.detail, text_style::note, detail_color, kConnTestDetailGap));
        }
        job.max_rows = kConnTestRows;
        job.row_height = kConnTestRowHeight;
        paint_galley_centred(painter, layout_text(job), x, mid);
    } else {
        paint_galley_centred(painter, title, x, mid);
        // A title that was itself cut, or that uses up the room, drops the detail from the line.
        if (!line.detail.empty() && !title.elided && detail_room > 0) {
            const Galley detail = one_line(line.detail, text_style::note, detail_color, detail_room);
            paint_galley_centred(painter, detail, x + title.width + kConnTestDetailGap, mid);
        }
    }
    if (line.tip.empty()) return;
    // The tip answers over the whole text strip at full height, not just over the painted words;
    // the glyph lies outside it.
    const Rect text_rect{x, area.y, limit, area.height};
    show_hover_tip(ui.interact(text_rect, ui.id("nc-test-status"), Sense::Hover, true, line.tip), line.tip,
                   tip_above);
}

}  // namespace korvel::ui
