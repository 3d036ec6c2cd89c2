/*
 * Draws the grid by giving `show_grid_body` hooks for rows, cells and row ends; they write what
 * happened into one `GridOutput` and into the caller's `edit`. For a cell, the shared record is
 * reset, filled by the row source, and then drawn as the open editor, as plain text, or as a
 * clickable cell. Popups and editors are found again in the next frame through ids derived from
 * the grid's id, the row and, except for row menus, the column. An edit opens on a click, is drawn
 * and asks for the focus from the next frame, and closes once the focus is gone.
 */
#include "ui/kit/edit_grid.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/rich_grid.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {
namespace {

constexpr float kEditSuffixGap = 6.0f;
constexpr float kEditChoiceReserve = 22.0f;  // room for the chevron at a choice cell's right end
// The chevron's centre: 12 px wide and 16 px from the right end, it covers 10 to 22 px, just
// inside the 22 px kept free of text.
constexpr float kEditChevronFromRight = 16.0f;
constexpr float kEditChevronSize = 12.0f;
constexpr float kEditorInsetX = 10.0f, kEditorInsetY = 1.0f;
constexpr float kEditorOutline = 2.0f;
constexpr float kEditChoiceListMinWidth = 120.0f;
// The strike-through line lies this share of the font size above the baseline: mid x-height.
constexpr float kEditStrikeRaise = 0.3f;
// The cells' text buffers keep this much room, so that most cells of a frame allocate nothing.
constexpr std::size_t kEditTextReserve = 64, kEditSuffixReserve = 32;

// The salt is hashed with the grid's id as the seed, and the result seeds the hash of the two
// numbers, so a cell's list and its editor differ in id although row and column are the same. Dear
// ImGui uses 0 for no id, so a hash of 0 becomes 1.
WidgetId edit_grid_derive(WidgetId grid, std::string_view salt, std::uint64_t a, std::uint64_t b) {
    const std::uint64_t key[2] = {a, b};
    const ImGuiID id = ImHashData(key, sizeof key, ImHashStr(salt.data(), salt.size(), grid));
    return id == 0 ? 1u : id;
}

Rect edit_grid_shrunk(const Rect& r, float dx, float dy) {
    return Rect{r.x + dx, r.y + dy, std::max(0.0f, r.width - 2 * dx), std::max(0.0f, r.height - 2 * dy)};
}

// Where a row's context menu opened: it stays at the pointer of the secondary click.
struct EditRowMenuAnchor {
    Point at;
};

// The secondary click on a row or an editable cell: selects the row and opens the row's menu, when the
// caller gives one.
void edit_grid_row_response(const RowMenu& row_menu, Kit& kit, const Response& element, std::size_t row,
                            WidgetId menu, GridOutput& out) {
    if (!row_menu || !element.secondary_clicked) return;
    out.clicked_row = row;
    const std::optional<Point> at = kit.pointer();
    // The place is stored before the menu opens, under the menu's own id, where the row-end hook
    // looks it up. Without a pointer position the menu opens at the element's lower left corner.
    kit.memory().get<EditRowMenuAnchor>(menu) =
        EditRowMenuAnchor{at.value_or(Point{element.rect.x, element.rect.y + element.rect.height})};
    open_popup(kit, menu);
}

// The open editor of a cell. Returns `Edited` when it gives up the keyboard focus other than by Escape;
// either way the edit is closed then.
std::optional<CellOutcome> edit_grid_cell_editor(Ui& ui, WidgetId editor, const Rect& cell,
                                                 std::optional<CellEdit>& edit, bool right_aligned,
                                                 const ThemeColors& theme) {
    Painter& p = ui.painter();
    p.fill(cell, theme.fill_input);
    // Read before the field is drawn: in the frame that asks for the focus the field may not
    // report it yet, and the test below would take that for a lost focus and close the edit at
    // once.
    const bool taking = edit->focus_pending;
    FieldFocus focus;
    focus.take = taking;
    focus.tab_order = true;  // Tab moves on from the editor, and that ends the edit
    const Response r = cell_text_field(ui, editor, edit->text, edit_grid_shrunk(cell, kEditorInsetX, kEditorInsetY),
                                       text_style::monospace, right_aligned, focus);
    p.stroke(cell, edit->refused ? theme.danger : theme.primary, 0, kEditorOutline);
    if (taking) {
        edit->focus_pending = false;
        return std::nullopt;
    }
    if (r.has_focus) return std::nullopt;
    CellEdit closed = std::move(*edit);
    edit.reset();
    if (key_pressed(Key::Escape)) return std::nullopt;
    // The Enter that committed acts on nothing else in this frame.
    take_enter_key(ui.kit());
    return CellEdited{closed.row, closed.col, std::move(closed.text)};
}

// A choice cell's open list: one menu row per choice, the current one marked. Returns the entry clicked.
std::optional<std::size_t> edit_grid_choice_list(Ui& ui, WidgetId list, const Rect& cell,
                                                 const EditGridCell& content) {
    std::optional<std::size_t> picked;
    // The frame's inset comes off on both sides, so the list with its frame is as wide as the
    // cell, but at least 120 px.
    const float width = std::max(kEditChoiceListMinWidth, cell.width) - 2 * kMenuFrameInset;
    show_popup(
        ui, list, anchored_popup(cell, Side::Below, Side::Above, 0),
        [&](Ui& m) {
            for (std::size_t i = 0; i < content.choices.size(); ++i) {
                MenuItemSpec spec;
                spec.label = content.choices[i];
                if (content.choices[i] == content.text) spec.icon = std::string(icon::check);
                if (menu_item(m, spec).clicked) picked = i;
            }
        },
        width);
    return picked;
}

}  // namespace

// ---- Pure ----

void reset_edit_grid_cell(EditGridCell& cell, const ThemeColors& theme) {
    // All fields are set, since the record is reused: a field added to `EditGridCell` and not
    // reset here would carry over from the cell before.
    cell.kind = CellKind::ReadOnly;
    cell.choices = {};
    cell.text.clear();
    cell.suffix.clear();
    cell.color = theme.text;
    cell.suffix_color = theme.text_faint;
    cell.struck = false;
    cell.font = CellFont::Mono;
}

WidgetId edit_grid_cell_id(WidgetId grid, std::size_t row, std::size_t column, CellKind kind) {
    return edit_grid_derive(grid, kind == CellKind::Choice ? "edit-choice" : "edit-text", row, column);
}

WidgetId edit_grid_choice_list_id(WidgetId grid, std::size_t row, std::size_t column) {
    return edit_grid_derive(grid, "edit-list", row, column);
}

WidgetId edit_grid_editor_id(WidgetId grid, std::size_t row, std::size_t column) {
    return edit_grid_derive(grid, "edit-editor", row, column);
}

WidgetId edit_grid_row_menu_id(WidgetId grid, std::size_t row) {
    return edit_grid_derive(grid, "edit-menu", row, 0);
}

// ---- Painting ----

bool edit_grid_cell_text(Painter& painter, const Rect& cell, const EditGridCell& c, bool right_aligned,
                         float right_reserve) {
    if (c.text.empty() && c.suffix.empty()) return false;
    const TextStyleFont face = c.font == CellFont::Proportional ? text_style::body : text_style::monospace;
    TextJob job;
    if (!c.text.empty()) job.sections.push_back(text_section(c.text, face, c.color));
    if (!c.suffix.empty())
        job.sections.push_back(text_section(c.suffix, face, c.suffix_color, c.text.empty() ? 0 : kEditSuffixGap));
    // With 10 px of padding on each side, a 200 px choice cell with a reserve of 22 leaves at most
    // 158 px for text and suffix together.
    cut_to_one_line(job, cell_text_limit(cell.width, 2 * grid_metrics::kCellPadding + right_reserve));
    const Galley g = layout_text(job);
    const float x = right_aligned ? cell.x + cell.width - grid_metrics::kCellPadding - right_reserve - g.width
                                  : cell.x + grid_metrics::kCellPadding;
    const Point at{x, cell_text_y(cell, g.height)};
    paint_galley(painter, g, at);
    // Past this line the text is not empty, so section 0 is the text and not the suffix; the loop
    // relies on that to leave the suffix unstruck.
    if (!c.struck || c.text.empty()) return g.elided;
    const float size = g.job.sections[0].size;
    for (const GalleyRow& row : g.rows)
        for (const GlyphRun& run : row.runs) {
            if (run.section != 0 || run.width <= 0) continue;
            // y grows downwards, so subtracting raises the line: 3.75 px above the baseline at a
            // size of 12.5.
            const float y = at.y + row.top + row.baseline - kEditStrikeRaise * size;
            painter.line(Point{at.x + run.x, y}, Point{at.x + run.x + run.width, y}, c.color);
        }
    return g.elided;
}

// ---- The grid ----

GridOutput show_edit_grid(Ui& ui, WidgetId id, const EditGridRows& rows, std::span<const GridColumn> columns,
                          std::optional<std::size_t> selected, std::optional<std::size_t> scroll_to,
                          std::optional<CellEdit>& edit, const RowMenu& row_menu, const ThemeColors& theme) {
    const std::size_t row_count = rows.row_count();
    // The document shrank under the editor: it goes, with its text.
    if (edit && (edit->row >= row_count || edit->col >= columns.size())) edit.reset();

    GridOutput out;
    bool editor_drawn = false;
    EditGridCell cell;
    cell.text.reserve(kEditTextReserve);
    cell.suffix.reserve(kEditSuffixReserve);

    GridBodyHooks hooks;
    hooks.row = [&](const GridBodyRow& row) {
        if (row.response.clicked) out.clicked_row = row.index;
        edit_grid_row_response(row_menu, row.content.kit(), row.response, row.index,
                               edit_grid_row_menu_id(id, row.index), out);
    };
    hooks.cell = [&](const GridBodyCell& at) {
        Ui& content = at.row.content;
        Kit& kit = content.kit();
        Painter& p = content.painter();
        const std::size_t r = at.row.index, c = at.column;
        const Rect& rect = at.rect;
        reset_edit_grid_cell(cell, theme);
        rows.cell(r, c, cell);
        const bool right = columns[c].right_aligned;
        if (edit && edit->row == r && edit->col == c) {
            editor_drawn = true;
            if (auto o =
                    edit_grid_cell_editor(content, edit_grid_editor_id(id, r, c), rect, edit, right, theme))
                out.outcome = std::move(o);
            // The cell under the editor gets no element of its own, so a click in the editor
            // cannot open the edit again.
            return;
        }
        if (cell.kind == CellKind::ReadOnly) {
            // A text cut short shows whole in a tip while the pointer rests on its cell.
            if (!edit_grid_cell_text(p, rect, cell, right, 0)) return;
            // A read-only cell has no element, so its hover comes from the row's response and the
            // pointer's place.
            const bool hovered = at.row.response.hovered && pointer_over_cell(content, rect);
            show_cut_cell_tip(content, edit_grid_cell_id(id, r, c, CellKind::ReadOnly), rect, hovered,
                              !hovered || cell.suffix.empty() ? cell.text : cell.text + " " + cell.suffix);
            return;
        }
        const WidgetId cell_id = edit_grid_cell_id(id, r, c, cell.kind);
        const Response hit = content.interact(rect, cell_id, Sense::Click, true, cell.text);
        if (hit.clicked) out.clicked_row = r;
        edit_grid_row_response(row_menu, kit, hit, r, edit_grid_row_menu_id(id, r), out);
        if (cell.kind == CellKind::Text) {
            // The edit starts with a copy of the shown text, without the suffix, and with the
            // focus still to be taken.
            if (hit.clicked) edit = CellEdit{r, c, cell.text, false, true};
            if (edit_grid_cell_text(p, rect, cell, right, 0)) show_hover_tip(hit, cell.text);
        } else {
            const WidgetId list = edit_grid_choice_list_id(id, r, c);
            // Toggled before the test below, so a list opened by this click can be drawn in the
            // same frame.
            if (hit.clicked) toggle_popup(kit, list, cell_id);
            if (edit_grid_cell_text(p, rect, cell, false, kEditChoiceReserve)) show_hover_tip(hit, cell.text);
            paint_glyph(p, Point{rect.x + rect.width - kEditChevronFromRight, rect.y + 0.5f * rect.height},
                        kEditChevronSize, theme.text_muted, icon::chevron_down);
            if (popup_open(kit, list))
                if (const auto i = edit_grid_choice_list(content, list, rect, cell))
                    out.outcome = CellPicked{r, c, *i};
        }
        // Drawn last, over the text, and reached by text and choice cells only, as read-only cells
        // and the open editor have returned.
        if (hit.hovered) p.stroke(edit_grid_shrunk(rect, 1, 1), theme.fill_popup, 0, 1);
    };
    if (row_menu)
        hooks.row_end = [&](const GridBodyRow& row) {
            Kit& kit = row.content.kit();
            const WidgetId menu = edit_grid_row_menu_id(id, row.index);
            if (!popup_open(kit, menu)) return;
            const EditRowMenuAnchor* a = kit.memory().find<EditRowMenuAnchor>(menu);
            // The rect has no size, so the menu hangs from a point: the stored click, or the row's
            // lower left corner if none is stored.
            const Rect at{a ? a->at.x : row.rect.x, a ? a->at.y : row.rect.y + row.rect.height, 0, 0};
            show_popup(row.content, menu, anchored_popup(at, Side::Below, Side::Above, 0),
                       [&](Ui& m) { row_menu(m, row.index); });
        };
    show_grid_body(ui, theme, GridBodySpec{id, columns, row_count, selected, scroll_to, {}, false}, hooks);

    // An editor scrolled out of view has lost the focus: it commits now, not when it comes back.
    if (edit && !edit->focus_pending && !editor_drawn) {
        out.outcome = CellEdited{edit->row, edit->col, std::move(edit->text)};
        edit.reset();
    }
    return out;
}

}  // namespace korvel::ui
