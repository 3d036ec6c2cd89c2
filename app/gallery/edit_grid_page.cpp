// The editable grid as the simulator's register table: read-only, text and choice cells, a selected row,
// a struck value in the danger colour with its "sentinel" suffix, a hovered text cell (the page's pointer
// rests on it) and an open cell editor; on the second page a refused editor in the danger look and an
// open choice list with the current value marked.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/kit/edit_grid.hpp"
#include "ui/kit/popup.hpp"

namespace korvel::gallery {
namespace {

// Draws a fixed table of registers through the editable grid, on two pages that differ in which
// cell editor is open and in whether a choice list is open too. A column's position here is its
// identity: EditPageRows::cell switches on it, and the open edits and the choice list name columns
// by the same number, so a reordering must be made in all of them. Both pages share one row source
// that holds no state. The pointer rests at fixed coordinates, so the column widths and the grid's
// margin also decide which cell is hovered.
const std::array<ui::GridColumn, 7> kEditPageColumns{{
    {"address", "", 80, true, false},
    {"name", "", 230, false, false},
    {"value", "", 120, true, true},
    {"unit", "", 52, false, false},
    {"raw", "hex", 108, true, false},
    {"generator", "", 104, false, false},
    {"params", "", 160, false, true},
}};

// Registers refer to these by index. Index 0, "fixed", is special: it takes no parameters, so its
// params cell is not editable.
const std::vector<std::string> kEditPageGenerators{"fixed", "ramp", "noise", "step", "sine"};

struct EditPageRegister {
    const char* address;
    const char* name;
    const char* type;
    const char* value;
    const char* unit;
    const char* raw;
    std::size_t generator;
    const char* params;
    bool sentinel;
};

// Nothing derives these strings from one another, so a changed value needs its raw words changed
// by hand: 00D7 is 215, shown as 21.5, and 01D1 is 465 minutes, shown as 07:45. The f32 at 40004
// takes two registers, hence the step to 40006.
constexpr EditPageRegister kEditPageRegisters[] = {
    {"40001", "Supply temperature", "i16", "21.5", "°C", "00D7", 1, "+0.5 °C/min", false},
    {"40002", "Return temperature", "i16", "18.2", "°C", "00B6", 2, "18.2 ± 0.4", false},
    {"40003", "Pump speed setpoint", "u16", "1450", "rpm", "05AA", 0, "", false},
    {"40004", "Flow rate", "f32", "-32768", "m³/h", "8000 0000", 0, "", true},
    {"40006", "Valve position", "u16", "62", "%", "003E", 3, "+5 every 10 s", false},
    {"40007", "Operating mode", "enum", "2", "", "0002", 0, "", false},
    {"40008", "Clock", "tod", "07:45", "", "01D1", 1, "+1/min", false},
    {"40009", "Alarm word", "bits", "00010010", "", "0012", 4, "40 ± 10 · 60 s", false},
    {"40010", "A name much too long for its column to show whole", "u16", "7", "", "0007", 0, "", false},
};

class EditPageRows final : public ui::EditGridRows {
  public:
    std::size_t row_count() const override { return std::size(kEditPageRegisters); }
    // Sets only what differs from a plain read-only cell, so it relies on c arriving with its
    // defaults. The row is not checked and must be below row_count().
    void cell(std::size_t row, std::size_t column, ui::EditGridCell& c) const override {
        const ui::ThemeColors& t = ui::current_theme();
        const EditPageRegister& r = kEditPageRegisters[row];
        switch (column) {
            case 0:
                c.text = r.address;
                c.color = t.text_faint;
                break;
            case 1:
                c.text = r.name;
                c.suffix = r.type;
                c.font = ui::CellFont::Proportional;
                break;
            case 2:
                c.kind = ui::CellKind::Text;
                c.text = r.value;
                c.color = t.code_number;
                // Must follow the assignment of the number colour, which it replaces.
                if (r.sentinel) {
                    c.color = t.danger;
                    c.struck = true;
                    c.suffix = "sentinel";
                    c.suffix_color = t.danger;
                }
                break;
            case 3:
                c.text = r.unit;
                c.color = t.text_muted;
                break;
            case 4:
                c.text = r.raw;
                c.color = t.text_faint;
                break;
            case 5:
                c.kind = ui::CellKind::Choice;
                c.choices = kEditPageGenerators;
                c.text = kEditPageGenerators[r.generator];
                break;
            default:
                // With generator 0 the cell is left untouched: empty and without an editor.
                if (r.generator != 0) {
                    c.kind = ui::CellKind::Text;
                    c.text = r.params;
                    c.color = t.text_muted;
                }
                break;
        }
    }
};

void draw_edit_grid(ui::Ui& page, std::optional<ui::CellEdit> edit, std::optional<std::size_t> list_row) {
    const ui::Rect rect{20, 20, page.max_rect().width - 40, page.max_rect().height - 40};
    ui::Ui area = page.child(rect, ui::Flow::TopDown, 1);
    const ui::WidgetId grid = area.id("sim-regs");
    if (list_row) {
        // Column 5 is the generator, the only one with choice cells. The id must be the one the
        // grid derives for that cell, and the list is opened once, as the page is drawn over
        // several frames.
        const ui::WidgetId list = ui::edit_grid_choice_list_id(grid, *list_row, 5);
        if (!ui::popup_open(area.kit(), list)) ui::open_popup(area.kit(), list);
    }
    static const EditPageRows rows;
    ui::show_edit_grid(area, grid, rows, kEditPageColumns, std::size_t(1), std::nullopt, edit, {}, area.theme());
}

}  // namespace

// Over the value of "Pump speed setpoint".
const ui::Point kEditGridPagePointer{420, 20 + 30 + 24 * 2 + 12};

void draw_edit_grid_page(ui::Ui& page) {
    // Row 6 is the clock; the editor's 08:30 stands in place of the stored 07:45.
    draw_edit_grid(page, ui::CellEdit{6, 2, "08:30", false, true}, std::nullopt);
}

void draw_edit_grid_refused_page(ui::Ui& page) {
    // Row 4 is the valve position, a u16. The refusal is set by the flag after the text, not
    // worked out from "12,5". The open list belongs to row 1, which is also the selected row.
    draw_edit_grid(page, ui::CellEdit{4, 2, "12,5", true, true}, std::size_t(1));
}

}  // namespace korvel::gallery
