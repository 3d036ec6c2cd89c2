// The unit-ID scan view: draws the frame the model built and reports what was pressed.
#include "ui/views/scan/unit_scan.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/views/scan/unit_scan.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

// In the order of app::UnitScanColumn.
// Title, subtitle, width, right-aligned, grows, least width, rank, long text. The last column holds
// the row's buttons: it keeps its width.
constexpr std::array<GridColumn, app::kUnitScanColumns> kUnitScanGridColumns{{
    {"unit", "", 60, true, false, 52, ColumnRank::Answer},
    {"reply", "", 230, false, false, 140, ColumnRank::Answer, true},
    {"latency", "", 88, true, false, 56, ColumnRank::Extra},
    {"holding 0", "", 100, false, false, 60, ColumnRank::Extra},
    {"map guess", "", 380, false, true, 40, ColumnRank::Extra, true},
    {"", "", 150, false, false, 150, ColumnRank::Answer},
}};
constexpr float kUnitScanInset = 12;
constexpr float kUnitScanRowHeight = 44;
constexpr float kUnitScanItemGap = 8;
constexpr float kUnitScanUnitField = 84;
constexpr float kUnitScanTimeoutField = 116;
constexpr float kUnitScanProbeWidth = 212;
constexpr float kUnitScanSwitchText = 44;  // the switch's track and the gap before its label
constexpr float kUnitScanNoticePad = 10;
constexpr float kUnitScanNoticeIcon = 22;  // the icon and its gap
constexpr float kUnitScanProgressHeight = 30;
constexpr float kUnitScanProgressGap = 12;
constexpr float kUnitScanBarHeight = 4;
constexpr float kUnitScanGuessGap = 6;
constexpr float kUnitScanCellInset = 10;
constexpr std::string_view kUnitScanEstimateLabel = "estimated ";
constexpr std::string_view kUnitScanSwitchLabel = "Exception counts as present";
constexpr std::string_view kUnitScanEmptyBody =
    "Start probes every unit ID in the range with one read; a reply or an exception means a device is "
    "there. Polling of this line pauses while it runs.";

// An item is measured before it is drawn: `width` decides which row it lands in, and `draw` then
// runs once with that row's Ui. The width has to match what `draw` allocates, or the wrapping goes
// wrong.
struct UnitScanItem {
    float width = 0;
    std::function<void(Ui&)> draw;
};

// Places the items left to right, starting a new row where the next one does not fit.
void unit_scan_flow(Ui& ui, std::vector<UnitScanItem>& items) {
    // The inset is taken off both sides. The clamp keeps a view narrower than 24 px from giving a
    // negative room.
    const float room = std::max(0.0f, ui.available_width() - 2 * kUnitScanInset);
    // Starts with one empty row so that rows.back() is valid from the first item on.
    std::vector<std::vector<std::size_t>> rows(1);
    float x = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The gap counts only between neighbours. With a room of 300, fields of 84, 84 and 116
        // reach 84, 176 and exactly 300, which still fits; a 212 px item then needs 220 more and
        // opens a new row.
        const float need = (rows.back().empty() ? 0 : kUnitScanItemGap) + items[i].width;
        // An item wider than the whole room is still placed when its row is empty; without that
        // test it would leave a blank row above itself.
        if (!rows.back().empty() && x + need > room) {
            rows.emplace_back();
            x = 0;
        }
        // After a wrap `need` still holds the gap worked out for the previous row, so the first
        // item of a row adds its bare width.
        x += rows.back().size() == 0 ? items[i].width : need;
        rows.back().push_back(i);
    }
    // Raised before each use, so every row's child gets a salt of its own and the rows' widgets do
    // not share ids.
    std::uint64_t salt = 0x5CB0u;
    for (const auto& r : rows) {
        const Rect area = ui.allocate_rect(Size{ui.available_width(), kUnitScanRowHeight});
        Ui row =
            ui.child(Rect{area.x + kUnitScanInset, area.y, room, area.height}, Flow::LeftToRight, ++salt);
        row.set_cross(Cross::Center);
        row.set_spacing(kUnitScanItemGap, 0);
        for (std::size_t i : r) items[i].draw(row);
    }
}

// A notice with a fill tinted 9 % towards its colour, the text wrapped to the view's width.
void unit_scan_notice(Ui& ui, NoticeKind kind, Color32 accent, std::string_view text) {
    const ThemeColors& t = ui.theme();
    const float width = std::max(0.0f, ui.available_width() - 2 * kUnitScanInset);
    // The text gets what the padding and the icon leave: a view 400 px wide gives a box of 376 and
    // a wrap of 334. The floor of 40 keeps a very narrow view from wrapping at zero or less.
    const float wrap = std::max(40.0f, width - 2 * kUnitScanNoticePad - kUnitScanNoticeIcon);
    const Galley g = layout_text(text_job(text, text_style::note, t.text, wrap));
    const float height = g.height + 2 * kUnitScanNoticePad;
    // The text is laid out first because the box takes its height from it. Half an inset is added
    // as the gap above the box.
    const Rect area = ui.allocate_rect(Size{ui.available_width(), height + kUnitScanInset / 2});
    const Rect box{area.x + kUnitScanInset, area.y + kUnitScanInset / 2, width, height};
    // The space is already claimed at this point, so a notice out of sight skips its painting
    // without moving what lies below it.
    if (!ui.is_visible(box)) return;
    Painter& p = ui.painter();
    p.fill(box, lerp_color(accent, t.fill_base, 0.09f), 6);
    p.stroke(box, scale_color(accent, 0.35f), 6);
    const float icon_size = text_style::icon.size;
    p.icon(Point{box.x + kUnitScanNoticePad, box.y + kUnitScanNoticePad}, icon_size, font(text_style::icon),
           icon_size, accent, notice_glyph(kind));
    paint_galley(p, g, Point{box.x + kUnitScanNoticePad + kUnitScanNoticeIcon, box.y + kUnitScanNoticePad});
}

void unit_scan_progress(Ui& ui, const app::UnitScanFrame& f) {
    const ThemeColors& t = ui.theme();
    const Rect area = ui.allocate_rect(Size{ui.available_width(), kUnitScanProgressHeight});
    {
        // The line's clip ends with this scope: the bar below lies outside it.
        Ui row = ui.child(Rect{area.x + kUnitScanInset, area.y,
                               std::max(0.0f, area.width - 2 * kUnitScanInset), area.height},
                          Flow::LeftToRight, 0x5CC0u, true);
        row.set_cross(Cross::Center);
        row.set_spacing(0, 0);
        label(row, f.progress, text_style::note, t.text);
        // The count of units present is left out while the frame has no scan to show.
        if (f.shown != nullptr) {
            row.add_space(kUnitScanProgressGap);
            label(row, f.present, text_style::mono_note, tone_color(t, Tone::Number));
            label(row, " present", text_style::note, t.text_muted);
        }
        if (!f.gateway.empty()) {
            row.add_space(kUnitScanProgressGap);
            label(row, f.gateway, text_style::note, t.text_muted);
        }
        row.add_space(kUnitScanProgressGap);
        // Comes last in the row and is limited to the width the earlier labels left, so a long
        // remark cannot run past the inset.
        label(row, f.remark, text_style::note, t.text_faint,
              {.limit = std::max(0.0f, row.available_width())});
    }

    const Rect bar = ui.allocate_rect(Size{ui.available_width(), kUnitScanBarHeight});
    ui.painter().fill(bar, scale_color(t.text, 0.08f));
    // The fraction scales the full width, 0.25 of an 800 px bar being 200 px. It is not limited
    // here, so the frame has to keep it within 0 to 1.
    if (f.fraction > 0) ui.painter().fill(Rect{bar.x, bar.y, bar.width * f.fraction, bar.height}, t.primary);
}

// One painted cell of a unit's row, its button in the action cell: Open for a configured unit, Add as
// device for the others.
void unit_scan_cell(const RichCell& cell, const app::UnitScanTableRow& r, std::string& text,
                    app::UnitScanInput& input) {
    // `text` is one buffer lent by the caller to all cells. It is cleared, then filled by
    // app::unit_scan_cell, and each branch below reads it, so the look has to be fetched before
    // anything is drawn.
    const ThemeColors& t = cell.ui.theme();
    const auto column = app::UnitScanColumn(cell.column);
    text.clear();
    const app::UnitScanCellLook look = app::unit_scan_cell(r, column, text);
    if (column == app::UnitScanColumn::Action) {
        // The button sits in a child of the cell, inset on both sides, with the cell's id as its
        // salt so that the buttons of different rows stay distinct.
        const Rect area{cell.rect.x + kUnitScanCellInset, cell.rect.y,
                        std::max(0.0f, cell.rect.width - 2 * kUnitScanCellInset), cell.rect.height};
        Ui c = cell.ui.child(area, Flow::LeftToRight, cell.id, true);
        c.set_cross(Cross::Center);
        const ButtonSpec button = look.open
                                      ? ButtonSpec{.label = text, .kind = ButtonKind::Ghost, .compact = true}
                                      : ButtonSpec{.label = text,
                                                   .icon = std::string(icon::plus),
                                                   .kind = ButtonKind::Secondary,
                                                   .compact = true};
        // One button serves both actions: `look.open` chose its label and style above and here
        // chooses which field receives the row index. Both fields stay untouched without a click.
        if (show_button(c, button).clicked) (look.open ? input.open_row : input.add_row) = cell.row;
        return;
    }
    // A cell with a glyph is finished here; a remark in its look is not drawn.
    if (look.glyph.glyph != Glyph::None) {
        paint_rich_cell_icon_text(cell, glyph_text(look.glyph.glyph), tone_color(t, look.glyph.tone), text,
                                  tone_color(t, look.tone));
        return;
    }
    const TextStyleFont font = look.note ? text_style::note : text_style::monospace;
    if (look.remark.empty()) {
        paint_rich_cell_text(cell, text, font, tone_color(t, look.tone));
        return;
    }
    // Two sections in one job keep the value and its fainter remark on the same line, 6 px apart,
    // and let the cell lay them out as one text.
    TextJob job;
    job.sections.push_back(text_section(text, font, tone_color(t, look.tone)));
    job.sections.push_back(text_section(look.remark, text_style::note, t.text_faint, kUnitScanGuessGap));
    paint_rich_cell_job(cell, std::move(job));
}

}  // namespace

// Blocks are stacked in call order: the wrapped header, the notices, the progress line with its
// bar, and the table in whatever height remains. The state is written directly only by the three
// text fields; other actions go into `in`.
void show_unit_scan(Ui& ui, app::ScanViewState& state, const app::UnitScanFrame& f, app::UnitScanInput& in) {
    const ThemeColors& t = ui.theme();
    ui.set_spacing(0, 0);

    // The header's items, measured first so that the flow can wrap them.
    const bool running = f.running;
    const ButtonSpec button = running ? ButtonSpec{.label = std::string(f.button_label),
                                                   .icon = std::string(icon::square),
                                                   .kind = ButtonKind::Secondary}
                                      : ButtonSpec{.label = std::string(f.button_label),
                                                   .icon = std::string(icon::play),
                                                   .kind = ButtonKind::Primary};
    const float estimate_label_w = one_line(kUnitScanEstimateLabel, text_style::note, t.text_faint).width;
    // Measured in another colour than it is painted in, which does not affect the width.
    const float estimate_w = one_line(f.estimate, text_style::mono_note, t.text).width;
    const Galley switch_label = one_line(kUnitScanSwitchLabel, text_style::body_medium, t.text);
    const float switch_h = switch_row_height(switch_label.height, 0);
    const float room = std::max(0.0f, ui.available_width() - 2 * kUnitScanInset);
    std::vector<UnitScanItem> items;
    // Draws nothing yet: it queues a field for the flow. Caption, width and the text's address are
    // captured by value because the parameters are gone when the item is drawn; the pointer stays
    // valid since the text lives in `state`.
    const auto field = [&](std::string_view caption, std::string& text, float width) {
        std::string* bound = &text;
        items.push_back({width, [bound, caption, width, running](Ui& row) {
                             Ui cell = row.child(row.allocate_rect(Size{width, kCompactFieldHeight}),
                                                 Flow::LeftToRight, row.id(caption));
                             // The range and the time-out are locked while a scan runs.
                             cell.set_enabled(!running);
                             compact_text_field(cell, caption, *bound, width);
                         }});
    };
    field("from", state.from_text, kUnitScanUnitField);
    field("to", state.to_text, kUnitScanUnitField);
    field("timeout", state.timeout_text, kUnitScanTimeoutField);
    items.push_back({kUnitScanProbeWidth, [&](Ui& row) {
                         // Built once and kept for later frames, since the labels are constant and
                         // the select box takes a vector.
                         static const std::vector<std::string> probes(app::kUnitScanProbeLabels.begin(),
                                                                      app::kUnitScanProbeLabels.end());
                         Ui cell = row.child(row.allocate_rect(Size{kUnitScanProbeWidth, kSelectBoxHeight}),
                                             Flow::LeftToRight, row.id("probe"));
                         cell.set_enabled(!running);
                         // The box works on a copy. A new choice reaches the state through
                         // `in.probe`, so state.probe_choice keeps its old value for the rest of
                         // this call.
                         std::size_t index = state.probe_choice;
                         if (select_box(cell, "probe", probes, index, kUnitScanProbeWidth))
                             in.probe = static_cast<std::uint8_t>(index);
                     }});
    // Track and gap, the measured label, and 4 px to spare: a label of 170 gives 218.
    const float switch_w = kUnitScanSwitchText + switch_label.width + 4;
    items.push_back(
        {switch_w, [&](Ui& row) {
             Ui s = row.child(row.allocate_rect(Size{switch_w, switch_h}), Flow::TopDown, 0x5CD0u);
             // Also a copy: the new position is reported only when it changed, and the state is
             // not written here.
             bool on = state.exceptions_count;
             if (toggle_switch(s, on, kUnitScanSwitchLabel, "").changed) in.exceptions_count = on;
         }});
    // The estimate's label goes when the whole cell would not fit even on a row of its own.
    const bool estimate_label = estimate_label_w + estimate_w <= room;
    // The same flag decides the width and the drawing, so the flow never reserves room for a label
    // that is not drawn.
    items.push_back({(estimate_label ? estimate_label_w : 0) + estimate_w, [&](Ui& row) {
                         if (estimate_label)
                             label(row, kUnitScanEstimateLabel, text_style::note, t.text_faint);
                         label(row, f.estimate, text_style::mono_note, tone_color(t, Tone::Number));
                     }});
    items.push_back({button_layout(ui, button).width, [&](Ui& row) {
                         if (show_button(row, button).clicked) in.start_stop = true;
                     }});
    // The items hold references to locals of this function, such as the button and the switch
    // width, so they have to be drawn before it returns.
    unit_scan_flow(ui, items);

    if (state.error_text) unit_scan_notice(ui, NoticeKind::Warning, t.warning, *state.error_text);
    if (f.advice) unit_scan_notice(ui, NoticeKind::Info, t.link, *f.advice);
    unit_scan_progress(ui, f);

    // Decided by the rows, not by whether a scan runs, so a scan without answers yet shows this
    // too, under the frame's title.
    if (state.unit_rows.empty()) {
        show_empty_state(ui, icon::radar, f.empty_title, kUnitScanEmptyBody);
        return;
    }
    // Taken after the blocks above have claimed their height, so the grid gets just the rest.
    Ui area = ui.child(ui.available(), Flow::TopDown, 0x5CE0u);
    const std::vector<app::UnitScanTableRow>& rows = state.unit_rows;
    std::string text;
    // The id contains the connection, which keeps the grids of different connections apart. One
    // string is reused as the text buffer of all cells drawn in the frame.
    show_rich_grid(area, ui.id("scan-units/" + state.connection), kUnitScanGridColumns, rows.size(),
                   std::nullopt, std::nullopt, {}, [&](const RichCell& cell) {
                       // Guards the index in case the grid asks for a row past the end of the
                       // list.
                       if (cell.row < rows.size()) unit_scan_cell(cell, rows[cell.row], text, in);
                   });
}

}  // namespace korvel::ui
