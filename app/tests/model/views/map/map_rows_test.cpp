// Row actions on the map draft: where Add and Duplicate put a register and what they call it, Delete's
// selection and toast, the free-address search and the row keys.
#include "model/views/map/map_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;

// Fields not passed in keep the defaults of core::Register. The default type takes one address, so
// a test names a type only when the width matters.
core::Register map_rows_reg(RegisterKind kind, std::uint16_t address, std::string name,
                            DataTypeKind type = DataTypeKind::Uint16) {
    core::Register r;
    r.kind = kind;
    r.address = address;
    r.name = std::move(name);
    r.type = DataType::of(type);
    return r;
}

// Dirty flag and generation keep their defaults here, which is why the tests can expect a clean
// draft and a generation of exactly 1 after one change.
MapEditorState map_rows_state(std::vector<core::Register> regs, std::optional<std::size_t> selected = {}) {
    MapEditorState s;
    s.draft = core::Map{};
    s.draft->registers = std::move(regs);
    s.selected = selected;
    return s;
}

TEST(MapRowAdd, PlacesAndNamesTheNewRegister) {
    struct Case {
        const char* what;
        std::vector<core::Register> regs;
        std::optional<std::size_t> selected;
        RegisterKind kind;
        std::uint16_t address;
        const char* name;
        std::size_t row;
    };
    using K = RegisterKind;
    // The new row goes right below the selected one and takes its table. A Float32 at 100 covers
    // 100 and 101, the next one 102 and 103, so the first free address is 104. After 65535 the
    // search falls back to the lowest free address, here 1 because 0 is taken. Addresses are
    // counted per table but names across the whole map: holding 7 is free beside coil 7, yet reg_7
    // is in use and the name becomes reg_7_2.
    const Case cases[] = {
        {"empty map", {}, std::nullopt, K::Holding, 0, "reg_0", 0},
        {"after a coil", {map_rows_reg(K::Coil, 5, "c")}, 0, K::Coil, 6, "reg_6", 1},
        {"6 taken", {map_rows_reg(K::Coil, 5, "c"), map_rows_reg(K::Coil, 6, "d")}, 0, K::Coil, 7, "reg_7", 1},
        {"after a float32",
         {map_rows_reg(K::Holding, 100, "f", DataTypeKind::Float32), map_rows_reg(K::Holding, 102, "g", DataTypeKind::Float32)},
         0, K::Holding, 104, "reg_104", 1},
        {"past the end", {map_rows_reg(K::Holding, 65535, "top"), map_rows_reg(K::Holding, 0, "z")}, 0, K::Holding, 1,
         "reg_1", 1},
        {"name taken", {map_rows_reg(K::Coil, 7, "reg_7"), map_rows_reg(K::Holding, 6, "h")}, 1, K::Holding, 7,
         "reg_7_2", 2},
        {"selection past the end", {map_rows_reg(K::Holding, 0, "a")}, 4, K::Holding, 1, "reg_1", 1},
    };
    for (const Case& c : cases) {
        MapEditorState s = map_rows_state(c.regs, c.selected);
        // An open cell editor is planted so that the last check can see Add close it; its row
        // numbers would no longer fit after an insertion.
        s.cell_edit = ui::CellEdit{0, 1, "x", true, false};
        // Add goes by the selection, so the row argument of 99, which no table here has, must make
        // no difference.
        const ViewOutcome out = apply_map_row_action(s, MapRowAction::Add, 99);
        EXPECT_FALSE(out.toast) << c.what;
        ASSERT_EQ(s.draft->registers.size(), c.regs.size() + 1) << c.what;
        const core::Register& r = s.draft->registers[c.row];
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.address, c.address) << c.what;
        EXPECT_EQ(r.name, c.name) << c.what;
        // The type follows the table and is not copied from the row above: the register added
        // below a Float32 is a Uint16.
        const bool bit = c.kind == K::Coil || c.kind == K::Discrete;
        EXPECT_EQ(r.type, DataType::of(bit ? DataTypeKind::Bool : DataTypeKind::Uint16)) << c.what;
        EXPECT_EQ(s.selected, c.row) << c.what;
        EXPECT_EQ(s.scroll_to, c.row) << c.what;
        EXPECT_TRUE(s.dirty);
        EXPECT_EQ(s.generation, 1u);
        EXPECT_FALSE(s.cell_edit);
    }
}

TEST(MapRowDuplicate, CopiesAfterTheSourceWithANewAddressAndName) {
    core::Register f = map_rows_reg(RegisterKind::Holding, 100, "reg_100", DataTypeKind::Float32);
    f.label = "Flow";
    f.unit = "m3/h";
    // Nothing is selected, since Duplicate takes its source from the row argument.
    MapEditorState s = map_rows_state({f, map_rows_reg(RegisterKind::Holding, 200, "temp_room")});
    apply_map_row_action(s, MapRowAction::Duplicate, 0);
    ASSERT_EQ(s.draft->registers.size(), 3u);
    const core::Register& d = s.draft->registers[1];
    EXPECT_EQ(d.address, 102);
    // A name of the form reg_ plus its own address is rebuilt from the new address; other names
    // get a counter, as temp_room does below.
    EXPECT_EQ(d.name, "reg_102");
    EXPECT_EQ(d.label, "Flow");
    EXPECT_EQ(d.unit, "m3/h");
    EXPECT_EQ(d.type, f.type);
    EXPECT_EQ(s.selected, 1u);
    // The first copy pushed temp_room from row 1 to row 2.
    apply_map_row_action(s, MapRowAction::Duplicate, 2);
    EXPECT_EQ(s.draft->registers[3].name, "temp_room_2");
    apply_map_row_action(s, MapRowAction::Duplicate, 2);
    // temp_room_2 is taken by now, so the counter goes on to 3. The newer copy sits directly below
    // the source and moves the older one to row 4.
    EXPECT_EQ(s.draft->registers[3].name, "temp_room_3");
    // A row past the end: nothing happens.
    const std::uint64_t g = s.generation;
    EXPECT_FALSE(apply_map_row_action(s, MapRowAction::Duplicate, 40).toast);
    EXPECT_EQ(s.generation, g);
}

TEST(MapRowDelete, SelectionAndToast) {
    core::Register labelled = map_rows_reg(RegisterKind::Holding, 1, "b");
    labelled.label = "Bee";
    const auto three = [&] {
        return map_rows_state({map_rows_reg(RegisterKind::Holding, 0, "a"), labelled,
                               map_rows_reg(RegisterKind::Holding, 2, "c")});
    };
    MapEditorState s = three();
    ViewOutcome out = apply_map_row_action(s, MapRowAction::Delete, 1);
    // The row that slid into the gap gets selected, here "c".
    EXPECT_EQ(s.selected, 1u);
    EXPECT_EQ(s.draft->registers[1].name, "c");
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Register deleted");
    // The toast names the register by its label when it has one, otherwise by its name, as the
    // next case shows. The escaped bytes are a middle dot in UTF-8.
    EXPECT_EQ(out.toast->body, "Bee \xC2\xB7 Revert brings it back until you save");
    EXPECT_EQ(out.toast->icon, ui::Glyph::Trash2);
    s = three();
    out = apply_map_row_action(s, MapRowAction::Delete, 2);
    // Row 2 was the last, so the selection steps back to the new last row.
    EXPECT_EQ(s.selected, 1u);
    EXPECT_EQ(out.toast->body, "c \xC2\xB7 Revert brings it back until you save");
    s = map_rows_state({map_rows_reg(RegisterKind::Holding, 0, "a")}, 0);
    apply_map_row_action(s, MapRowAction::Delete, 0);
    EXPECT_FALSE(s.selected);
    EXPECT_TRUE(s.dirty);
    // The draft is empty by now, so row 0 lies past the end and the call does nothing.
    EXPECT_FALSE(apply_map_row_action(s, MapRowAction::Delete, 0).toast);
}

TEST(MapRowAdd, AFullTableHasNoFreeAddress) {
    std::vector<core::Register> regs;
    // Each Uint64 takes four addresses, so 16384 of them fill 0 to 65535 without a gap. The
    // counter is 32 bits wide because a 16-bit one would wrap from 65532 to 0 and never end the
    // loop.
    for (std::uint32_t a = 0; a < 65536; a += 4)
        regs.push_back(map_rows_reg(RegisterKind::Holding, std::uint16_t(a), "r" + std::to_string(a), DataTypeKind::Uint64));
    EXPECT_FALSE(find_free_address(regs, RegisterKind::Holding, 0, 1));
    EXPECT_EQ(find_free_address(regs, RegisterKind::Coil, 0, 1), 0);
    MapEditorState s = map_rows_state(regs, 3);
    // Both actions run on the same state, which works because a refused action leaves rows,
    // selection and dirty flag as they were.
    for (MapRowAction a : {MapRowAction::Add, MapRowAction::Duplicate}) {
        const ViewOutcome out = apply_map_row_action(s, a, 3);
        ASSERT_TRUE(out.toast);
        EXPECT_EQ(out.toast->title, "No free address");
        EXPECT_EQ(out.toast->body, "Every address of that table is taken");
        EXPECT_EQ(s.draft->registers.size(), regs.size());
        EXPECT_EQ(s.selected, 3u);
        EXPECT_FALSE(s.dirty);
    }
}

TEST(MapRowAdd, FreeAddressSearch) {
    const std::vector<core::Register> regs{map_rows_reg(RegisterKind::Holding, 10, "a", DataTypeKind::Float64),
                                           map_rows_reg(RegisterKind::Holding, 65534, "b", DataTypeKind::Float32)};
    // The Float64 covers 10 to 13, so a start inside it moves on to 14.
    EXPECT_EQ(find_free_address(regs, RegisterKind::Holding, 11, 2), 14);
    // Eleven addresses from 0 would reach 10, which is taken, so the whole block has to fit behind
    // the Float64.
    EXPECT_EQ(find_free_address(regs, RegisterKind::Holding, 0, 11), 14);
    EXPECT_EQ(find_free_address(regs, RegisterKind::Holding, 65534, 1), 0);  // nothing after: lowest free
    EXPECT_EQ(find_free_address(regs, RegisterKind::Holding, 70000, 1), 0);
    // 5 to 9 ends just before the taken 10; one address later the block would touch it and goes to
    // 14.
    EXPECT_EQ(find_free_address(regs, RegisterKind::Holding, 5, 5), 5);
    EXPECT_EQ(find_free_address(regs, RegisterKind::Holding, 6, 5), 14);
}

}  // namespace
}  // namespace korvel::app
