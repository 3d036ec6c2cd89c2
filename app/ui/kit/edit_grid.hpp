#pragma once
// The editable grid: the register table in which values are read and edited cell by cell. A 30 px
// header over a body of 24 px rows of which only the visible ones are built; a click on a text cell opens
// one cell editor, a choice cell offers a list of fixed values, and a row menu opens on a secondary click
// when the caller gives one. The grid keeps nothing between frames: the selection, the scroll request
// and the open editor belong to the caller, and the grid reports what the user did in a `GridOutput`
// that the caller applies after the call. It never changes the data; the row source only fills cells.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "ui/kit/grid_cells.hpp"
#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// What a click on a cell does: nothing but select its row, open an editor, or open a list of choices.
enum class CellKind : std::uint8_t { ReadOnly, Text, Choice };
// Monospace 12.5 pt (numbers, addresses) or proportional 13 pt (names).
enum class CellFont : std::uint8_t { Mono, Proportional };

// One cell as the row source fills it. One record per frame is reused for every cell, reset before each.
struct EditGridCell {
    CellKind kind = CellKind::ReadOnly;
    std::span<const std::string> choices;  // the list of a Choice cell; outlives the grid's call
    std::string text;
    std::string suffix;  // after the text, 6 px apart, in its own colour
    Color32 color;
    Color32 suffix_color;
    bool struck = false;  // the text is struck through
    CellFont font = CellFont::Mono;
};

// The rows the grid shows. `cell` is asked only for visible cells, at most once per cell and frame.
class EditGridRows {
  public:
    virtual ~EditGridRows() = default;
    virtual std::size_t row_count() const = 0;
    virtual void cell(std::size_t row, std::size_t column, EditGridCell& cell) const = 0;
};

// What one frame of the grid reports. At most one outcome: a later one in drawing order wins.
struct GridOutput {
    std::optional<std::size_t> clicked_row;
    std::optional<CellOutcome> outcome;
};

// Draws the entries of a row's context menu into the menu's scope.
using RowMenu = std::function<void(Ui& menu, std::size_t row)>;

// ---- Pure ----

// The cell record as the row source receives it: read-only, no choices, both texts empty (their
// capacity kept), the text and faint colours of `theme`, not struck, monospace.
void reset_edit_grid_cell(EditGridCell& cell, const ThemeColors& theme);

// Identities derived from the grid's: of the row's element (the one the other grids use), of an
// editable cell (a text cell's and a choice cell's differ), of a choice cell's list, of a cell's
// editor, and of a row's context menu.
WidgetId edit_grid_cell_id(WidgetId grid, std::size_t row, std::size_t column, CellKind kind);
WidgetId edit_grid_choice_list_id(WidgetId grid, std::size_t row, std::size_t column);
WidgetId edit_grid_editor_id(WidgetId grid, std::size_t row, std::size_t column);
WidgetId edit_grid_row_menu_id(WidgetId grid, std::size_t row);

// ---- Painting ----

// The cell's text and suffix on one line no wider than the cell less 20 px and `right_reserve`, cut
// with "…"; 10 px from the left edge, or ending 10 px plus the reserve from the right edge. Returns
// whether it was cut short.
bool edit_grid_cell_text(Painter& painter, const Rect& cell, const EditGridCell& content, bool right_aligned,
                         float right_reserve);

// ---- The grid ----

// Takes all the space left in `area`. `scroll_to` brings a row into view with the least vertical
// movement (a row past the end is ignored). `edit` is the caller's open editor, read and changed here:
// an editor whose row is gone is dropped, a click on a text cell opens one (drawn from the next frame),
// and a commit or cancel closes it; scrolled out of view, it has lost the focus and commits. `row_menu`
// may be empty: then a secondary click does nothing.
GridOutput show_edit_grid(Ui& area, WidgetId id, const EditGridRows& rows, std::span<const GridColumn> columns,
                          std::optional<std::size_t> selected, std::optional<std::size_t> scroll_to,
                          std::optional<CellEdit>& edit, const RowMenu& row_menu, const ThemeColors& palette);

}  // namespace korvel::ui
