// The bus panel: the figure strip, the unit notices, the adapter-latency notice and the timeline.
#include "ui/views/bus/bus_panel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/views/bus/bus_panel.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/bus/bus_timeline.hpp"

namespace korvel::ui {

namespace {

constexpr float kBusPanelCellHeight = 60;
constexpr float kBusPanelCellInset = 12;
constexpr TextStyleFont kBusPanelValueFont{Family::MonoMedium, 13};
constexpr float kBusPanelNoticeLeft = 12;
constexpr float kBusPanelNoticeRight = 8;
constexpr float kBusPanelLatencyPadY = 6;
constexpr float kBusPanelNoticeLeast = 28;
constexpr float kBusPanelNoticeIcon = 14;
constexpr float kBusPanelNoticeGap = 8;
constexpr float kBusPanelCommandGap = 4;
constexpr TextStyleFont kBusPanelCommandFont = text_style::mono_note;

// Lays the six figures out row by row in the columns that `bus_strip_grid` chose for the width.
// With 3 columns, figure 4 lands at column 1, row 1, because 4 % 3 is 1 and 4 / 3 is 1.
void bus_panel_strip(Ui& ui, const std::array<app::BusFigure, 6>& figures) {
    const ThemeColors& t = ui.theme();
    const app::BusStripGrid grid = app::bus_strip_grid(ui.available_width());
    const Rect strip = section_band(ui, SectionBand{.height = grid.height}).band;
    Painter& p = ui.painter();
    // The band is allocated before this test, so a strip scrolled out of sight still takes its
    // height and the blocks below stay where they are.
    if (!ui.is_visible(strip)) return;
    const float cw = strip.width / float(grid.columns);
    const Color32 grid_line = grid_line_color(t);
    for (int i = 0; i < 6; ++i) {
        const int col = i % grid.columns, row = i / grid.columns;
        const float x = strip.x + float(col) * cw, y = strip.y + float(row) * kBusPanelCellHeight;
        if (i < 5 && col != grid.columns - 1)
            p.line(Point{x + cw - 0.5f, y}, Point{x + cw - 0.5f, y + 59}, grid_line);
        // Separators go only between cells: the last row gets no line below it, and the last
        // column and the sixth figure get none at their right.
        if (row != grid.rows - 1) p.line(Point{x, y + 59.5f}, Point{x + cw, y + 59.5f}, grid_line);

        const app::BusFigure& f = figures[std::size_t(i)];
        const float x0 = x + kBusPanelCellInset, w = std::max(0.0f, cw - 2 * kBusPanelCellInset);
        // Only a figure with an icon shifts its label, and the label's width limit shrinks by the
        // same 17, so the text still ends at the cell's inset.
        float indent = 0;
        if (!f.icon.empty()) {
            paint_glyph(p, Point{x0 + 6, y + 15}, text_style::icon_small.size, t.text_muted, f.icon);
            indent = 17;
        }
        paint_galley_centred(p, one_line(f.label, text_style::small, t.text_muted, std::max(0.0f, w - indent)),
                             x0 + indent, y + 15);
        const Color32 value = f.value_tone ? tone_color(t, *f.value_tone) : t.text;
        paint_galley_centred(p, one_line(f.value, kBusPanelValueFont, value, w), x0, y + 31);
        paint_galley_centred(p, one_line(f.sub, text_style::small, t.text_faint, w), x0, y + 47);
    }
}

// A unit's notice: the icon-and-text block, and its buttons beside it or, when narrow, below it.
void bus_panel_unit_notice(Ui& ui, const app::BusUnitNotice& n, app::BusPanelInput& input) {
    const ThemeColors& t = ui.theme();
    const bool silent = n.kind == app::BusNoticeKind::NoReply;
    // `buttons` and `actions` are filled in step, one entry each per button of the notice kind. A
    // click comes back as an index into the first and is looked up in the second, so the two must
    // keep the same order and length.
    std::vector<ButtonSpec> buttons;
    std::vector<app::BusNoticeAction> actions;
    for (const app::BusNoticeButton& b : app::bus_notice_buttons(n.kind)) {
        ButtonSpec spec{.label = std::string(b.label), .kind = ButtonKind::Secondary, .compact = true};
        if (b.glyph != Glyph::None) spec.icon = std::string(glyph_text(b.glyph));
        buttons.push_back(std::move(spec));
        actions.push_back(b.action);
    }
    const Color32 accent = silent ? t.danger : t.link;
    ErrorCard card{.text = notice_text_job(n.title, n.body, t),
                   .glyph = notice_glyph(silent ? NoticeKind::Error : NoticeKind::Info),
                   .glyph_color = accent,
                   .least_height = kBusPanelNoticeLeast,
                   .actions = buttons,
                   .stack_gap = 0,
                   .rule = true};
    // Only a unit that does not reply gets the tinted background; the other kind keeps the card's
    // default fill.
    if (silent) card.fill = background_tint(t, accent);
    const std::vector<bool> clicked = show_error_card(ui, card);
    for (std::size_t i = 0; i < clicked.size(); ++i)
        if (clicked[i]) input.notice = app::BusNoticeClick{n.unit, actions[i]};
}

// The latency notice: its text and the command in a box on the left, "Copy" on the right.
void bus_panel_latency_notice(Ui& ui, const app::BusLatencyNotice& n, app::BusPanelInput& input) {
    const ThemeColors& t = ui.theme();
    const ButtonSpec copy{.label = "Copy", .icon = std::string(icon::copy), .kind = ButtonKind::Secondary,
                          .compact = true};
    // The button is measured before anything is drawn, because the text's wrap width is what
    // remains beside it. With 400 available and a 70 wide button, the content is 400 - 12 - 8 =
    // 380 and the left part 380 - 70 - 8 = 302.
    const float copy_w = button_layout(ui, copy).width;
    const float avail = ui.available_width();
    const float content_w = std::max(0.0f, avail - kBusPanelNoticeLeft - kBusPanelNoticeRight);
    const float left_w = std::max(0.0f, content_w - copy_w - kBusPanelNoticeGap);

    TextJob job = notice_text_job(n.title, n.body, t);
    // The icon and its gap come off the wrap width, so the height measured here matches the room
    // `show_notice_line` has for its text.
    job.wrap_width = std::max(0.0f, left_w - kBusPanelNoticeIcon - kBusPanelNoticeGap);
    const float text_h = std::max(kBusPanelNoticeIcon, layout_text(job).height);
    TextJob command = text_job(n.command, kBusPanelCommandFont, t.text, std::max(avail - 10, 40.0f));
    // The command may break inside a word, since a long path or argument can offer no space to
    // break at.
    command.break_mode = TextBreak::Anywhere;
    const Galley cmd = layout_text(command);
    // The extra 10 and 4 are the padding on both sides together; the galley is painted 5 and 2
    // inside the box, so these numbers change together.
    const Size box{cmd.width + 10, cmd.height + 4};
    const float content_h = text_h + kBusPanelCommandGap + box.height;

    // The band's height must be known when it is allocated, which is why the text and the command
    // are laid out first.
    const Rect frame = section_band(ui, SectionBand{.height = content_h + 2 * kBusPanelLatencyPadY}).band;
    Painter& p = ui.painter();
    const Rect content{frame.x + kBusPanelNoticeLeft, frame.y + kBusPanelLatencyPadY, content_w, content_h};
    Ui text = ui.child(Rect{content.x, content.y, left_w, text_h}, Flow::TopDown, 0xB05C0001u);
    show_notice_line(text, Notice{NoticeKind::Info, t.link, n.title, t, n.body});
    const Rect box_rect{content.x, content.y + text_h + kBusPanelCommandGap, box.width, box.height};
    if (ui.is_visible(box_rect)) {
        p.fill(box_rect, scale_color(t.text, 0.07f), 3);
        paint_galley(p, cmd, Point{box_rect.x + 5, box_rect.y + 2});
    }
    Ui right = ui.child(Rect{content.x + content_w - copy_w, content.y, copy_w, content_h}, Flow::TopDown,
                        0xB05C0002u);
    // The flag is only ever set here, so a frame without a click leaves it as the caller passed
    // it.
    if (show_button(right, copy).clicked) input.copy_command = true;
}

}  // namespace

void show_bus_timeline(Ui& ui, const app::BusPanelFrame& f, app::BusPanelInput& in) {
    // The blocks stack in a child that spans the whole free area and has no spacing, so the bands
    // touch. Drawing there does not claim room in `ui`.
    Ui panel = ui.child(ui.available(), Flow::TopDown, 0xB05Au);
    panel.set_spacing(0, 0);

    bus_panel_strip(panel, f.figures);
    for (const app::BusUnitNotice& n : f.notices) bus_panel_unit_notice(panel, n, in);
    if (f.latency) bus_panel_latency_notice(panel, *f.latency, in);
    draw_bus_timeline(panel, f.timeline, in);
    // Claims in the parent the height the child really used. It has to come after the last block,
    // and the caller's scroll area relies on it to learn how high the panel is.
    ui.allocate_rect(Size{ui.available_width(), panel.used().height});
}

}  // namespace korvel::ui
