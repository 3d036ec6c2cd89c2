// The two register grids: their columns, what each cell shows in which colour, and in frames the
// clicks, double-clicks, highlighting and scrolling they report and draw.
#include "ui/views/device/register_grids.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/reading_slot.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/scroll_area.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using app::RegisterRow;
using app::RowValidity;
using app::testing::reading_slot;
using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;
using testing::KitHarness;

// Unit and writability default to none and read-only, so a test names them only where they matter.
core::Register reg(std::uint16_t address, RegisterKind kind, DataType type, std::string name,
                   std::string unit = {}, bool writable = false) {
    core::Register r;
    r.address = address;
    r.kind = kind;
    r.type = type;
    r.name = std::move(name);
    r.unit = std::move(unit);
    r.writable = writable;
    return r;
}

// A small unit: holding registers (ok, stale, invalid, enum, text) and coils (on, off, never read).
struct Unit {
    // The registers here and the slots in status.values run in parallel: the slot at an index is
    // the reading of the register at that index.
    std::shared_ptr<core::Map> map = std::make_shared<core::Map>();
    engine::UnitStatus status;
    app::RegisterRowCache cache;

    // The holding rows come out in the order added, and the tests name them by row: 0 temperature,
    // 1 setpoint, 2 pressure, 3 mode, 4 tag, 5 flow. From row 5 on the row number and the address
    // differ, as flow is at address 10.
    Unit() {
        // Together with the connected link passed in rows(), the polled state lets a reading count
        // as current. The coil test changes it to make the same readings stale.
        status.state = engine::unit_state::Polled{};
        status.interval = 1000;
        core::Register temp =
            reg(0, RegisterKind::Holding, DataType::of(DataTypeKind::Int16), "temperature", "°C", true);
        temp.scale = {core::ScaleKind::Mul, 0.1};
        // 0x00FB is 251, which the scale of 0.1 turns into 25.1, so the raw and the value column
        // show different numbers.
        add(temp, reading_slot({0x00FB}));
        // Added without a slot, so it counts as never read and its row is the stale one.
        add(reg(1, RegisterKind::Holding, DataType::of(DataTypeKind::Uint16), "setpoint", "rpm", true));
        core::Register fault =
            reg(2, RegisterKind::Holding, DataType::of(DataTypeKind::Int16), "pressure", "bar");
        fault.sentinel = {-1};
        // 0xFFFF read as int16 is -1, which is the sentinel just set, so the reading arrives but
        // is invalid.
        add(fault, reading_slot({0xFFFF}));
        core::Register mode = reg(3, RegisterKind::Holding, DataType::of(DataTypeKind::Enum), "mode");
        mode.enum_labels = {{2, "Stop"}};
        add(mode, reading_slot({2}));
        // Two characters per word, high byte first: 0x41 0x42 0x43 0x44 reads "ABCD".
        add(reg(4, RegisterKind::Holding, DataType::ascii(4), "tag"), reading_slot({0x4142, 0x4344}));
        // A float32 takes two registers, here 10 and 11. The words 0x3FC0 0x0000 are the IEEE 754
        // single 1.5.
        add(reg(10, RegisterKind::Holding, DataType::of(DataTypeKind::Float32), "flow", "m³/h"),
            reading_slot({0x3FC0, 0}));
        // Coils have an address space of their own, so address 0 comes up again. They share the
        // map's register list with the holding registers and sit at indexes 6 to 8.
        add(reg(0, RegisterKind::Coil, DataType::of(DataTypeKind::Bool), "pump"), reading_slot({1}));
        add(reg(1, RegisterKind::Coil, DataType::of(DataTypeKind::Bool), "fan"), reading_slot({0}));
        add(reg(2, RegisterKind::Coil, DataType::of(DataTypeKind::Bool), "valve"));
    }
    // Grows the map and the slots together, which keeps the indexes in step. Without a slot a
    // default one is stored, which stands for a register never read.
    void add(core::Register r, std::optional<engine::ValueSlot> s = std::nullopt) {
        map->registers.push_back(std::move(r));
        status.values.push_back(s.value_or(engine::ValueSlot{}));
    }
    // Returns the unit's single cache, so a call for another kind replaces the rows an earlier
    // call returned. A test that needs both kinds has to copy the first.
    const app::RegisterRowCache& rows(RegisterKind kind,
                                      core::AddressNotation n = core::AddressNotation::Protocol) {
        // The revision is one above the cache's own, so each call counts as new data and takes in
        // registers added or states changed since the last.
        app::rebuild_register_rows(cache, cache.revision + 1, n, kind, status, map,
                                   engine::link_state::Connected{});
        return cache;
    }
};

// The cell (row, column) as the grid hands it to the body, then filled by `body`.
template <typename Body>
GridCell fill(const RegisterGridRows& in, std::size_t row, std::size_t column, Body body) {
    GridCell cell;
    // The reset comes first, as in a drawn grid: the body changes only what it shows, and
    // everything else keeps the default for that column and theme.
    reset_grid_cell(cell, row, column, in.theme);
    body(in, cell);
    return cell;
}
GridCell reg_cell(const RegisterGridRows& in, std::size_t row, std::size_t column) {
    return fill(in, row, column, registers_grid_row);
}
GridCell coil_cell(const RegisterGridRows& in, std::size_t row, std::size_t column) {
    return fill(in, row, column, coils_grid_row);
}

// Compares with a freshly reset cell and not with fixed values, because the default colour comes
// from the theme. Text, icons, background and underline must all be unset.
void expect_untouched(const GridCell& cell, const ThemeColors& t, const char* what) {
    GridCell fresh;
    reset_grid_cell(fresh, cell.row, cell.column, t);
    EXPECT_EQ(cell.text, "") << what;
    EXPECT_EQ(cell.secondary_text, "") << what;
    EXPECT_FALSE(cell.background) << what;
    EXPECT_TRUE(cell.leading_icon.empty()) << what;
    EXPECT_TRUE(cell.trailing_icon.empty()) << what;
    EXPECT_EQ(cell.text_color, fresh.text_color) << what;
    EXPECT_FALSE(cell.underline) << what;
    EXPECT_EQ(cell.font, fresh.font) << what;
}

TEST(RegisterGridColumns, WidthsFollowTheAddressColumn) {
    // Trace for an address of 100 px: it is 36 over the usual 64, the value column gives 24 (122
    // to 98) and raw dec 8 (80 to 72). The last 4 px widen the grid from 742 to 746.
    struct Case {
        float a, raw_dec, value;
    };
    // A wide address is paid for by the value column first (up to 24 px), then by raw dec (up to 8).
    const Case cases[] = {{64, 80, 122}, {80, 80, 106}, {88, 80, 98},
                          {90, 78, 98},  {100, 72, 98}, {140, 72, 98}};
    for (const Case& c : cases) {
        const auto cols = registers_grid_columns(c.a);
        // The other six widths stay fixed whatever the address needs; only the address, raw dec
        // and value entries vary between the cases.
        const float widths[] = {c.a, 26, 130, 122, 52, 88, c.raw_dec, c.value, 58};
        for (std::size_t i = 0; i < cols.size(); ++i)
            EXPECT_EQ(cols[i].width, widths[i]) << c.a << " col " << i;
    }
    const auto cols = registers_grid_columns(64);
    const char* titles[] = {"addr", "", "name", "type", "order", "raw", "raw", "value", "unit"};
    const char* subtitles[] = {"", "", "", "scale", "", "hex", "dec", "", ""};
    const bool right[] = {true, false, false, false, false, true, true, true, false};
    // The two raw columns share a title and differ by subtitle only. Name is the one column that
    // takes up spare width.
    for (std::size_t i = 0; i < cols.size(); ++i) {
        EXPECT_EQ(cols[i].title, titles[i]) << i;
        EXPECT_EQ(cols[i].subtitle, subtitles[i]) << i;
        EXPECT_EQ(cols[i].right_aligned, right[i]) << i;
        EXPECT_EQ(cols[i].grows, i == 2) << i;
    }
    // The coils grid takes the address width as given and shrinks nothing for it: name, state and
    // raw keep 200, 90 and 80.
    const auto coils = coils_grid_columns(72);
    const char* coil_titles[] = {"addr", "name", "state", "raw"};
    const float coil_widths[] = {72, 200, 90, 80};
    const bool coil_right[] = {true, false, false, true};
    for (std::size_t i = 0; i < coils.size(); ++i) {
        EXPECT_EQ(coils[i].title, coil_titles[i]) << i;
        EXPECT_EQ(coils[i].subtitle, "") << i;
        EXPECT_EQ(coils[i].width, coil_widths[i]) << i;
        EXPECT_EQ(coils[i].right_aligned, coil_right[i]) << i;
        EXPECT_EQ(coils[i].grows, i == 1) << i;
    }
    EXPECT_TRUE(app::is_bit_table(RegisterKind::Coil));
    EXPECT_TRUE(app::is_bit_table(RegisterKind::Discrete));
    EXPECT_FALSE(app::is_bit_table(RegisterKind::Input));
    EXPECT_FALSE(app::is_bit_table(RegisterKind::Holding));
}

TEST(RegisterGridColumns, AddressWidthFitsTheWidestAddress) {
    // Measuring a text needs a font, so the headless GUI has to be alive before the first width is
    // asked for.
    testing::HeadlessGui gui;
    // 64 px is the least width, so an empty grid and one with short addresses get the same column.
    EXPECT_EQ(register_address_width(""), 64.0f);
    EXPECT_EQ(register_address_width("100"), 64.0f);
    // A range of two six-digit addresses joined by an en dash, as a value spanning several
    // registers shows it.
    const std::string wide = "465534\u2013465535";
    EXPECT_GT(register_address_width(wide), 64.0f);
    EXPECT_EQ(register_address_width(wide), grid_fit_column_width(wide, 64));
}

// A grid narrower than its columns lets the columns that describe the register go, one after the
// other, until the value and the unit are in sight; the address, status, name, value and unit stay.
TEST(RegisterGridColumns, ANarrowGridKeepsTheValueInSight) {
    using RC = app::RegisterColumn;
    using CC = app::CoilColumn;
    const auto regs = registers_grid_columns(64);  // 742 px in all
    const auto coils = coils_grid_columns(64);     // 434 px in all
    // Turns column names into the index list that register_grid_shown_columns returns, so the
    // cases below stay readable if a column moves.
    const auto idx = [](auto... c) { return std::vector<std::size_t>{app::column_index(c)...}; };
    const std::vector<std::size_t> all_regs = idx(RC::Address, RC::Status, RC::Name, RC::Type, RC::Order,
                                                  RC::RawHex, RC::RawDecimal, RC::Value, RC::Unit);
    // The widths sit on the sums of what is left. Without order (52) the 742 become 690, without
    // type (122) 568, without raw dec (80) 488 and without raw hex (88) 400. So 568 still shows
    // raw dec and 567 does not. At 200 nothing more may go, and the grid is wider than its view.
    const struct {
        bool bits;
        float width;
        std::vector<std::size_t> shown;
    } cases[] = {
        {false, 742, all_regs},
        {false, 741,
         idx(RC::Address, RC::Status, RC::Name, RC::Type, RC::RawHex, RC::RawDecimal, RC::Value, RC::Unit)},
        {false, 568, idx(RC::Address, RC::Status, RC::Name, RC::RawHex, RC::RawDecimal, RC::Value, RC::Unit)},
        {false, 567, idx(RC::Address, RC::Status, RC::Name, RC::RawHex, RC::Value, RC::Unit)},
        {false, 487, idx(RC::Address, RC::Status, RC::Name, RC::Value, RC::Unit)},
        {false, 200, idx(RC::Address, RC::Status, RC::Name, RC::Value, RC::Unit)},
        {true, 434, idx(CC::Address, CC::Name, CC::State, CC::Raw)},
        {true, 433, idx(CC::Address, CC::Name, CC::State)},
        {true, 100, idx(CC::Address, CC::Name, CC::State)},
    };
    for (const auto& c : cases) {
        const auto shown = c.bits ? register_grid_shown_columns(coils, true, c.width)
                                  : register_grid_shown_columns(regs, false, c.width);
        EXPECT_EQ(shown, c.shown) << c.bits << " " << c.width;
    }
}

TEST(RegistersGridRow, CellsOfEachColumn) {
    Unit u;
    const auto& c = u.rows(RegisterKind::Holding);
    ASSERT_EQ(c.rows.size(), 6u);
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        // Row 0 is selected and writes are possible, so its address takes the text colour while
        // the other rows' addresses stay faint.
        const RegisterGridRows in{*t, c.rows, u.map->registers, 0, true};
        struct Case {
            std::size_t row, column;
            std::string text, secondary;
            Color32 color;
        };
        // "ABCD" appears twice with different meanings: in column 4 of row 5 it is the word order
        // of the float, in column 7 of row 4 it is the tag's text. A one-register value such as
        // row 0 has no order to show.
        const std::vector<Case> cases{
            {0, 0, "0", "", t->text},  // the selected row's address
            {1, 0, "1", "", t->text_faint},
            {0, 2, "temperature", "", t->text},
            {0, 3, "int16", " \u00D70.1", t->text_faint},
            {5, 4, "ABCD", "", t->text_faint},
            {0, 4, "", "", t->text_faint},
            {0, 5, "00FB", "", t->code_name},
            {0, 6, "251", "", t->text_faint},
            {0, 7, "25.1", "", t->code_number},     // a number
            {3, 7, "Stop", " 2", t->code_keyword},  // a state label
            {4, 7, "ABCD", "", t->code_string},     // a text
            {5, 7, "1.5", "", t->code_number},
            {0, 8, "°C", "", t->text_faint},
            {3, 8, "", "", t->text_faint},
            // Stale (never read): faint name, raw and value.
            {1, 2, "setpoint", "", t->text_faint},
            {1, 5, "", "", t->text_faint},
            {1, 7, "", "", t->text_faint},
            // Invalid: the value in danger.
            {2, 7, "-1", "", t->danger},
            {2, 5, "FFFF", "", t->code_name},
        };
        for (const Case& k : cases) {
            const GridCell cell = reg_cell(in, k.row, k.column);
            EXPECT_EQ(cell.text, k.text) << k.row << "," << k.column;
            EXPECT_EQ(cell.secondary_text, k.secondary) << k.row << "," << k.column;
            EXPECT_EQ(cell.text_color, k.color) << k.row << "," << k.column;
        }
        // The scale " ×0.1" is secondary text with a colour of its own, which the table above does
        // not check.
        EXPECT_EQ(reg_cell(in, 0, 3).secondary_color, t->text_faint);
        // The underline marks an invalid value only; the current one and the stale one beside it
        // go without.
        EXPECT_TRUE(reg_cell(in, 2, 7).underline);
        EXPECT_FALSE(reg_cell(in, 0, 7).underline);
        EXPECT_FALSE(reg_cell(in, 1, 7).underline);

        // The status column: an icon only.
        struct Status {
            std::size_t row;
            std::string_view glyph;
            Color32 color;
        };
        // One row for each state of the small unit: 0 was read, 1 never was, 2 holds its sentinel.
        for (const Status& s : {Status{0, icon::circle_check, t->success},
                                Status{1, icon::clock, t->text_faint}, Status{2, icon::ban, t->danger}}) {
            const GridCell cell = reg_cell(in, s.row, 1);
            EXPECT_EQ(cell.leading_icon, s.glyph) << s.row;
            EXPECT_EQ(cell.leading_icon_color, s.color) << s.row;
            EXPECT_EQ(cell.text, "") << s.row;
        }
    }
}

TEST(RegistersGridRow, NoValidityShowsTheStaleGlyph) {
    // A default row carries no validity at all, unlike the never-read row of Unit, which went
    // through the cache.
    std::vector<RegisterRow> rows(1);
    rows[0].value_text = "5";
    const std::vector<core::Register> regs{
        reg(0, RegisterKind::Holding, DataType::of(DataTypeKind::Uint16), "x")};
    const RegisterGridRows in{dark_theme, rows, regs, std::nullopt, true};
    EXPECT_EQ(reg_cell(in, 0, 1).leading_icon, icon::clock);
    // Without a validity even a row that has a value text is drawn as stale, so the "5" is faint.
    EXPECT_EQ(reg_cell(in, 0, 7).text_color, dark_theme.text_faint);
    // The rows are changed in place and the input is not built again: it views this vector, so the
    // next cell sees the new validity.
    rows[0].validity = RowValidity::invalid("sentinel 5");
    EXPECT_EQ(reg_cell(in, 0, 1).leading_icon, icon::ban);
}

TEST(RegistersGridRow, PencilOnlyOnTheSelectedWritableRowWhenWritesArePossible) {
    Unit u;
    const auto& c = u.rows(RegisterKind::Holding);
    struct Case {
        std::optional<std::size_t> selected;
        bool writes;
        std::size_t row;
        bool pencil;
    };
    // The pencil needs three things at once: the row is selected, its register is writable and the
    // connection takes writes. Each false case takes one of them away.
    const Case cases[] = {
        {0, true, 0, true},              // writable, selected
        {0, true, 1, false},             // writable, not selected
        {1, true, 1, true},              //
        {2, true, 2, false},             // selected but read-only register
        {0, false, 0, false},            // read-only or simulator connection
        {std::nullopt, true, 0, false},  // nothing selected
    };
    for (const Case& k : cases) {
        const RegisterGridRows in{dark_theme, c.rows, u.map->registers, k.selected, k.writes};
        const GridCell cell = reg_cell(in, k.row, 2);
        EXPECT_EQ(cell.trailing_icon == icon::pencil, k.pencil) << k.row;
        if (k.pencil) {
            EXPECT_EQ(cell.trailing_icon_color, dark_theme.text_faint);
        }
        // The pencil belongs to the name column alone, so every other cell of the row must have no
        // trailing icon, whether the name shows one or not.
        for (std::size_t col = 0; col < app::kRegisterColumnCount; ++col)
            if (col != 2) {
                EXPECT_TRUE(reg_cell(in, k.row, col).trailing_icon.empty()) << col;
            }
    }
}

TEST(CoilsGridRow, CellsOfEachColumn) {
    Unit u;
    const auto& c = u.rows(RegisterKind::Coil);
    ASSERT_EQ(c.rows.size(), 3u);
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        // Row 1, the coil that reads off, is selected, so the text colour of its address can be
        // told from the faint one of row 0.
        const RegisterGridRows in{*t, c.rows, u.map->registers, 1, true};
        EXPECT_EQ(coil_cell(in, 0, 0).text, "0");
        EXPECT_EQ(coil_cell(in, 0, 0).text_color, t->text_faint);
        EXPECT_EQ(coil_cell(in, 1, 0).text_color, t->text);  // selected
        EXPECT_EQ(coil_cell(in, 2, 1).text, "valve");
        EXPECT_EQ(coil_cell(in, 2, 1).font, 2);  // proportional

        const GridCell on = coil_cell(in, 0, 2);
        EXPECT_EQ(on.text, "ON");
        EXPECT_EQ(on.font, 1);  // mono-medium
        EXPECT_EQ(on.text_color, t->success);
        const Color32 s = t->success;
        // All four channels are scaled, alpha included, so the tint is a premultiplied colour at a
        // tenth. A channel of 255 becomes 25.5 and rounds to 26.
        const auto tenth = [](std::uint8_t v) { return std::uint8_t(std::lround(v * 0.1)); };
        EXPECT_EQ(on.background, (Color32{tenth(s.r), tenth(s.g), tenth(s.b), tenth(s.a)}));

        // The same for the OFF tint at four hundredths of the text colour: 255 becomes 10.2 and
        // rounds to 10.
        const auto hundredth4 = [](std::uint8_t v) { return std::uint8_t(std::lround(v * 0.04)); };
        const Color32 x = t->text;
        // A coil never read looks like one read as off in this column; the status is told apart in
        // the raw column's colour below.
        for (const std::size_t row : {1u, 2u}) {  // read off, never read
            const GridCell off = coil_cell(in, row, 2);
            EXPECT_EQ(off.text, "OFF") << row;
            EXPECT_EQ(off.text_color, t->text_faint) << row;
            EXPECT_EQ(off.background,
                      (Color32{hundredth4(x.r), hundredth4(x.g), hundredth4(x.b), hundredth4(x.a)}))
                << row;
        }
        // The slot holds 1, but raw shows FF00, the word Modbus uses for a coil that is on.
        EXPECT_EQ(coil_cell(in, 0, 3).text, "FF00");
        EXPECT_EQ(coil_cell(in, 0, 3).text_color, t->code_name);
        EXPECT_EQ(coil_cell(in, 1, 3).text, "0000");
        EXPECT_EQ(coil_cell(in, 2, 3).text, "0000");
        // A coil never read still shows 0000, so the faint colour is what tells it from a real
        // zero.
        EXPECT_EQ(coil_cell(in, 2, 3).text_color, t->text_faint);  // stale
    }
    // A coil that reads 1 but is stale is not shown ON in green.
    u.status.state = engine::unit_state::BackingOff{};
    // The rows carry their validity, so they have to be rebuilt after the state changed; the
    // reading in the slot is the same as before.
    const auto& stale = u.rows(RegisterKind::Coil);
    const RegisterGridRows in{dark_theme, stale.rows, u.map->registers, std::nullopt, true};
    const GridCell cell = coil_cell(in, 0, 2);
    EXPECT_EQ(cell.text, "ON");
    EXPECT_EQ(cell.text_color, dark_theme.text_faint);
}

TEST(RegisterGridRows, OutOfRangeCellsStayEmpty) {
    Unit u;
    const auto& regs = u.rows(RegisterKind::Holding).rows;
    // Copied, because the call for the coils below refills the same cache and would replace these
    // rows.
    const std::vector<RegisterRow> holding(regs.begin(), regs.end());
    const auto& coils = u.rows(RegisterKind::Coil).rows;
    const RegisterGridRows h{dark_theme, holding, u.map->registers, 0, true};
    const RegisterGridRows c{dark_theme, coils, u.map->registers, 0, true};
    // One past the last row and one past the last column are the nearest indexes that must not be
    // read. The cell has to come back exactly as the reset left it.
    expect_untouched(reg_cell(h, holding.size(), 0), dark_theme, "row past the end");
    expect_untouched(reg_cell(h, 0, app::kRegisterColumnCount), dark_theme, "column 9");
    expect_untouched(coil_cell(c, coils.size(), 1), dark_theme, "coil row past the end");
    expect_untouched(coil_cell(c, 0, app::kCoilColumnCount), dark_theme, "coil column 4");

    // Rows of a map that a reload shortened: the rows whose register left the map draw empty cells.
    core::Map reloaded;
    // Keeps only temperature and setpoint, while the rows still name all six holding registers by
    // their index in the old map.
    reloaded.registers.assign(u.map->registers.begin(), u.map->registers.begin() + 2);
    const RegisterGridRows after{dark_theme, holding, reloaded.registers, 3, true};
    // Row 1 still has its register, so it is drawn as before; a shorter map empties only the rows
    // that point past its end.
    EXPECT_EQ(reg_cell(after, 1, 2).text, "setpoint");
    for (std::size_t col = 0; col < app::kRegisterColumnCount; ++col)
        expect_untouched(reg_cell(after, 3, col), dark_theme, "register outside the map");
    // The first coil is register 6 of the old map, so even row 0 is out of range once two
    // registers are left.
    const RegisterGridRows coils_after{dark_theme, coils, reloaded.registers, 0, true};
    for (std::size_t col = 0; col < app::kCoilColumnCount; ++col)
        expect_untouched(coil_cell(coils_after, 0, col), dark_theme, "coil outside the map");
}

// ---- Frames ----

constexpr float kGridTop = 20, kGridBodyTop = 50;

// Holds what the grid is given and what it last answered. Tests change the fields between frames;
// draw() reads them anew each frame and replaces the response.
struct RegisterGridScene {
    Unit unit;
    RegisterKind kind = RegisterKind::Holding;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    std::optional<std::size_t> selected;
    // Good for one frame: draw() takes the value and clears it, so the grid is not sent back to
    // the row on each later frame.
    std::optional<std::size_t> scroll_to;
    float width = 1100;
    // Replaced each frame, so a click or double click has to be checked before another frame is
    // drawn.
    GridResponse response;
    WidgetId id = 0;

    void draw(Ui& ui) {
        // The grid's left edge is at x 20 and it is 300 px high, so it ends at y 320. The x bounds
        // in the tests below count from that 20.
        Ui area = ui.child(Rect{20, kGridTop, width, 300}, Flow::TopDown, 1);
        // Rebuilt every frame, so a change of kind, notation or map shows on the next frame
        // without further steps.
        const auto& c = unit.rows(kind, notation);
        RegisterGridInput in{RegisterGridRows{area.theme(), c.rows, unit.map->registers, selected, true},
                             kind,
                             c.widest_address,
                             "plant-a",
                             7,
                             std::exchange(scroll_to, std::nullopt)};
        id = register_grid_id(
            area, app::is_bit_table(kind) ? register_grid_ids::kCoils : register_grid_ids::kRegisters,
            "plant-a", 7);
        response = show_register_grid(area, in);
    }
};

// The middle of a 24 px row while the grid is not scrolled down: row 3 is at 50 + 72 + 12 = 134.
float row_y(std::size_t row) {
    return kGridBodyTop + 24.0f * float(row) + 12.0f;
}

TEST(RegisterGridFrames, DrawsTheTextsOfEveryColumn) {
    KitHarness h(Size{1200, 400});
    RegisterGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // At 1100 px all nine columns fit, so every title, subtitle and cell text has to be found.
    // "10–11" is the address of the float, which spans two registers.
    for (const char* text : {"addr", "name",  "type", "scale",     "order",       "raw",   "hex",
                             "dec",  "value", "unit", "0",         "temperature", "int16", " \u00D70.1",
                             "00FB", "251",   "25.1", "°C",        "setpoint",    "FFFF",  "-1",
                             "Stop", " 2",    "ABCD", "4142 4344", "10\u201311",  "1.5",   "m³/h"})
        EXPECT_FALSE(h.texts(text).empty()) << text;
    // Texts sit in the row of their register: "temperature" in row 0, "flow" in row 5.
    ASSERT_EQ(h.texts("temperature").size(), 1u);
    // The middle of the text is compared with the middle of the row, with 3 px of play for the
    // font's line height.
    EXPECT_NEAR(h.texts("temperature")[0].rect.y + h.texts("temperature")[0].rect.height / 2, row_y(0), 3);
    ASSERT_EQ(h.texts("flow").size(), 1u);
    EXPECT_NEAR(h.texts("flow")[0].rect.y + h.texts("flow")[0].rect.height / 2, row_y(5), 3);
    // The status glyphs.
    EXPECT_EQ(h.texts(icon::circle_check).size(), 4u);
    // Six rows in all: four read, the setpoint never read and the pressure at its sentinel.
    EXPECT_EQ(h.texts(icon::clock).size(), 1u);
    EXPECT_EQ(h.texts(icon::ban).size(), 1u);

    s.kind = RegisterKind::Coil;
    h.frame();
    for (const char* text :
         {"addr", "name", "state", "raw", "pump", "fan", "valve", "ON", "OFF", "FF00", "0000"})
        EXPECT_FALSE(h.texts(text).empty()) << text;
    // The coil read as off and the one never read both say OFF.
    EXPECT_EQ(h.texts("OFF").size(), 2u);
    EXPECT_TRUE(h.texts("temperature").empty());
}

TEST(RegisterGridFrames, ClickDoubleClickAndSelection) {
    KitHarness h(Size{1200, 400});
    RegisterGridScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // Click on the name of row 3.
    const PaintOp name = h.texts("mode").at(0);
    // Aims at the text's own x, so the click lands in the name column wherever the widths put it.
    h.move_to(Point{name.rect.x + 2, row_y(3)});
    h.press();
    h.release();
    // The press and release together make the click. The double click is reported later, on the
    // second press and before its release.
    EXPECT_EQ(s.response.clicked, 3u);
    EXPECT_FALSE(s.response.double_clicked);
    h.press();
    // Row 3, column 2: the pair is row first, then column.
    EXPECT_EQ(s.response.double_clicked, (std::pair<std::size_t, std::size_t>{3, 2}));
    h.release();

    // A double click on the value of row 0 names the value column.
    h.wait(1.0);
    const PaintOp value = h.texts("25.1").at(0);
    // The value is right-aligned, so the middle of its text is a surer target than the left edge
    // of the column.
    h.move_to(Point{value.rect.x + value.rect.width / 2, row_y(0)});
    h.press();
    h.release();
    EXPECT_EQ(s.response.clicked, 0u);
    h.press();
    EXPECT_EQ(s.response.double_clicked,
              (std::pair<std::size_t, std::size_t>{0, app::column_index(app::RegisterColumn::Value)}));
    h.release();

    // The selected row is highlighted, and only it: across the row and behind its pinned address.
    s.selected = 4;
    // Moves the pointer off the grid, so no hover shade mixes with the fills, and has the new
    // selection drawn before they are collected.
    h.move_to(Point{1190, 390});
    std::vector<PaintOp> fills;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.color == grid_selection_color(dark_theme)) fills.push_back(op);
    // The pinned address column is painted over the scrolling part, so the selection has to be
    // filled twice: once across the row and once behind the address.
    ASSERT_EQ(fills.size(), 2u);
    for (const PaintOp& f : fills) EXPECT_NEAR(f.rect.y, kGridBodyTop + 24 * 4, 0.5);
    EXPECT_GE(fills[0].rect.width, 1100 - 20);
    // Row 4 starts at 50 + 96 = 146, and the address column has its least width of 64 px.
    EXPECT_EQ(fills[1].rect, (Rect{20, kGridBodyTop + 24 * 4, 64, 24}));
    // The pencil shows on the selected row, which is writable? Row 4 ("tag") is not.
    EXPECT_TRUE(h.texts(icon::pencil).empty());
    s.selected = 0;
    h.frame();
    // Temperature is writable and the scene allows writes, so selecting it is enough for one
    // pencil.
    EXPECT_EQ(h.texts(icon::pencil).size(), 1u);

    // The coils grid reports clicks the same way.
    s.kind = RegisterKind::Coil;
    // The pause keeps the next press from counting as part of the last double click, and it has
    // the coils grid drawn before its texts are looked up.
    h.wait(1.0);
    const PaintOp fan = h.texts("fan").at(0);
    h.move_to(Point{fan.rect.x + 2, row_y(1)});
    h.press();
    h.release();
    EXPECT_EQ(s.response.clicked, 1u);
    h.press();
    // Column 1 is the name here, as the coils grid has no status column before it.
    EXPECT_EQ(s.response.double_clicked, (std::pair<std::size_t, std::size_t>{1, 1}));
    h.release();
}

TEST(RegisterGridFrames, ScrollsToARow) {
    KitHarness h(Size{1200, 400});
    RegisterGridScene s;
    // Five hundred more rows make the grid far taller than its 300 px, so most of them are out of
    // view. Each name carries its address.
    for (std::uint16_t a = 100; a < 600; ++a)
        s.unit.add(reg(a, RegisterKind::Holding, DataType::of(DataTypeKind::Uint16), "r" + std::to_string(a)),
                   reading_slot({a}));
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // Rows outside the view are not painted, so a missing text means the row is out of sight.
    EXPECT_TRUE(h.texts("r400").empty());
    // Rows 0..5 are the small unit's, row 6 holds address 100: "r400" is row 306.
    s.scroll_to = 306;
    // This frame hands over the request and starts the scroll; the wait after it lasts as long as
    // the animation may take.
    h.frame();
    h.wait(kScrollAnimation.max_seconds);
    ASSERT_EQ(h.texts("r400").size(), 1u);
    const PaintOp op = h.texts("r400")[0];
    // The row has to lie whole between the header and the grid's lower end at 320, with 1 px of
    // play at either side.
    EXPECT_GE(op.rect.y, kGridBodyTop - 1);
    EXPECT_LE(op.rect.y + op.rect.height, kGridTop + 300 + 1);
    EXPECT_TRUE(h.texts("temperature").empty());
}

TEST(RegisterGridFrames, TheAddressColumnStaysWhenANarrowPaneScrollsSideways) {
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        // The theme is a global setting, so it is set before the harness draws and put back to
        // dark after the loops for the tests that follow.
        set_dark_mode(t->dark);
        for (const RegisterKind kind : {RegisterKind::Holding, RegisterKind::Coil}) {
            SCOPED_TRACE(std::string(t->dark ? "dark " : "light ") +
                         (kind == RegisterKind::Coil ? "coils" : "registers"));
            KitHarness h(Size{600, 400});
            RegisterGridScene s;
            s.kind = kind;
            // Even with the optional columns gone, the registers need 400 px and the coils 354, so
            // both grids still have to scroll sideways at 300.
            s.width = 300;  // narrower than the columns
            s.selected = 1;
            h.scene([&](Ui& ui) { s.draw(ui); });
            const std::string name = kind == RegisterKind::Coil ? "pump" : "temperature";
            h.frame();
            ASSERT_EQ(h.texts(name).size(), 1u);
            const float name_x = h.texts(name)[0].rect.x;
            h.move_to(Point{170, row_y(2)});
            // Set straight on ImGui's input: a negative horizontal wheel scrolls to the right,
            // which moves the columns left.
            ImGui::GetIO().MouseWheelH = -3;
            h.frame();
            h.frame();
            // The other columns moved left; the name of row 0 went with them.
            ASSERT_EQ(h.texts(name).size(), 1u);
            // The name must have moved well past rounding, or the checks on the pinned column
            // would prove nothing.
            EXPECT_LT(h.texts(name)[0].rect.x, name_x - 40);
            // The addresses stay in the first 64 px, the selected row's in the text colour over the
            // selection, the others faint over the base fill; the header's "addr" stays over them.
            for (const std::size_t row : {0u, 1u, 2u}) {
                const std::string address = std::to_string(row);
                std::optional<PaintOp> cell;
                // The same digits may be painted in other cells, so only a text within 4 px of the
                // row's middle is taken.
                for (const PaintOp& op : h.texts(address))
                    if (std::abs(op.rect.y + op.rect.height / 2 - row_y(row)) < 4) cell = op;
                ASSERT_TRUE(cell.has_value()) << row;
                EXPECT_GT(cell->rect.x, 20);
                // The pinned column covers x 20 to 84, and the text must lie inside it although
                // everything else has scrolled.
                EXPECT_LT(cell->rect.x + cell->rect.width, 20 + 64 + 0.5f) << row;
                EXPECT_EQ(cell->color, row == 1 ? t->text : t->text_faint) << row;
            }
            bool base = false, selection = false;
            for (const PaintOp& op : h.ops_of(PaintKind::Fill)) {
                // Row 0 needs an opaque fill behind its address, or the columns scrolling beneath
                // would show through. Row 1 is selected and has the selection colour in the same
                // place, 24 px lower.
                base = base || (op.rect == Rect{20, kGridBodyTop, 64, 24} && op.color == t->fill_base);
                selection = selection || (op.rect == Rect{20, kGridBodyTop + 24, 64, 24} &&
                                          op.color == grid_selection_color(*t));
            }
            EXPECT_TRUE(base);
            EXPECT_TRUE(selection);
            ASSERT_EQ(h.texts("addr").size(), 1u);
            EXPECT_LT(h.texts("addr")[0].rect.x + h.texts("addr")[0].rect.width, 20 + 64 + 0.5f);

            // A double click over the pinned column reports the address column.
            h.move_to(Point{20 + 30, row_y(2)});
            // At x 50 other columns lie scrolled beneath the pinned one; the press has to go to
            // the address on top of them.
            h.press();
            h.release();
            h.press();
            EXPECT_EQ(s.response.double_clicked, (std::pair<std::size_t, std::size_t>{2, 0}));
            h.release();
        }
    }
    set_dark_mode(true);
}

// In a grid narrower than its columns the value and unit columns stay in sight, and a double click on a
// value still names the value column.
TEST(RegisterGridFrames, ANarrowGridShowsTheValueBesideTheNames) {
    KitHarness h(Size{600, 400});
    RegisterGridScene s;
    // Two pixels short of the 488 that raw hex needs, so order, type and both raw columns go. The
    // five left need 400 px, which fits without scrolling.
    s.width = 486;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    for (const char* gone : {"order", "type", "dec", "hex"}) EXPECT_TRUE(h.texts(gone).empty()) << gone;
    for (const char* kept : {"addr", "name", "value", "unit", "25.1", "\u00B0C"}) {
        const auto texts = h.texts(kept);
        ASSERT_EQ(texts.size(), 1u) << kept;
        // Being painted is not enough: the text's right edge must also lie within its clip, so it
        // is not cut.
        EXPECT_LE(texts[0].rect.x + texts[0].rect.width, texts[0].clip.x + texts[0].clip.width) << kept;
    }
    const PaintOp value = h.texts("25.1").at(0);
    h.move_to(Point{value.rect.x + value.rect.width / 2, row_y(0)});
    h.press();
    h.release();
    h.press();
    // The value is the fourth column shown but is reported as column 7, its place among all nine.
    // Callers can compare with RegisterColumn whatever is hidden.
    EXPECT_EQ(s.response.double_clicked,
              (std::pair<std::size_t, std::size_t>{0, app::column_index(app::RegisterColumn::Value)}));
    h.release();
}

// A column the viewport's right edge cuts ends its texts with "…" inside the view instead of being
// sliced by the edge.
TEST(RegisterGridFrames, ACellCutByTheViewsEdgeEndsWithAnEllipsis) {
    KitHarness h(Size{600, 400});
    RegisterGridScene s;
    // The five columns need 400 px, so 33 of the unit column's 58 px are left in view.
    s.width = 375;  // the unit column (from 362) is cut at 395
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    bool ellipsis = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        // Leaves out the header and the texts that start beyond the view's right edge, as those
        // are not cut by it.
        if (op.rect.y < kGridBodyTop || op.rect.x >= op.clip.x + op.clip.width) continue;
        EXPECT_LE(op.rect.x + op.rect.width, op.clip.x + op.clip.width + 0.5f) << op.text;
        // The three bytes are the ellipsis character in UTF-8. One shortened text is enough here,
        // as the bound above holds for each text looked at.
        ellipsis = ellipsis || op.text.find("\xE2\x80\xA6") != std::string::npos;
    }
    EXPECT_TRUE(ellipsis);
    EXPECT_TRUE(h.texts("m\u00B3/h").empty());  // too wide for what is left of its cell
}

TEST(RegisterGridFrames, EachConnectionAndUnitHasItsOwnGrid) {
    KitHarness h;
    std::vector<WidgetId> ids;
    h.scene([&](Ui& ui) {
        // The first four differ from one another in the connection, the unit or the grid; the
        // fifth repeats the first. The ids are taken inside a frame because they are derived from
        // the Ui.
        ids = {register_grid_id(ui, register_grid_ids::kRegisters, "plant-a", 7),
               register_grid_id(ui, register_grid_ids::kRegisters, "plant-a", 8),
               register_grid_id(ui, register_grid_ids::kRegisters, "plant-b", 7),
               register_grid_id(ui, register_grid_ids::kCoils, "plant-a", 7),
               register_grid_id(ui, register_grid_ids::kRegisters, "plant-a", 7)};
    });
    h.frame();
    ASSERT_EQ(ids.size(), 5u);
    // The same grid must get the same id each time it is asked for, or it could not keep its
    // scroll position between frames.
    EXPECT_EQ(ids[0], ids[4]);
    // Compares each pair of the first four once, six pairs in all; the repeated fifth is left out.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
}

}  // namespace
}  // namespace korvel::ui
