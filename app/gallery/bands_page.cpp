// The shapes the views share: header bands with their rule (plain, tinted, under a text that measures
// itself), the error card and its banner form, text chips and a hatched run.
#include <array>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::gallery {
namespace {

using ui::Rect;
using ui::Size;

// A toolbar-like band: a caption at the left, a button at the right.
void header_band(ui::Ui& ui, std::string_view caption, std::optional<ui::Color32> fill, std::uint64_t salt) {
    // Both halves of the band are laid over the same inner rect, one child filling from the left
    // and one from the right, so the button keeps its place whatever the caption's length. The
    // children take salt and salt + 1, so calls on the same parent need salts at least two apart.
    const ui::ThemeColors& t = ui.theme();
    // The insets of 10 and 8 are applied by the band itself, so the children use bar.inner as it
    // comes and add no margin. An empty fill leaves the band untinted.
    const ui::BandRects bar =
        ui::section_band(ui, ui::SectionBand{.height = 36, .inset_left = 10, .inset_right = 8, .fill = fill});
    {
        ui::Ui left = ui.child(bar.inner, ui::Flow::LeftToRight, salt);
        left.set_cross(ui::Cross::Center);
        ui::label(left, caption, ui::text_style::note_medium, t.text);
        ui::label(left, "36 px, inset 10 and 8, the separator rule along the bottom", ui::text_style::note,
                  t.text_faint);
    }
    ui::Ui right = ui.child(bar.inner, ui::Flow::RightToLeft, salt + 1);
    right.set_cross(ui::Cross::Center);
    ui::show_button(right, ui::ButtonSpec{.label = "Add register",
                                          .icon = std::string(ui::icon::plus),
                                          .kind = ui::ButtonKind::Ghost});
}

// Chips are painted straight onto the painter, not laid out as widgets: one 30 px row is
// allocated, then x is moved along by hand from chip to chip.
void chips_row(ui::Ui& ui) {
    const ui::ThemeColors& t = ui.theme();
    const Rect row = ui.allocate_rect(Size{ui.available_width(), 30});
    ui::Painter& p = ui.painter();
    // Every chip gets the same middle y, so heights of 14, 16 and 22 line up on one axis. For a
    // row starting at y 100 that is 115.
    const float mid = row.y + row.height / 2;
    float x = row.x + 12;
    // The array size is written out: a sixth entry needs the 5 raised to compile, while removing
    // one without lowering it leaves a default chip that is still painted. Each entry tries
    // another mix of options: own padding and radius, height alone, a leading glyph, a dot, and a
    // taller chip with uneven padding.
    const std::array<ui::TextChip, 5> chips{{
        {.text = "map",
         .style = {ui::Family::Proportional, 9.5f},
         .color = t.link,
         .fill = ui::scale_color(t.link, 0.16f),
         .height = 14,
         .radius = 3,
         .pad_left = 4,
         .pad_right = 4},
        {.text = "already saved",
         .style = ui::text_style::badge,
         .color = t.warning,
         .fill = ui::scale_color(t.warning, 0.12f),
         .height = 16},
        {.text = "permission denied",
         .color = t.danger,
         .fill = ui::scale_color(t.danger, 0.12f),
         .glyph = ui::icon::lock,
         .glyph_color = t.danger,
         .mark = 13},
        {.text = "in use by Boiler house",
         .color = t.text_muted,
         .fill = ui::scale_color(t.text, 0.07f),
         .dot = t.series_2,
         .mark = 13},
        {.text = "positional blob \xC2\xB7 80 hex chars = 20 registers",
         .style = ui::text_style::small,
         .color = t.success,
         .fill = ui::scale_color(t.success, 0.12f),
         .height = 22,
         .pad_left = 10,
         .pad_right = 8,
         .glyph = ui::icon::check,
         .glyph_color = t.success,
         .mark = 15},
    }};
    // The painted width comes back from the call, so text is measured only once. With row.x at 0,
    // a first chip 60 px wide puts the next at 12 + 60 + 10 = 82.
    for (const ui::TextChip& c : chips) x += ui::paint_text_chip(p, c, x, mid).width + 10;
    // The drop-down form starts where the loop left x. Its right padding of 23 is much wider than
    // the left one of 7 to make room for the trailing chevron, whose centre value of 11 is about
    // half of it.
    ui::paint_text_chip(p,
                        ui::TextChip{.text = "Protocol (0-based)",
                                     .style = ui::text_style::small,
                                     .color = t.text_muted,
                                     .fill = t.fill_popup,
                                     .height = 22,
                                     .pad_left = 7,
                                     .pad_right = 23,
                                     .glyph_color = t.text_muted,
                                     .trailing = ui::icon::chevron_down,
                                     .trailing_centre = 11},
                        x, mid);
}

// Offsets are fixed and do not adapt to the width: the last run ends at 464 + 10 = 474 px from the
// row's left edge. The 16 px runs start 4 px down, which centres them in the 24 px row.
void hatch_row(ui::Ui& ui) {
    const ui::ThemeColors& t = ui.theme();
    const Rect row = ui.allocate_rect(Size{ui.available_width(), 24});
    ui::Painter& p = ui.painter();
    const float y = row.y + 4;
    // A solid bar ends at 12 + 80 = 92, 4 px before the first hatched run, so the two looks can be
    // compared side by side.
    p.fill(Rect{row.x + 12, y, 80, 16}, t.primary, 2);
    ui::paint_hatch(p, Rect{row.x + 96, y, 140, 16}, ui::scale_color(t.danger, 0.18f), t.danger);
    ui::paint_hatch(p, Rect{row.x + 250, y, 200, 16}, ui::scale_color(t.warning, 0.45f), t.warning);
    // The smallest run is 8 px high, so it is moved down by (16 - 8) / 2 = 4 to stay centred on
    // its neighbours.
    ui::paint_hatch(p, Rect{row.x + 464, y + 4, 10, 8}, ui::scale_color(t.danger, 0.18f), t.danger, 2);
}

}  // namespace

// Sections take their space from one top-down flow, so the order of the calls is the order on the
// page. The local named ui does not hide the namespace in names such as ui::Rect, because lookup
// before :: ignores variables.
void draw_bands_page(ui::Ui& page) {
    const ui::ThemeColors& t = page.theme();
    ui::Ui ui = page.child(page.max_rect(), ui::Flow::TopDown, 1);
    // With no automatic spacing, bands and banners touch, and the gaps are those added explicitly
    // below.
    ui.set_spacing(0, 0);

    header_band(ui, "Header band", std::nullopt, 10);
    header_band(ui, "Tinted band", ui::background_tint(t, t.danger, 0.08f), 20);
    {
        // The block is placed at the cursor without taking space yet, since its height is known
        // only once the paragraph is laid out. The 100 px is just the room offered to it.
        const ui::Point at = ui.cursor();
        ui::Ui block =
            ui.child(Rect{at.x + 10, at.y + 8, ui.available_width() - 20, 100}, ui::Flow::TopDown, 30);
        ui::show_paragraph(block, "A block of its own height, closed by a rule alone.", ui::text_style::note,
                           t.text_muted);
        // Now the real height is taken from the parent: the text plus 8 px above and 8 below, so
        // an 18 px paragraph takes 34. Without this step the rule and the cards would be drawn
        // over the text.
        ui.allocate_rect(Size{ui.available_width(), block.used().height + 16});
    }
    ui::section_rule(ui);
    ui.add_space(8);

    const std::vector<ui::ButtonSpec> actions{
        {.label = "Retry",
         .icon = std::string(ui::icon::refresh_cw),
         .kind = ui::ButtonKind::Secondary,
         .compact = true},
        {.label = "Edit connection", .kind = ui::ButtonKind::Secondary, .compact = true}};
    // Banner form: a closing rule and no margin, here with a tint and two buttons.
    ui::show_error_card(ui, ui::ErrorCard{.text = ui::notice_text_job("Could not reach 10.20.4.15:4001.",
                                                                      "Last try 12 s ago; nothing is polled "
                                                                      "until it connects.",
                                                                      t),
                                          .glyph = ui::notice_glyph(ui::NoticeKind::Error),
                                          .glyph_color = t.danger,
                                          .fill = ui::background_tint(t, t.danger),
                                          .least_height = 28,
                                          .actions = actions,
                                          .rule = true});
    ui::show_error_card(ui, ui::ErrorCard{.text = ui::notice_text_job("Unit 17 \xC2\xB7 Boiler feed pump is "
                                                                      "disabled.",
                                                                      "The scheduler skips it.", t),
                                          .glyph = ui::notice_glyph(ui::NoticeKind::Info),
                                          .glyph_color = t.link,
                                          .least_height = 28,
                                          .rule = true});
    ui.add_space(8);
    // Card form: a margin of 12 and insets on all sides replace the rule, with a separate heading
    // job before the message.
    ui::show_error_card(
        ui, ui::ErrorCard{
                .text = ui::text_job("expected ',' or '}' at line 14, column 9", ui::text_style::mono_note,
                                     t.danger),
                .heading = ui::text_job("The file does not parse:", ui::text_style::note_semibold, t.text),
                .fill = ui::background_tint(t, t.danger),
                .margin = 12,
                .insets = {12, 12, 12, 12},
                .text_top = true});
    ui::show_error_card(ui,
                        ui::ErrorCard{.text = ui::text_job("Could not save the connection: the disk is full.",
                                                           ui::text_style::note, t.danger),
                                      .glyph = ui::icon::circle_alert,
                                      .glyph_color = t.danger,
                                      .glyph_centre = 8,
                                      .fill = ui::scale_color(t.danger, 0.1f),
                                      .radius = 6,
                                      .margin = 12,
                                      .insets = {12, 12, 8, 8}});

    chips_row(ui);
    hatch_row(ui);
}

}  // namespace korvel::gallery
