/*
 * Draws the map tab's table mode in one pass and writes what the user did into the frame's input;
 * nothing here changes the draft. The inspector is laid out first because it returns the rectangle
 * left for the table. That rectangle then holds either the empty state with its add button or the
 * editable grid. The grid pulls its cells one at a time through an adapter over the draft's
 * registers, which asks the model for each cell's text, kind and tone. Row clicks, cell edits and
 * menu picks come back from the grid and go into the input.
 */
#include "ui/views/map/map_table.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/views/map/map_inspector.hpp"
#include "model/views/map/map_rows.hpp"
#include "model/views/map/map_table.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

constexpr float kMapEmptyWidthMin = 80, kMapEmptyWidthMax = 420, kMapEmptyHeight = 180, kMapEmptyMargin = 32;
constexpr float kMapEmptyGlyphBlock = 36;

// The choice lists as the grid takes them.
std::span<const std::string> map_grid_choices(app::MapChoiceList list) {
    // Copies the model's string views into owned strings, since the grid takes a span of
    // std::string.
    static const auto make = [](app::MapChoiceList l) {
        std::vector<std::string> v;
        for (std::string_view s : app::map_choice_list(l)) v.emplace_back(s);
        return v;
    };
    // Built once, on the first call, and kept for the program's life, so the returned spans stay
    // valid between frames. The list's enum value is the index here, so the entries must stand in
    // the order of the enumerators and a new list needs an entry as well as a larger array.
    static const std::array<std::vector<std::string>, 5> lists{
        make(app::MapChoiceList::None), make(app::MapChoiceList::Kind), make(app::MapChoiceList::Type),
        make(app::MapChoiceList::Order), make(app::MapChoiceList::Access)};
    return lists[std::size_t(list)];
}

// The draft's registers, one row each, as the grid asks for them.
class MapGridRows final : public EditGridRows {
  public:
    // Keeps references to the registers and the theme, so both must outlive the object. It is
    // built on the stack for one grid call and dropped after it.
    MapGridRows(const std::vector<core::Register>& regs, core::AddressNotation notation, const ThemeColors& theme)
        : regs_(regs), notation_(notation), theme_(theme) {}
    std::size_t row_count() const override { return regs_.size(); }
    void cell(std::size_t row, std::size_t column, EditGridCell& out) const override {
        // The one scratch cell is overwritten on each call, which is why it is mutable in a const
        // method. Its contents hold only until the next cell is asked for.
        app::map_grid_cell(regs_[row], column, notation_, scratch_);
        switch (scratch_.kind) {
            case app::MapCellKind::ReadOnly:
                out.kind = CellKind::ReadOnly;
                break;
            case app::MapCellKind::Text:
                out.kind = CellKind::Text;
                break;
            case app::MapCellKind::Choice:
                out.kind = CellKind::Choice;
                // Only choice cells set the choices; for the other kinds the field stays as the
                // grid passed it in.
                out.choices = map_grid_choices(scratch_.list);
                break;
        }
        out.text = scratch_.text;
        out.color = tone_color(theme_, scratch_.tone);
        out.font = scratch_.proportional ? CellFont::Proportional : CellFont::Mono;
    }

  private:
    const std::vector<core::Register>& regs_;
    core::AddressNotation notation_;
    const ThemeColors& theme_;
    mutable app::MapCell scratch_;
};

// Writes `chosen` only when an item is clicked, so a frame without a click leaves the earlier
// value alone. The pick carries the row the menu was opened on, not the selected row.
void map_row_context_menu(Ui& menu, std::size_t row, std::optional<app::MapRowMenuPick>& chosen) {
    if (menu_item(menu, MenuItemSpec{.icon = std::string(icon::plus), .label = "Add register below"}).clicked)
        chosen = app::MapRowMenuPick{app::MapRowAction::Add, row};
    if (menu_item(menu, MenuItemSpec{.icon = std::string(icon::copy), .label = "Duplicate", .shortcut = "Ctrl D"})
            .clicked)
        chosen = app::MapRowMenuPick{app::MapRowAction::Duplicate, row};
    menu_separator(menu);
    if (menu_item(menu, MenuItemSpec{.icon = std::string(icon::trash_2), .label = "Delete", .danger = true}).clicked)
        chosen = app::MapRowMenuPick{app::MapRowAction::Delete, row};
}

// Translates the model's column table into the kit's columns, index for index, so a cell's column
// number means the same on both sides.
std::array<GridColumn, app::kMapColumnCount> map_grid_columns(float address_width) {
    std::array<GridColumn, app::kMapColumnCount> c;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const app::MapColumnSpec& spec = app::kMapColumns[i];
        c[i] = GridColumn{.title = spec.title,
                          .width = spec.width,
                          .right_aligned = spec.right_aligned,
                          .grows = spec.grows,
                          .min_width = spec.least,
                          .rank = spec.rank,
                          .long_text = spec.long_text};
    }
    // The first column takes the width measured for the addresses instead of the one in the
    // model's table.
    c[0].width = address_width;
    return c;
}

// The empty table: a glyph, a title, a line and the button that adds the first register.
bool map_empty_table(Ui& ui) {
    const ThemeColors& t = ui.theme();
    const Rect area = ui.available();
    // The text block follows the area within limits: an area of 300 px gives 268, one of 1000 px
    // gives 420.
    const float width = std::clamp(area.width - kMapEmptyMargin, kMapEmptyWidthMin, kMapEmptyWidthMax);
    const Galley title = one_line("No registers yet", text_style::title, t.text);
    const Galley line = layout_text(text_job("Add them one by one, or bring a whole map in with Import CSV.",
                                             text_style::note, t.text_muted, width));
    const ButtonSpec button{.label = "Add register", .icon = std::string(icon::plus), .kind = ButtonKind::Secondary};
    const float button_h = button_layout(ui, button).height;
    // The two 4 px gaps here are the same ones added to `y` below; change them together or the
    // block is no longer centred.
    const float height = std::min(kMapEmptyHeight, kMapEmptyGlyphBlock + title.height + 4 + line.height + 4 + button_h);
    // When the area is lower than the block, the offset stops at zero, so the block starts at the
    // area's top and its glyph and title stay in sight.
    const Rect box{area.x + (area.width - width) / 2, area.y + std::max(0.0f, (area.height - height) / 2), width, height};
    Painter& p = ui.painter();
    paint_glyph(p, Point{box.x + width / 2, box.y + kMapEmptyGlyphBlock / 2}, text_style::icon_empty_state.size,
                t.text_faint, icon::rows_3);
    float y = box.y + kMapEmptyGlyphBlock;
    paint_galley(p, title, Point{box.x + (width - title.width) / 2, y});
    y += title.height + 4;
    paint_galley(p, line, Point{box.x + (width - line.width) / 2, y});
    y += line.height + 4;
    Ui row = ui.child(Rect{box.x, y, width, button_h}, Flow::LeftToRight, 0x6d61702d656du);
    const float bw = button_layout(row, button).width;
    // The row is as wide as the text block, so the button is centred by a leading space: a 120 px
    // button in a 420 px row gets 150 px before it.
    row.add_space(std::max(0.0f, (width - bw) / 2));
    return show_button(row, button).clicked;
}

void map_inspector_body(Ui& body, const std::vector<std::string>& lines,
                        const std::vector<app::MapInspectorRow>& rows, const core::Register* selected) {
    const ThemeColors& t = body.theme();
    // The two halves are independent: the connections' lines show without a selected register, and
    // the register's fields show without a connection.
    if (lines.empty()) {
        faint_note(body, "No connection polls this map yet.");
    } else {
        // The lines are numbered from 1 in the label column.
        for (std::size_t i = 0; i < lines.size(); ++i) inspector_field(body, std::to_string(i + 1), lines[i], t.text);
    }
    if (selected) {
        inspector_heading(body, selected->name, selected->label.empty() ? selected->name : selected->label, false);
        for (const app::MapInspectorRow& r : rows) inspector_field(body, r.label, r.value, tone_color(t, r.tone));
    } else {
        faint_note(body, "Select a register to see its fields.");
    }
    body.add_space(16);
}

}  // namespace

// `in` is filled as the drawing goes on, and a missing draft or an empty table returns early. In
// those cases the row click and the cell outcome keep the values the caller gave them.
void show_map_table(Ui& ui, const app::MapEditorState& s, std::optional<CellEdit>& editor,
                    const app::MapEditorFrame& f, core::AddressNotation notation, app::MapEditorInput& in) {
    const ThemeColors& t = ui.theme();
    // Static, so that the reference below has something to bind to when the frame has no list of
    // users.
    static const std::vector<std::string> no_lines;
    const std::vector<std::string>& lines = f.used_by ? *f.used_by : no_lines;
    bool copied = false;
    Ui region = ui.child(ui.available(), Flow::TopDown, 0x6d61702d6972u);
    // The id holds the file name, so each map file has an inspector identity of its own. The same
    // goes for the grid's id below.
    const Rect content = show_inspector(region, ui.id("map-insp:" + s.file_name), "Used by", f.used_by_count,
                                        std::nullopt, copied,
                                        [&](Ui& body) { map_inspector_body(body, lines, f.selected_rows, f.selected); });

    // The row keys, for the step to weigh against the selection and the cell editor.
    in.delete_key = !modifier_held() && (key_pressed(Key::Delete) || key_pressed(Key::Backspace));
    // Both key facts are reported raw and before the early returns: whether a Delete press means
    // the row or the text being edited is decided by the step, not here.
    in.text_focused = text_input_active();

    if (!s.draft) return;
    Ui table = ui.child(content, Flow::TopDown, 0x6d61702d7462u);
    if (s.draft->registers.empty()) {
        if (map_empty_table(table)) in.add_clicked = true;
        return;
    }

    // Fits the column to the frame's widest address, with the model's least width passed along.
    const float address_width = grid_fit_column_width(f.widest_address, app::kMapAddressMinWidth);
    const std::array<GridColumn, app::kMapColumnCount> columns = map_grid_columns(address_width);
    const MapGridRows source(s.draft->registers, notation, t);
    // The menu callback runs inside this call and writes straight to `in.row_menu`; the click and
    // the cell outcome come back in the result.
    const GridOutput out =
        show_edit_grid(table, ui.id("map-table:" + s.file_name), source, columns, s.selected, s.scroll_to, editor,
                       [&in](Ui& menu, std::size_t row) { map_row_context_menu(menu, row, in.row_menu); }, t);
    in.row_clicked = out.clicked_row;
    in.cell = out.outcome;
}

}  // namespace korvel::ui
