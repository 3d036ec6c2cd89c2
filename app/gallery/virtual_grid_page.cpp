// The virtualised grid: a register table of ten thousand rows with a pinned address column, a selected
// row, a hovered row (the page's pointer rests on it) and cells with suffixes, icons, backgrounds and
// underlines; below it a narrow table whose columns are wider than its area (sideways scroll bar, a
// header cut with "…") beside a table without rows.
#include <string>

#include "gallery/gallery.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/virtual_grid.hpp"

namespace korvel::gallery {
namespace {

// Shows three grids whose cells are computed on request by a callback from the row and column
// alone, so the ten thousand rows have no table behind them. The large grid uses register_cell,
// which repeats a pattern of eight registers; the two small ones share narrow_cell and one set of
// columns. Positions are worked out by hand from a 30 high header and 24 high rows, and the
// pointer constant relies on the same figures.
constexpr const char* kNames[] = {"Supply temperature", "Return temperature", "Pump speed setpoint",
                                  "Alarm word",         "Run hours",          "Valve position",
                                  "Flow rate",          "Operating mode"};
// Runs parallel to kNames: one index reads both, so the two must stay at eight entries.
constexpr const char* kTypes[] = {"i16", "i16", "u16", "u16", "u32", "u16", "f32", "u16"};

void register_cell(ui::GridCell& c) {
    const ui::ThemeColors& t = ui::current_theme();
    // Row 10 gives k = 2, the pump speed setpoint of type u16.
    const std::size_t k = c.row % 8;
    // The case numbers are positions in the `registers` array of draw_virtual_grid_page; moving a
    // column there means moving its case here.
    switch (c.column) {
        case 0:
            // The last row, 9'999, gives 410000, still six digits like the text the column is
            // sized from.
            c.text = std::to_string(400'001 + c.row);
            break;
        case 1:
            if (k == 2 || k == 5) {
                c.leading_icon = ui::icon::pencil;
                c.leading_icon_color = t.text_faint;
            }
            break;
        case 2:
            c.text = kNames[k];
            c.font = 2;
            if (k == 3) {
                c.trailing_icon = ui::icon::triangle_alert;
                c.trailing_icon_color = t.warning;
            }
            break;
        case 3:
            c.text = kTypes[k];
            if (k < 2) c.secondary_text = " ×0.1";
            break;
        case 4: {
            static constexpr char hex[] = "0123456789ABCDEF";
            // The mask wraps the value to 16 bits: row 24 gives 65'561, which becomes 25.
            const unsigned v = unsigned(c.row * 2'731 + 17) & 0xFFFFu;
            c.text = "0x";
            // Takes the four digits from the highest down and keeps leading zeros: row 1 gives
            // 2'748, shown as 0x0ABC.
            for (int s = 12; s >= 0; s -= 4) c.text += hex[(v >> s) & 0xFu];
            c.text_color = t.code_number;
            break;
        }
        case 5:
            c.text = std::to_string(k == 6 ? 215 + c.row : 40 + 3 * c.row);
            c.secondary_text = k == 6 ? " m³/h" : " °C";
            c.text_color = t.code_number;
            if (k == 3) {
                c.background = ui::lerp_color(t.danger, t.fill_base, 0.12f);
                // Replaces the number colour set just above, so it has to come after it.
                c.text_color = t.danger;
                c.underline = true;
            }
            break;
        case 6:
            // Row kind 4 has an icon and no text, kind 7 stays blank, and the others say "ok".
            if (k == 4) {
                c.leading_icon = ui::icon::circle_check;
                c.leading_icon_color = t.success;
            } else if (k != 7) {
                c.text = "ok";
                c.text_color = t.text_muted;
            }
            break;
        default:
            break;
    }
}

void narrow_cell(ui::GridCell& c) {
    c.text = c.column == 0 ? std::to_string(1 + c.row)
                           : "Reading " + std::to_string(c.row) + "." + std::to_string(c.column);
}

}  // namespace

// The y adds up to 182: margin 20, header 30, five rows of 24 and half a row, which is the middle
// of row index 5.
const ui::Point kVirtualGridPagePointer{420, 20 + 30 + 24 * 5 + 12};

void draw_virtual_grid_page(ui::Ui& page) {
    const ui::ThemeColors& t = page.theme();
    const float w = page.max_rect().width - 40;

    const ui::GridColumn registers[] = {
        {"addr", "", ui::grid_fit_column_width("400001", 64), true, false},
        {"", "", 26, false, false},
        {"name", "", 130, false, true},
        {"type", "scale", 122, false, false},
        {"raw", "hex", 88, true, false},
        {"value", "", 120, true, false},
        {"state", "", 90, false, false},
    };
    ui::Ui top = page.child(ui::Rect{20, 20, w, 30 + 24 * 10}, ui::Flow::TopDown, 1);
    ui::show_grid(top, top.id("device-regs"), t, registers, 10'000, std::size_t(1), std::nullopt, true,
                  register_cell);

    // The widths add up to 450, more than the 380 of the left area.
    const ui::GridColumn narrow[] = {
        {"#", "", 44, true, false},
        {"a title wider than its column", "", 90, false, false},
        {"connection", "", 160, false, false},
        {"started", "", 156, false, false},
    };
    const float y = 20 + 30 + 24 * 10 + 20;
    ui::Ui left = page.child(ui::Rect{20, y, 380, 30 + 24 * 4}, ui::Flow::TopDown, 2);
    ui::show_grid(left, left.id("narrow"), t, narrow, 40, std::nullopt, std::nullopt, true, narrow_cell);
    // Starts 20 after the left grid's edge at 400 and ends at w + 20, flush with the large grid
    // above.
    ui::Ui right = page.child(ui::Rect{420, y, w - 400, 30 + 24 * 4}, ui::Flow::TopDown, 3);
    ui::show_grid(right, right.id("empty"), t, narrow, 0, std::nullopt, std::nullopt, false, narrow_cell);
}

}  // namespace korvel::gallery
