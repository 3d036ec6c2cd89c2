/*
 * Fills and shows the table of a device's registers or coils. show_register_grid picks the column
 * set, row body and widget id by kind, and show_fitted_grid drops columns that do not fit before
 * it calls the grid. The grid then sees only the columns left, while the row bodies and the caller
 * work with positions in the full set, so column numbers are translated on the way in and on the
 * way out. A column's place in its array must therefore match its value in the column enum.
 */
#include "ui/views/device/register_grids.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

using app::RegisterRow;

// These go into a cell's font field as plain numbers, so they must agree with how the grid reads
// that field. Cells that set neither keep the font they came with.
constexpr std::uint8_t kFontMonoMedium = 1;
constexpr std::uint8_t kFontProportional = 2;
constexpr float kOnTint = 0.10f;
constexpr float kOffTint = 0.04f;

// The row of the cell and its register in the current map, or none when either is missing.
struct RowAndRegister {
    const RegisterRow* row = nullptr;
    const core::Register* reg = nullptr;
};
RowAndRegister find_row(const RegisterGridRows& in, std::size_t index) {
    if (index >= in.rows.size()) return {};
    const RegisterRow& row = in.rows[index];
    // A row holds an index into the map's registers, which can be out of range if the two lists
    // differ. Both pointers are set or neither is, so callers need to test only the first.
    if (row.register_index >= in.registers.size()) return {};
    return {&row, &in.registers[row.register_index]};
}

void address_cell(const RegisterGridRows& in, const RegisterRow& r, GridCell& cell) {
    cell.text = r.address_text;
    cell.text_color = in.selected_row == cell.row ? in.theme.text : in.theme.text_faint;
}

void status_cell(const ThemeColors& t, const RegisterRow& r, GridCell& cell) {
    // Invalid is tested before stale, so a row that is both shows the ban icon and not the clock.
    if (app::row_invalid(r)) {
        cell.leading_icon = icon::ban;
        cell.leading_icon_color = t.danger;
    } else if (!app::row_stale(r)) {
        cell.leading_icon = icon::circle_check;
        cell.leading_icon_color = t.success;
    } else {
        cell.leading_icon = icon::clock;
        cell.leading_icon_color = t.text_faint;
    }
}

}  // namespace

std::array<GridColumn, app::kRegisterColumnCount> registers_grid_columns(float a) {
    // A wide address takes some of its extra width from the value column, at most 24, which leaves
    // that column no less than 98.
    const float over_value = std::clamp(a - kAddressColumnMin, 0.0f, 24.0f);
    // Past 88 the address also takes up to 8 from the decimal column: an address 92 wide leaves it
    // 80 - 4 = 76.
    const float over_raw = std::clamp(a - 88.0f, 0.0f, 8.0f);
    // The order is that of RegisterColumn, since registers_grid_row casts the position back to it.
    return {{
        {"addr", {}, a, true, false},
        {{}, {}, 26.0f, false, false},
        {"name", {}, 130.0f, false, true},
        {"type", "scale", 122.0f, false, false},
        {"order", {}, 52.0f, false, false},
        {"raw", "hex", 88.0f, true, false},
        {"raw", "dec", 80.0f - over_raw, true, false},
        {"value", {}, 122.0f - over_value, true, false},
        {"unit", {}, 58.0f, false, false},
    }};
}

std::array<GridColumn, app::kCoilColumnCount> coils_grid_columns(float a) {
    // The order is that of CoilColumn, for the same reason.
    return {{
        {"addr", {}, a, true, false},
        {"name", {}, 200.0f, false, true},
        {"state", {}, 90.0f, false, false},
        {"raw", {}, 80.0f, true, false},
    }};
}

float register_address_width(std::string_view widest_address) {
    return grid_fit_column_width(widest_address, kAddressColumnMin);
}

float register_grid_least_width(core::RegisterKind kind, std::string_view widest_address) {
    const float a = register_address_width(widest_address);
    // Measured on the full column set, before any column is dropped to fit.
    if (app::is_bit_table(kind)) return grid_least_width(coils_grid_columns(a));
    return grid_least_width(registers_grid_columns(a));
}

std::vector<std::size_t> register_grid_shown_columns(std::span<const GridColumn> columns, bool bits,
                                                     float shown_width) {
    using app::CoilColumn;
    using app::RegisterColumn;
    // The order in which columns are given up, the first one first. Address, status, name, value
    // and unit are not listed and so always stay.
    static constexpr std::array<std::size_t, 4> kRegistersLeave = {
        app::column_index(RegisterColumn::Order), app::column_index(RegisterColumn::Type),
        app::column_index(RegisterColumn::RawDecimal), app::column_index(RegisterColumn::RawHex)};
    static constexpr std::array<std::size_t, 1> kCoilsLeave = {app::column_index(CoilColumn::Raw)};
    const std::span<const std::size_t> leave =
        bits ? std::span<const std::size_t>(kCoilsLeave) : std::span<const std::size_t>(kRegistersLeave);

    std::vector<bool> shown(columns.size(), true);
    float total = 0;
    for (const GridColumn& c : columns) total += c.width;
    // Drops one column at a time until the rest fit. With a total of 740 in 640, Order (52) leaves
    // 688, still too wide, then Type (122) leaves 566, and both raw columns stay. If the list runs
    // out first, the remaining columns are returned although they are too wide.
    for (const std::size_t c : leave) {
        if (total <= shown_width) break;
        if (c >= columns.size()) continue;
        shown[c] = false;
        total -= columns[c].width;
    }
    std::vector<std::size_t> out;
    // Collected by position, not in the order of dropping, so the columns left keep their order on
    // screen.
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (shown[c]) out.push_back(c);
    return out;
}

void registers_grid_row(const RegisterGridRows& in, GridCell& cell) {
    const auto [r, g] = find_row(in, cell.row);
    // A cell without a row or register, or past the last column, is left as it came.
    if (!r || cell.column >= app::kRegisterColumnCount) return;
    const ThemeColors& t = in.theme;
    const bool stale = app::row_stale(*r);
    using app::RegisterColumn;
    switch (static_cast<RegisterColumn>(cell.column)) {
        case RegisterColumn::Address:
            address_cell(in, *r, cell);
            break;
        case RegisterColumn::Status:
            status_cell(t, *r, cell);
            break;
        case RegisterColumn::Name:
            cell.text = g->name;
            cell.text_color = stale ? t.text_faint : t.text;
            // The pencil needs all three: the row is selected, writes are possible and the
            // register itself is writable.
            if (in.selected_row == cell.row && in.writes_possible && g->writable) {
                cell.trailing_icon = icon::pencil;
                cell.trailing_icon_color = t.text_faint;
            }
            break;
        case RegisterColumn::Type:
            cell.text = r->type_text;
            cell.secondary_text = r->scale_text;
            cell.text_color = t.text_faint;
            cell.secondary_color = t.text_faint;
            break;
        case RegisterColumn::Order:
            cell.text = r->order_text;
            cell.text_color = t.text_faint;
            break;
        case RegisterColumn::RawHex:
            cell.text = r->raw_hex;
            cell.text_color = stale ? t.text_faint : t.code_name;
            break;
        case RegisterColumn::RawDecimal:
            cell.text = r->raw_decimal;
            cell.text_color = t.text_faint;
            break;
        case RegisterColumn::Value:
            cell.text = r->value_text;
            cell.secondary_text = r->value_suffix;
            cell.text_color = tone_color(t, app::row_value_tone(*r));
            // Only a fresh invalid value is underlined; a stale one loses the line but keeps its
            // ban icon in the status column.
            cell.underline = !stale && app::row_invalid(*r);
            break;
        case RegisterColumn::Unit:
            cell.text = g->unit;
            cell.text_color = t.text_faint;
            break;
    }
}

void coils_grid_row(const RegisterGridRows& in, GridCell& cell) {
    const auto [r, g] = find_row(in, cell.row);
    if (!r || cell.column >= app::kCoilColumnCount) return;
    const ThemeColors& t = in.theme;
    const bool stale = app::row_stale(*r);
    using app::CoilColumn;
    switch (static_cast<CoilColumn>(cell.column)) {
        case CoilColumn::Address:
            address_cell(in, *r, cell);
            break;
        case CoilColumn::Name:
            cell.text = g->name;
            cell.font = kFontProportional;
            break;
        case CoilColumn::State:
            cell.text = r->bit_on ? "ON" : "OFF";
            cell.font = kFontMonoMedium;
            // A stale ON takes the same faint look as OFF, so only the word still tells them
            // apart.
            if (r->bit_on && !stale) {
                cell.text_color = t.success;
                cell.background = scale_color(t.success, kOnTint);
            } else {
                cell.text_color = t.text_faint;
                cell.background = scale_color(t.text, kOffTint);
            }
            break;
        case CoilColumn::Raw:
            cell.text = r->raw_hex;
            cell.text_color = stale ? t.text_faint : t.code_name;
            break;
    }
}

WidgetId register_grid_id(const Ui& ui, std::string_view name, std::string_view connection,
                          std::uint8_t unit) {
    // The separator keeps different parts from joining into the same text: without it, connection
    // "a1" with unit 2 and connection "a" with unit 12 would both end in "a12" and share one id.
    return ui.id(fmt::format("{}\x1f{}\x1f{}", name, connection, unit));
}

namespace {

// The grid with the columns of `all` that fit its area; the row body and the response speak of the
// full set's columns.
template <std::size_t N, typename Body>
GridResponse show_fitted_grid(Ui& ui, WidgetId id, const RegisterGridInput& in,
                              const std::array<GridColumn, N>& all, bool bits, Body&& body) {
    const RegisterGridRows& rows = in.rows;
    const Rect area = ui.available();
    // The header's height is taken off first, since the rows have only the space below it.
    const Rect grid_body{area.x, area.y, area.width, area.height - grid_metrics::kHeaderHeight};
    const std::vector<std::size_t> shown =
        register_grid_shown_columns(all, bits, grid_shown_width(grid_body, rows.rows.size()));
    std::vector<GridColumn> columns;
    columns.reserve(shown.size());
    for (const std::size_t c : shown) columns.push_back(all[c]);
    // The address column stays in view when a narrow pane scrolls the others sideways.
    constexpr bool kPinAddress = true;
    GridResponse r = show_grid(ui, id, rows.theme, columns, rows.rows.size(), rows.selected_row,
                               in.scroll_to_row, kPinAddress, [&](GridCell& cell) {
                                   // The grid counts the shown columns. With Type and Order
                                   // dropped, its column 3 is position 5 of the full set, the hex
                                   // column, and the row body expects the 5.
                                   cell.column = shown[cell.column];
                                   body(cell);
                               });
    // The clicked column is translated in the same way, so the caller can compare it with the
    // column enum whatever was dropped.
    if (r.double_clicked) r.double_clicked->second = shown[r.double_clicked->second];
    return r;
}

}  // namespace

GridResponse show_register_grid(Ui& ui, const RegisterGridInput& in) {
    const float a = register_address_width(in.widest_address);
    const RegisterGridRows& rows = in.rows;
    // The kind decides the id, the columns, the drop list and the row body together; mixing them
    // would read one table's columns with the other's enum.
    if (app::is_bit_table(in.kind))
        return show_fitted_grid(ui, register_grid_id(ui, register_grid_ids::kCoils, in.connection, in.unit),
                                in, coils_grid_columns(a), true,
                                [&rows](GridCell& cell) { coils_grid_row(rows, cell); });
    return show_fitted_grid(ui, register_grid_id(ui, register_grid_ids::kRegisters, in.connection, in.unit),
                            in, registers_grid_columns(a), false,
                            [&rows](GridCell& cell) { registers_grid_row(rows, cell); });
}

}  // namespace korvel::ui
