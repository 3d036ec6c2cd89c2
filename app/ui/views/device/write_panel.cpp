/*
 * Paints two inspector blocks from rows and text pieces the model has already worded: one address
 * in its notations, and the writes made to that register. Neither block keeps state; each call
 * fetches its rows again from the arguments. The write times come from the engine's clock, so the
 * panel also needs the local time and the engine's change time to show them as times of day.
 */
#include "ui/views/device/write_panel.hpp"

#include <cmath>
#include <string>

#include "model/views/device/decode_text.hpp"
#include "model/workbench/app_state.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/device/register_decode.hpp"

namespace korvel::ui {

namespace {

constexpr float kWriteRowHeight = 22;
constexpr float kInset = 10;

void paint_notation_cell(Painter& p, const Rect& cell, std::string_view text, TextStyleFont style,
                         Color32 color) {
    // The text gets the cell less the 10 px inset and 2 px on the right, and never less than 1 px
    // however narrow the cell.
    const Galley g = one_line(text, style, color, std::max(1.0f, cell.width - kInset - 2));
    paint_galley(p, g, Point{cell.x + kInset, std::round(cell.y + (cell.height - g.height) / 2)});
}

}  // namespace

void show_address_notations(Ui& ui, std::uint16_t address, core::RegisterKind kind, std::uint32_t width,
                            core::AddressNotation notation) {
    const ThemeColors& theme = ui.theme();
    inspector_heading(ui, "Address", std::string_view("same register, three notations"), true);
    const auto rows = app::address_notation_rows(address, kind, width);
    // An index into `rows`, so `notation_row` and `address_notation_rows` must keep the same
    // order.
    const std::size_t lit = app::notation_row(notation);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Space is taken before the visibility test, so rows scrolled out of view still count
        // towards the content's height.
        const Rect r = ui.allocate_rect(Size{ui.available_width(), kWriteRowHeight});
        if (!ui.is_visible(r)) continue;
        Painter& p = ui.painter();
        if (i == lit) p.fill(r, theme.fill_highlight);
        // Half a pixel above the bottom edge, the middle of the row's last pixel line.
        const float y = r.y + r.height - 0.5f;
        p.line(Point{r.x, y}, Point{r.x + r.width, y}, theme.fill_subtle);
        // The columns share the width as 1.3 : 1 : 1, hence 3.3; 330 px gives 130, 100 and 100.
        const float unit = r.width / 3.3f;
        const Rect c0{r.x, r.y, 1.3f * unit, r.height};
        const Rect c1{c0.x + c0.width, r.y, unit, r.height};
        const Rect c2{c1.x + c1.width, r.y, unit, r.height};
        paint_notation_cell(p, c0, rows[i].label, text_style::note, theme.text_muted);
        paint_notation_cell(p, c1, rows[i].address, text_style::mono_note, theme.text);
        paint_notation_cell(p, c2, rows[i].note, text_style::mono_note, theme.text_faint);
    }
}

void show_write_panel(Ui& ui, std::uint64_t changed_at_us,
                      const std::deque<engine::WriteOutcomeEntry>& outcomes, const engine::UnitStatus& unit,
                      std::uint16_t address, core::RegisterKind kind, std::int64_t local_now_s) {
    const auto writes = app::register_writes(outcomes, unit.unit, address, kind);
    if (writes.empty()) return;
    const ThemeColors& theme = ui.theme();
    inspector_heading(ui, "Writes this session", std::nullopt, false);
    for (const engine::WriteOutcomeEntry* e : writes) {
        std::vector<TextSection> sections;
        sections.push_back(text_section(app::write_time_of_day(local_now_s, changed_at_us, e->at_us),
                                        text_style::note, theme.text_faint));
        const auto pieces = app::write_entry_pieces(*e);
        // Only the first piece gets a 10 px gap, to set it off from the time. The others follow
        // directly, so any space between them has to be in their text.
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            sections.push_back(text_section(pieces[i].text, text_style::note,
                                            tone_color(theme, pieces[i].tone), i == 0 ? 10 : 0));
        }
        show_framed_text(ui, std::move(sections), Margins{12, 12, 2, 2});
    }
}

std::int64_t local_now_seconds() {
    // Microseconds to whole seconds; the integer division drops the fraction.
    return app::local_now_us(0) / 1'000'000;
}

}  // namespace korvel::ui
