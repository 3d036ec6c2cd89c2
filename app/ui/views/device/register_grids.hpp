#pragma once
// The two tables of the registers view on the kit's virtualised grid: "device-regs" for input and
// holding registers (nine columns) and "device-coils" for coils and discrete inputs (four columns).
// The row bodies only copy the texts the row model prepared; names and units come from the map.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "model/views/device/register_rows.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace register_grid_ids {
inline constexpr std::string_view kRegisters = "device-regs";
inline constexpr std::string_view kCoils = "device-coils";
}  // namespace register_grid_ids

// The narrowest address column.
inline constexpr float kAddressColumnMin = 64.0f;

// ---- Columns, pure ----

// The columns for an address column `address_width` px wide: a wide address is paid for first by
// the value column (up to 24 px), then by the raw-decimal column (up to 8 px).
std::array<GridColumn, app::kRegisterColumnCount> registers_grid_columns(float address_width);
std::array<GridColumn, app::kCoilColumnCount> coils_grid_columns(float address_width);

// The address column fitted to the cache's widest address, at least 64 px (measures text).
float register_address_width(std::string_view widest_address);

// The narrowest grid of the kind that shows all its columns, up to the unit column, without sideways
// scrolling (measures text). Beside a narrower grid the inspector goes under it.
float register_grid_least_width(core::RegisterKind kind, std::string_view widest_address);

// The columns (indices of the full set) a grid body `shown_width` wide shows: all of them when they fit;
// else the columns that describe the register rather than its reading leave, in this order, until the
// value and the unit are in sight: order, type, raw decimal, raw hex (the coils grid: raw). The address,
// status, name, value and unit columns always stay.
std::vector<std::size_t> register_grid_shown_columns(std::span<const GridColumn> columns, bool bits,
                                                     float shown_width);

// ---- Row bodies ----

// What the row bodies read. `registers` is the current map's list; a row whose register index lies
// outside it shows empty cells.
struct RegisterGridRows {
    const ThemeColors& theme;
    std::span<const app::RegisterRow> rows;
    std::span<const core::Register> registers;
    std::optional<std::size_t> selected_row;
    bool writes_possible = false;  // registers grid: not read-only and not a simulator
};

// Fill one cell (row, column 0–8) of the registers grid; a row or column out of range is left empty.
void registers_grid_row(const RegisterGridRows& rows, GridCell& cell);
// Fill one cell (row, column 0–3) of the coils grid; a row or column out of range is left empty.
void coils_grid_row(const RegisterGridRows& rows, GridCell& cell);

// ---- The grid ----

struct RegisterGridInput {
    RegisterGridRows rows;
    core::RegisterKind kind = core::RegisterKind::Holding;  // picks the grid
    std::string_view widest_address;                        // the cache's
    std::string_view connection;                            // salts the grid's id
    std::uint8_t unit = 0;
    std::optional<std::size_t> scroll_to_row;
};

// The grid's widget id, from its name, the connection id and the unit.
WidgetId register_grid_id(const Ui& ui, std::string_view name, std::string_view connection,
                          std::uint8_t unit);

// Draws the grid of the kind over the available area with the columns that fit it
// (`register_grid_shown_columns`), its address column pinned at the left edge while the others scroll
// sideways; reports the clicked row and the double-clicked row with its column (an index of the full
// set).
GridResponse show_register_grid(Ui& ui, const RegisterGridInput& in);

}  // namespace korvel::ui
