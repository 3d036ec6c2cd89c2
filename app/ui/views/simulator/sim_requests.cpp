/*
 * Draws the served requests as a read-only grid whose cells are filled on demand. For each cell
 * the grid asks for, app::sim_requests_row writes the text and returns a look, and the callback
 * turns that look's tones, glyph and font flag into the grid's own values. Columns are matched by
 * index, so the order of the table below must follow the model's request columns.
 */
#include "ui/views/simulator/sim_requests.hpp"

#include <fmt/format.h>

#include <array>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

// Title, subtitle, width, right-aligned, grows, least width, rank, long text.
constexpr std::array<GridColumn, app::kRequestColumns> kRequestGridColumns{{
    {"time", "", 124, false, false, 112, ColumnRank::Useful},
    {"unit", "", 52, true, false, 44, ColumnRank::Useful},
    {"FC", "", 52, false, false, 44, ColumnRank::Useful},
    {"summary", "", 200, false, false, 60, ColumnRank::Useful, true},
    {"request", "hex", 200, false, true, 40, ColumnRank::Extra, true},
    {"response", "hex", 200, false, true, 40, ColumnRank::Extra, true},
    {"result", "", 130, false, false, 130, ColumnRank::Answer, true},
}};

// Values for GridCell::font; the look's proportional flag picks between them.
constexpr std::uint8_t kRequestMonoFont = 0, kRequestProportionalFont = 2;

}  // namespace

void show_sim_requests(Ui& ui, const app::SimRequestsState& state, const SimRequestsInput& in) {
    if (state.request_rows.empty()) {
        show_empty_hint(ui, icon::arrow_left_right, "No requests yet",
                        "Point a client at the simulator's TCP address or its RTU port; every request it "
                        "answers shows here, newest first.");
        return;
    }
    const ThemeColors& theme = ui.theme();
    // The map goes in as a bare pointer, so in.sim must keep it alive until the grid has drawn.
    const app::RequestCellSource source{state, in.conn.frames, in.sim.map.get(), in.sim.unit, in.notation};
    // Rows are not selectable: the grid's clicks are left unread.
    show_grid(ui, ui.id(fmt::format("sim-req:{}", in.conn.profile.id)), theme, kRequestGridColumns,
              state.request_rows.size(), std::nullopt, std::nullopt, false, [&](GridCell& cell) {
                  const app::RequestCellLook look =
                      app::sim_requests_row(source, cell.row, cell.column, cell.text);
                  cell.text_color = tone_color(theme, look.tone);
                  cell.font = look.proportional ? kRequestProportionalFont : kRequestMonoFont;
                  // The glyph has a tone of its own, so its colour may differ from the text's.
                  if (look.glyph != Glyph::None) {
                      cell.leading_icon = glyph_text(look.glyph);
                      cell.leading_icon_color = tone_color(theme, look.glyph_tone);
                  }
              });
}

}  // namespace korvel::ui
