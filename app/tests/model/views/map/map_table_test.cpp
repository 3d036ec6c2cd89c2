// The map table's model: cell texts and kinds, the address text, one cell applied to one field, and
// the grid's outcome applied to the draft.
#include "model/views/map/map_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace korvel::app {
namespace {

using core::AddressNotation;
using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;

// Takes a whole DataType rather than its kind because a text type also carries a length. The fixed
// name "r" matters later, where the same name is entered again as an edit that changes nothing.
core::Register map_table_reg(RegisterKind kind, DataType type, std::uint16_t address) {
    core::Register r;
    r.kind = kind;
    r.type = type;
    r.address = address;
    r.name = "r";
    return r;
}

TEST(MapTableAddress, RangesFollowTheWidthAndTheNotation) {
    struct Case {
        core::Register reg;
        AddressNotation notation;
        const char* text;
    };
    // A Float32 at 100 takes two registers and reads 100–101, but at 65535 its second register
    // would lie past the address space, so just the start is shown. A coil has one address
    // whatever its type says. Notation shifts both ends: holding 0 is 40001 in Modicon form, and
    // four registers from 10 are 11–14 when counted from one. Two ASCII characters fit one
    // register. The literals are split after the en dash because a hex escape would swallow the
    // digits that follow.
    const Case cases[] = {
        {map_table_reg(RegisterKind::Holding, DataType::of(DataTypeKind::Float32), 100), AddressNotation::Protocol,
         "100\xE2\x80\x93" "101"},
        {map_table_reg(RegisterKind::Holding, DataType::of(DataTypeKind::Float32), 65535), AddressNotation::Protocol,
         "65535"},
        {map_table_reg(RegisterKind::Coil, DataType::of(DataTypeKind::Float64), 7), AddressNotation::Protocol, "7"},
        {map_table_reg(RegisterKind::Holding, DataType::of(DataTypeKind::Float32), 0), AddressNotation::Modicon,
         "40001\xE2\x80\x93" "40002"},
        {map_table_reg(RegisterKind::Input, DataType::of(DataTypeKind::Uint64), 10), AddressNotation::OneBased,
         "11\xE2\x80\x93" "14"},
        {map_table_reg(RegisterKind::Input, DataType::ascii(2), 10), AddressNotation::Protocol, "10"},
    };
    for (const Case& c : cases) EXPECT_EQ(register_address_text(c.reg, c.notation), c.text) << c.text;
}

TEST(MapTableCells, TextsKindsAndTones) {
    core::Register r = map_table_reg(RegisterKind::Holding, DataType::of(DataTypeKind::Float32), 100);
    r.name = "temp_room";
    r.label = "Room";
    r.scale = core::Scale{core::ScaleKind::Div, 10};
    r.offset = -40;
    r.min = 0.1;
    r.sentinel = {32767, -1};
    MapCell c;
    // The same MapCell is filled again for each column, so whatever an earlier column left in it
    // has to be overwritten. The register is captured by reference, which lets the later changes
    // of type and access show up.
    const auto cell = [&](std::size_t col) {
        map_grid_cell(r, col, AddressNotation::Protocol, c);
        return c;
    };
    EXPECT_EQ(cell(0).kind, MapCellKind::ReadOnly);
    EXPECT_EQ(cell(0).tone, ui::Tone::Number);
    EXPECT_TRUE(cell(2).proportional);
    EXPECT_EQ(cell(3).text, "holding");
    EXPECT_EQ(cell(3).list, MapChoiceList::Kind);
    EXPECT_EQ(cell(5).text, "ABCD");
    // A Float32 spans two registers, so there is a byte order to choose.
    EXPECT_EQ(cell(5).kind, MapCellKind::Choice);
    EXPECT_EQ(cell(6).text, "\xC3\xB7" "10");
    EXPECT_EQ(cell(7).text, "-40");
    EXPECT_EQ(cell(9).text, "r");
    EXPECT_EQ(cell(9).tone, ui::Tone::Faint);
    EXPECT_EQ(cell(10).text, "0.1");
    // No maximum is set, so the cell shows an em dash in a faint tone, the same look that plain
    // read access has.
    EXPECT_EQ(cell(11).text, "\xE2\x80\x94");
    EXPECT_EQ(cell(11).tone, ui::Tone::Faint);
    EXPECT_EQ(cell(11).kind, MapCellKind::Text);  // "—" stays editable
    EXPECT_EQ(cell(12).text, "32767, -1");
    // A Uint16 fits one register and has no order to pick. The dash looks like the one of the
    // empty maximum, but this cell is read-only.
    r.type = DataType::of(DataTypeKind::Uint16);
    EXPECT_EQ(cell(5).text, "\xE2\x80\x94");
    EXPECT_EQ(cell(5).kind, MapCellKind::ReadOnly);
    r.writable = true;
    EXPECT_EQ(cell(9).tone, ui::Tone::Keyword);
}

TEST(MapTableCells, ApplyRegisterCell) {
    struct Case {
        std::size_t column;
        const char* text;
        // The expected message, compared word for word because the user gets to see it.
        std::optional<const char*> error;  // none: accepted
    };
    // Blanks around a name are trimmed, while a blank or tab inside it is refused. The escaped
    // bytes before the 5 are the Unicode minus sign, accepted like a hyphen. Sentinels may be
    // decimal or hex, split by comma or semicolon, and 65535 passes although the register is an
    // Int16, so the values are not checked against the type.
    const Case cases[] = {
        {0, "5", "the address is not edited here"},
        {40, "5", std::nullopt},  // above 12 counts as the sentinel
        {1, " temp_room ", std::nullopt},
        {1, "temp room", "a name is one word, e.g. temp_room"},
        {1, "", "a name is one word, e.g. temp_room"},
        {1, "a\tb", "a name is one word, e.g. temp_room"},
        {7, "-", "not a number: -"},
        {7, "inf", "not a finite number"},
        {7, "abc", "not a number: abc"},
        {7, "\xE2\x88\x92" "5", std::nullopt},
        {9, "RW", std::nullopt},
        {9, "rwx", "access is r or rw, not rwx"},
        {12, "0x", "not a whole number: 0x"},
        {12, "1, x", "not a whole number: x"},
        {12, "0x7FFF, -1;65535", std::nullopt},
        {10, "\xE2\x88\x92" "5", std::nullopt},
    };
    for (const Case& c : cases) {
        core::Register r = map_table_reg(RegisterKind::Holding, DataType::of(DataTypeKind::Int16), 1);
        // A sentinel is set beforehand so that a half-done edit would show: "1, x" has a valid
        // first part, yet the list must still be {9} after the refusal.
        r.sentinel = {9};
        const core::Register before = r;
        const auto error = apply_register_cell(r, c.column, c.text);
        if (c.error) {
            ASSERT_TRUE(error) << c.column << " " << c.text;
            EXPECT_EQ(*error, *c.error);
            // A refused cell leaves the whole register untouched, not just the field it was meant
            // for.
            EXPECT_EQ(r, before) << c.text;
        } else {
            EXPECT_FALSE(error) << c.column << " " << c.text << " " << error.value_or("");
        }
    }
    // From here one register is carried through the steps to check the stored values, which the
    // table above does not look at.
    core::Register r = map_table_reg(RegisterKind::Holding, DataType::of(DataTypeKind::Int16), 1);
    EXPECT_FALSE(apply_register_cell(r, 1, " temp_room "));
    EXPECT_EQ(r.name, "temp_room");
    EXPECT_FALSE(apply_register_cell(r, 12, "0x7FFF, -1;65535"));
    // 0x7FFF is 32767, and 65535 is kept as written instead of being turned into -1.
    EXPECT_EQ(r.sentinel, (std::vector<std::int64_t>{32767, -1, 65535}));
    EXPECT_FALSE(apply_register_cell(r, 12, "1,,2"));
    // The empty piece between two commas is skipped, not refused.
    EXPECT_EQ(r.sentinel, (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(apply_register_cell(r, 12, "\xE2\x80\x94"));
    EXPECT_TRUE(r.sentinel.empty());
    EXPECT_FALSE(apply_register_cell(r, 10, "\xE2\x88\x92" "5"));
    EXPECT_EQ(r.min, -5.0);
    // The minimum is set again on each turn, so each of the three spellings has to clear it by
    // itself.
    for (const char* clear : {"", "-", "\xE2\x80\x94"}) {
        r.min = 1;
        EXPECT_FALSE(apply_register_cell(r, 10, clear));
        EXPECT_FALSE(r.min) << clear;
    }
    r.offset = 3;
    EXPECT_FALSE(apply_register_cell(r, 7, "\xE2\x80\x94"));
    // The offset has no unset state, so the dash means 0. A single hyphen, which clears the
    // minimum, is refused for this column.
    EXPECT_EQ(r.offset, 0);
    EXPECT_FALSE(apply_register_cell(r, 9, "RW"));
    EXPECT_TRUE(r.writable);
    // An empty access cell means read-only.
    EXPECT_FALSE(apply_register_cell(r, 9, ""));
    EXPECT_FALSE(r.writable);
    EXPECT_FALSE(apply_register_cell(r, 4, "float32"));
    EXPECT_EQ(r.type, DataType::of(DataTypeKind::Float32));
    // An unknown type name is refused, so the type is still float32 for the next line.
    EXPECT_TRUE(apply_register_cell(r, 4, "float33"));
    EXPECT_FALSE(apply_register_cell(r, 5, "\xE2\x80\x94"));
}

// One row, and a generation set to 1 so that the tests can tell an edit that counted from one that
// did not.
MapEditorState map_table_state() {
    MapEditorState s;
    s.draft = core::Map{};
    s.draft->registers.push_back(map_table_reg(RegisterKind::Holding, DataType::of(DataTypeKind::Uint16), 1));
    s.generation = 1;
    return s;
}

TEST(MapTableOutcome, EditsMarkTheDraftOnlyWhenTheRegisterChanged) {
    MapEditorState s = map_table_state();
    // The generation moves on a real difference, not on the mere fact that an editor was closed.
    EXPECT_FALSE(apply_map_cell_edit(s, 0, 1, "r").toast);  // the same name again
    EXPECT_EQ(s.generation, 1u);
    EXPECT_FALSE(s.dirty);
    apply_map_cell_edit(s, 0, 1, "temp");
    EXPECT_EQ(s.generation, 2u);
    EXPECT_TRUE(s.dirty);

    // A refusal reopens the editor with the text and says why.
    const ViewOutcome out = apply_map_cell_edit(s, 0, 7, "abc");
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Not applied");
    EXPECT_EQ(out.toast->body, "not a number: abc");
    EXPECT_EQ(out.toast->icon, ui::Glyph::CircleX);
    EXPECT_EQ(out.toast->kind, ToastKind::Failed);
    // The editor comes back on the same row and column with the refused text still in it, so the
    // typing is not lost.
    EXPECT_EQ(s.cell_edit, (ui::CellEdit{0, 7, "abc", true, true}));
    EXPECT_EQ(s.generation, 2u);

    // A row that is gone is ignored.
    s.cell_edit.reset();
    EXPECT_FALSE(apply_map_cell_edit(s, 5, 1, "x").toast);
    EXPECT_FALSE(s.cell_edit);
}

TEST(MapTableOutcome, PicksFollowTheListOrder) {
    MapEditorState s = map_table_state();
    apply_map_cell_pick(s, 0, 3, 0);  // "holding" is current
    EXPECT_EQ(s.generation, 1u);
    // The pick is an index into the column's choice list, so reordering a list changes what these
    // numbers mean. Index 2 of the kinds is the coil, index 5 of the types is float32, and index 1
    // of the access list is rw.
    apply_map_cell_pick(s, 0, 3, 2);
    EXPECT_EQ(s.draft->registers[0].kind, RegisterKind::Coil);
    EXPECT_EQ(s.generation, 2u);
    apply_map_cell_pick(s, 0, 4, 5);
    EXPECT_EQ(s.draft->registers[0].type, DataType::of(DataTypeKind::Float32));
    apply_map_cell_pick(s, 0, 9, 1);
    EXPECT_TRUE(s.draft->registers[0].writable);
    // Remembered before three picks that must each be ignored for a different reason: the item,
    // the column and the row.
    const std::uint64_t g = s.generation;
    apply_map_cell_pick(s, 0, 9, 2);  // past the list
    apply_map_cell_pick(s, 0, 1, 0);  // not a choice column
    apply_map_cell_pick(s, 3, 3, 0);  // no such row
    EXPECT_EQ(s.generation, g);
}

TEST(MapTableOutcome, AddressWidthIsMeasuredOnlyWhenItsKeyMoves) {
    MapEditorState s = map_table_state();
    // Starts at 0 and covers two registers, so its range is longer than the single address 1 of
    // the first row.
    s.draft->registers.push_back(map_table_reg(RegisterKind::Holding, DataType::of(DataTypeKind::Float32), 0));
    EXPECT_EQ(map_widest_address(s, AddressNotation::Protocol), "0\xE2\x80\x93" "1");
    // A new notation is measured afresh although the generation stayed the same.
    EXPECT_EQ(map_widest_address(s, AddressNotation::Modicon), "40001\xE2\x80\x93" "40002");
    // Written straight into the draft without raising the generation, which is what code must not
    // do if it wants the width to follow.
    s.draft->registers[1].type = DataType::of(DataTypeKind::Uint16);
    // Same generation, notation and count: the cached text stays.
    EXPECT_EQ(map_widest_address(s, AddressNotation::Modicon), "40001\xE2\x80\x93" "40002");
    ++s.generation;
    // Both rows are one register wide now, so 40002 and 40001 are equally long and the text of the
    // first row is returned.
    EXPECT_EQ(map_widest_address(s, AddressNotation::Modicon), "40002");
}

}  // namespace
}  // namespace korvel::app
