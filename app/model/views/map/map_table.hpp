#pragma once
// The map table's model: its thirteen columns, the text, kind and tone of each cell, the address text
// of a register, one cell's text applied to one field, and the grid's outcome applied to the draft.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/workbench/map_tab_state.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

inline constexpr std::size_t kMapColumnCount = 13;
struct MapColumnSpec {
    std::string_view title;
    float width = 0;  // the address column's is its least; it is fitted to the widest address
    bool right_aligned = false;
    bool grows = false;
    float least = 0;  // the least width it narrows to in a narrow table; 0: it keeps its width
    ColumnRank rank = ColumnRank::Extra;
    bool long_text = false;  // of its rank, narrows before the short texts
};
extern const std::array<MapColumnSpec, kMapColumnCount> kMapColumns;
inline constexpr float kMapAddressMinWidth = 72;

// The fixed lists of the choice columns, in list order.
enum class MapChoiceList : std::uint8_t { None, Kind, Type, Order, Access };
std::span<const std::string_view> map_choice_list(MapChoiceList list);
// The list of a column code: kind 3, type 4, order 5, access 9; None for the others.
MapChoiceList map_column_list(std::size_t column);

enum class MapCellKind : std::uint8_t { ReadOnly, Text, Choice };
struct MapCell {
    std::string text;
    MapCellKind kind = MapCellKind::ReadOnly;
    MapChoiceList list = MapChoiceList::None;
    Tone tone = Tone::Text;
    bool proportional = false;
};
// One cell of register `r` in column `column`; `cell.text` is cleared first, its capacity kept.
void map_grid_cell(const core::Register& r, std::size_t column, core::AddressNotation notation, MapCell& cell);

// Input and holding registers of more than one word (32- and 64-bit types, ascii of 3 or more
// characters): the ones whose word order matters.
bool map_register_has_order(const core::Register& r);
// The address in the notation, with "–" and the last word's address for a multi-word input or holding
// register whose last word is still in the table.
void register_address_text(const core::Register& r, core::AddressNotation notation, std::string& out);
std::string register_address_text(const core::Register& r, core::AddressNotation notation);

// A decimal number as typed: U+2212 reads as "-"; the value must be finite.
core::Result<double, std::string> parse_cell_number(std::string_view text);
// Sets one field of the register from a cell's text; on a refusal returns why and leaves it unchanged.
std::optional<std::string> apply_register_cell(core::Register& r, std::size_t column, std::string_view text);

// The widest address text of the draft in the notation, measured again only when the generation, the
// notation or the register count moved.
const std::string& map_widest_address(MapEditorState& s, core::AddressNotation notation);

// A committed text of the grid: applied when it changes the register; a refusal reopens the editor
// with the text and says why in a toast.
ViewOutcome apply_map_cell_edit(MapEditorState& s, std::size_t row, std::size_t column, std::string text);
// A picked entry of a choice list; a refusal is dropped.
void apply_map_cell_pick(MapEditorState& s, std::size_t row, std::size_t column, std::size_t index);

}  // namespace korvel::app
