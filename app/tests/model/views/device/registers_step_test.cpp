// The registers view's model step without a frame: the table a frame shows, what the keys, clicks and
// picks of a frame select, queue and open, the coil write's toast, and the write review's text.
#include "model/views/device/registers_step.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/views/device/readings_export.hpp"
#include "model/workbench/rows.hpp"
#include "support/no_desktop.hpp"
#include "support/reading_slot.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using core::DataType;
using core::DataTypeKind;
using core::RegisterKind;
using testing::reading_slot;

// Sets just these five fields and leaves the others at core::Register's defaults. The register has
// no index of its own: its position in the map's list becomes its index, so the order in which the
// results are listed matters.
core::Register reg(std::string name, std::uint16_t address, RegisterKind kind, DataTypeKind type,
                   bool writable) {
    core::Register r;
    r.name = std::move(name);
    r.address = address;
    r.kind = kind;
    r.type = DataType::of(type);
    r.writable = writable;
    return r;
}

// Indices into the map below.
constexpr std::size_t kSetpoint = 0, kTemp = 1, kFlow = 2, kPressure = 3, kPump = 4, kValve = 5, kDoor = 6,
                      kHeater = 7, kUnread = 8;

// A unit on a writable Modbus TCP connection whose map holds some of every kind; the holding table,
// by address: setpoint (0), temp (1), unread (4), flow (5).
struct TcpUnitWorld {
    engine::ConnStatus conn;
    // Kept from one run() to the next, so several runs in a test are successive frames over the
    // same selection, row cache and typed texts.
    DeviceViewState state;
    Store store;
    // Part of the key of the cached rows. A test that changes a reading or the map after a frame
    // has to raise it, or the next frame goes on showing the old rows.
    std::uint64_t revision = 1;
    core::AddressNotation notation = core::AddressNotation::Protocol;

    TcpUnitWorld() {
        conn.profile.id = "plc";
        conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
        auto map = std::make_shared<core::Map>();
        // The order here has to match the constants kSetpoint to kUnread, since a register is
        // named by its position. The table is ordered by address instead: unread is index 8 but
        // sits on row 2 of the holding table, between temp at address 1 and flow at address 5.
        map->registers = {
            reg("setpoint", 0, RegisterKind::Holding, DataTypeKind::Int16, true),
            reg("temp", 1, RegisterKind::Holding, DataTypeKind::Int16, false),
            reg("flow", 5, RegisterKind::Holding, DataTypeKind::Float32, true),
            reg("pressure", 0, RegisterKind::Input, DataTypeKind::Uint16, false),
            reg("pump", 0, RegisterKind::Coil, DataTypeKind::Bool, true),
            reg("valve", 1, RegisterKind::Coil, DataTypeKind::Bool, true),
            reg("door", 0, RegisterKind::Discrete, DataTypeKind::Bool, false),
            reg("heater", 2, RegisterKind::Coil, DataTypeKind::Bool, false),
            reg("unread", 4, RegisterKind::Holding, DataTypeKind::Int16, true),
        };
        engine::UnitStatus u;
        u.unit = 1;
        u.interval = 1000;
        u.state = engine::unit_state::Polled{};
        // One slot per register, in the map's order. 0xFFF6 is 65526, which as an Int16 is 65526 -
        // 65536 = -10; the words 0x3FC0 and 0 form 0x3FC00000, the float 1.5. The last slot is
        // default-built, so unread has no reading.
        u.values = {reading_slot({0xFFF6}), reading_slot({215}), reading_slot({0x3FC0, 0}),
                    reading_slot({7}),      reading_slot({0}),   reading_slot({1}),
                    reading_slot({0}),      reading_slot({0}),   engine::ValueSlot{}};
        u.map = map;
        // Moved in after it is complete; unit() and map() reach it as element 0, so conn.units
        // must not be emptied while a test still uses them.
        conn.units.push_back(std::move(u));
        state.connection = "plc";
        state.unit = 1;
    }
    engine::UnitStatus& unit() { return conn.units[0]; }
    const core::Map& map() { return *unit().map; }
    // The kind given here is a request. begin_registers_frame may replace it in the frame, for
    // example when the selection belongs to another table.
    RegistersFrame frame(RegisterKind kind) {
        return RegistersFrame{conn, unit(), map(), revision, notation, kind};
    }
    // One frame: the start, then the step with this input; the kind the frame showed comes back in `shown`.
    RegistersStep run(RegisterKind kind, const RegistersInput& in = {}, std::uint64_t last_id = 0,
                      RegisterKind* shown = nullptr) {
        // The start has to come before the step: it settles the kind, the selection and the cached
        // rows that the step then reads. `shown` is taken between the two because the start can
        // rewrite f.kind.
        RegistersFrame f = frame(kind);
        begin_registers_frame(state, f);
        if (shown) *shown = f.kind;
        return registers_step(state, f, in, last_id, ports());
    }
    RegistersPorts ports() {
        // The store is the world's own, so a test can look at what the step saved in it; the
        // callback does nothing.
        return RegistersPorts{store, [] {}};
    }
    std::size_t row_register(std::size_t row) const {
        // Turns a table row into the index of its register, using the rows of the last frame
        // start. at() throws for a row outside the table, so a wrong row or a call before the
        // first frame fails the test instead of reading past the end.
        return static_cast<std::size_t>(state.row_cache.rows.at(row).register_index);
    }
};

// Copies the commands that hold a T, in their order, and drops the others silently. A test that
// means "this command and nothing else" therefore checks the size of the full list as well.
template <typename T>
std::vector<T> of_type(const std::vector<engine::EngineCommand>& commands) {
    std::vector<T> out;
    for (const auto& c : commands)
        if (const auto* t = std::get_if<T>(&c)) out.push_back(*t);
    return out;
}

// The holding table drawn once with `from` selected and nothing revealed, then a frame with `in`.
RegistersStep key_from(TcpUnitWorld& w, std::optional<std::size_t> from, const RegistersInput& in) {
    // This frame builds the rows and makes its own first selection, so `from` is set after it. The
    // reveal flag is cleared for the same reason: if it is true at the end, the frame with the key
    // set it.
    w.run(RegisterKind::Holding);
    w.state.selection = from;
    w.state.reveal_selection = false;
    return w.run(RegisterKind::Holding, in);
}

// Covers commands, actions, the toast and the review. It says nothing about redraw,
// last_request_id or changes to the view state, so a step that moved the selection can still pass;
// tests check those separately.
bool nothing_asked(const RegistersStep& s) {
    return s.outcome.commands.empty() && s.outcome.actions.empty() && !s.outcome.toast && !s.review;
}

// ---- The start of a frame ----

TEST(RegistersFrameStart, OpensOnTheFirstRowAndFollowsASelectionFromOutside) {
    TcpUnitWorld w;
    RegisterKind shown{};
    EXPECT_TRUE(nothing_asked(w.run(RegisterKind::Holding, {}, 0, &shown)));
    EXPECT_EQ(shown, RegisterKind::Holding);
    EXPECT_EQ(w.state.selection, kSetpoint);  // the lowest address of the table

    // The palette selects a coil while the table shows holding registers: the coils show.
    w.state.selection = kValve;
    // Holding is asked for, but the selected register is a coil. The start of the frame follows
    // the selection, so the shown kind, the remembered kind and the cached rows all have to agree
    // on Coil.
    w.run(RegisterKind::Holding, {}, 0, &shown);
    EXPECT_EQ(shown, RegisterKind::Coil);
    EXPECT_EQ(w.state.kind, RegisterKind::Coil);
    EXPECT_EQ(w.state.row_cache.kind, RegisterKind::Coil);
    EXPECT_EQ(w.state.selection, kValve);

    // An index past the map selects nothing and moves no table.
    w.state.selection = 99;
    // The frame before left Coil here. It is cleared so that the check below can tell that an
    // index of 99, in a map of nine registers, sets no kind.
    w.state.kind.reset();
    w.run(RegisterKind::Input, {}, 0, &shown);
    EXPECT_EQ(shown, RegisterKind::Input);
    EXPECT_FALSE(w.state.kind.has_value());
    EXPECT_EQ(w.state.selection, 99u);
}

TEST(RegistersFrameStart, RowsBuiltOncePerFrame) {
    TcpUnitWorld w;
    w.run(RegisterKind::Holding);
    const std::string before = w.state.row_cache.rows[0].value_text;
    // A new revision with a new reading: the next frame's rows show it; the step builds nothing.
    w.unit().values[kSetpoint] = reading_slot({3});
    // Calls the step alone, without begin_registers_frame, so a row text that changed here could
    // only have been rebuilt by the step. The text stays "-10" although the slot already holds 3.
    const RegistersStep s = registers_step(w.state, w.frame(RegisterKind::Holding), {}, 0, w.ports());
    EXPECT_EQ(w.state.row_cache.rows[0].value_text, before);
    EXPECT_TRUE(nothing_asked(s));
    // The reading was replaced above without a new revision; raising it is what makes the next
    // start rebuild the rows.
    ++w.revision;
    w.run(RegisterKind::Holding);
    EXPECT_EQ(w.state.row_cache.rows[0].value_text, "3");
}

// The rows are keyed on the shown unit's own revision: what other connections publish moves the state's
// revision only and rebuilds nothing; the unit's own change, the view's options, another unit in the
// same tab state or a status no engine write stamped do.
TEST(RegistersFrameStart, RowsFollowTheShownUnitOnly) {
    struct Case {
        const char* what;
        // Gets the state's revision by reference, so a case can move that number, the unit's own
        // stamp, or both, as a publish would.
        void (*change)(TcpUnitWorld&, std::uint64_t& state_revision);
        bool rebuilt;
    };
    const Case cases[] = {
        {"another connection publishes", [](TcpUnitWorld&, std::uint64_t& r) { ++r; }, false},
        {"the shown unit publishes", [](TcpUnitWorld& w, std::uint64_t& r) { w.unit().revision = ++r; },
         true},
        {"the notation changes",
         [](TcpUnitWorld& w, std::uint64_t&) { w.notation = core::AddressNotation::OneBased; }, true},
        {"another connection's unit at the same revision",
         [](TcpUnitWorld& w, std::uint64_t&) { w.conn.profile.id = "plc-2"; }, true},
        {"a unit no write stamped",
         [](TcpUnitWorld& w, std::uint64_t& r) {
             w.unit().revision = 0;
             ++r;
         },
         true},
    };
    for (const Case& c : cases) {
        TcpUnitWorld w;
        std::uint64_t state_revision = 10;
        w.unit().revision = 7;
        // The state stands at 10 and the unit at 7 for the first frame. When another connection
        // publishes, only the state moves to 11 and the key must stay the same; when the unit
        // publishes, its stamp becomes 11 too and the key changes.
        w.revision = unit_revision(state_revision, w.unit());
        w.run(RegisterKind::Holding);
        ASSERT_EQ(w.state.row_cache.rows[0].value_text, "-10") << c.what;
        // The new reading is stored in every case, also where no rebuild is expected. The text
        // then tells which happened: "3" for rebuilt rows, "-10" for rows kept from the first
        // frame.
        w.unit().values[kSetpoint] = reading_slot({3});
        c.change(w, state_revision);
        // Worked out again after the change, because a case may have altered either of the two
        // numbers it is made from.
        w.revision = unit_revision(state_revision, w.unit());
        w.run(RegisterKind::Holding);
        EXPECT_EQ(w.state.row_cache.rows[0].value_text, c.rebuilt ? "3" : "-10") << c.what;
    }
}

// ---- Kinds, keys and buttons ----

TEST(RegistersStep, APickedKindShowsItsFirstRowFromTheNextFrame) {
    TcpUnitWorld w;
    w.run(RegisterKind::Holding);
    w.state.selection = kFlow;
    RegistersInput in;
    in.kind_picked = RegisterKind::Coil;
    in.key_down = true;  // about the table it replaces: ignored
    // Row 1 is temp in the holding table and valve among the coils. The selection ends on pump,
    // the coil with the lowest address, so neither the click nor the key was applied to the old or
    // the new table.
    in.row_clicked = 1;
    const RegistersStep s = w.run(RegisterKind::Holding, in);
    EXPECT_EQ(w.state.kind, RegisterKind::Coil);
    EXPECT_EQ(w.state.selection, kPump);
    EXPECT_TRUE(w.state.reveal_selection);
    EXPECT_TRUE(s.redraw);
    EXPECT_TRUE(nothing_asked(s));

    // The kind already shown is no pick.
    in = {};
    in.kind_picked = RegisterKind::Coil;
    // The pick before set this flag. Cleared here, it stays false only if picking the kind already
    // shown takes no part of that path.
    w.state.reveal_selection = false;
    const RegistersStep same = w.run(RegisterKind::Coil, in);
    EXPECT_FALSE(same.redraw);
    EXPECT_FALSE(w.state.reveal_selection);
}

TEST(RegistersStep, UpAndDownStopAtTheEnds) {
    // The holding table's rows: setpoint, temp, unread, flow.
    struct Case {
        const char* what;
        std::optional<std::size_t> from;  // selected register
        bool up;
        std::optional<std::size_t> to;  // none: unchanged, nothing revealed
    };
    // Moves follow the rows, not the map's indices: down from unread (index 8, row 2) gives flow
    // (index 2, row 3). A selection of 99 has no row to count from, so both keys land on the first
    // row.
    const std::vector<Case> cases = {
        {"down from the first", kSetpoint, false, kTemp},
        {"up from the second", kTemp, true, kSetpoint},
        {"up on the first", kSetpoint, true, std::nullopt},
        {"down on the last", kFlow, false, std::nullopt},
        {"down from the third", kUnread, false, kFlow},
        {"down from a selection past the map", 99, false, kSetpoint},
        {"up from a selection past the map", 99, true, kSetpoint},
    };
    for (const Case& c : cases) {
        TcpUnitWorld w;
        RegistersInput in;
        in.key_up = c.up;
        in.key_down = !c.up;
        const RegistersStep s = key_from(w, c.from, in);
        // At an end of the table the selection has to stay on `from`. No move also means no reveal
        // and no redraw, so holding a key down at the edge does not scroll or repaint.
        EXPECT_EQ(w.state.selection, c.to ? c.to : c.from) << c.what;
        EXPECT_EQ(w.state.reveal_selection, c.to.has_value()) << c.what;
        EXPECT_EQ(s.redraw, c.to.has_value()) << c.what;
        EXPECT_TRUE(nothing_asked(s)) << c.what;
    }
}

TEST(RegistersStep, HomeEndAndThePageKeysMoveBySteps) {
    // The holding table's rows: setpoint, temp, unread, flow; a page of two rows.
    enum class K { Home, End, PageUp, PageDown };
    struct Case {
        const char* what;
        std::optional<std::size_t> from;  // selected register
        K key;
        std::optional<std::size_t> to;  // none: unchanged, nothing revealed
    };
    // With two rows to a page, page down from row 0 gives row 2, and from row 2 it would give 4
    // and is held at 3. Page up from row 3 gives 1, and from row 1 it stops at 0 instead of
    // wrapping below zero. From the stale index 99, End still goes to the last row while page down
    // goes to the first.
    const std::vector<Case> cases = {
        {"home from the third", kUnread, K::Home, kSetpoint},
        {"home on the first", kSetpoint, K::Home, std::nullopt},
        {"end from the first", kSetpoint, K::End, kFlow},
        {"end on the last", kFlow, K::End, std::nullopt},
        {"page down from the first", kSetpoint, K::PageDown, kUnread},
        {"page down stops at the last", kUnread, K::PageDown, kFlow},
        {"page down on the last", kFlow, K::PageDown, std::nullopt},
        {"page up from the last", kFlow, K::PageUp, kTemp},
        {"page up stops at the first", kTemp, K::PageUp, kSetpoint},
        {"page up on the first", kSetpoint, K::PageUp, std::nullopt},
        {"end from a selection past the map", 99, K::End, kFlow},
        {"page down from a selection past the map", 99, K::PageDown, kSetpoint},
    };
    for (const Case& c : cases) {
        TcpUnitWorld w;
        RegistersInput in;
        // The step takes the page size from the input, so it needs no drawn table to know how far
        // a page key moves.
        in.page_rows = 2;
        in.key_home = c.key == K::Home;
        in.key_end = c.key == K::End;
        in.key_page_up = c.key == K::PageUp;
        in.key_page_down = c.key == K::PageDown;
        const RegistersStep s = key_from(w, c.from, in);
        EXPECT_EQ(w.state.selection, c.to ? c.to : c.from) << c.what;
        EXPECT_EQ(w.state.reveal_selection, c.to.has_value()) << c.what;
        EXPECT_TRUE(nothing_asked(s)) << c.what;
    }
}

TEST(RegistersStep, EnterAndReadNowReadTheUnitOncePollTogglesPolling) {
    TcpUnitWorld w;
    RegistersInput in;
    in.key_enter = true;
    RegistersStep s = w.run(RegisterKind::Holding, in);
    const auto reads = of_type<engine::cmd::ReadUnitNow>(s.outcome.commands);
    // Both sizes are checked: the full list shows that nothing else was queued, the filtered one
    // that the single command is a read.
    ASSERT_EQ(s.outcome.commands.size(), 1u);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].conn, "plc");
    EXPECT_EQ(reads[0].unit, 1);
    EXPECT_TRUE(s.outcome.actions.empty());

    // Enter and the button in one frame still read once.
    in.read_clicked = true;
    // key_enter is still set from above, so this frame carries both requests, and one command has
    // to answer them.
    EXPECT_EQ(w.run(RegisterKind::Holding, in).outcome.commands.size(), 1u);

    in = {};
    in.poll_clicked = true;
    s = w.run(RegisterKind::Holding, in);
    EXPECT_TRUE(s.outcome.commands.empty());
    ASSERT_EQ(s.outcome.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<action::TogglePolling>(s.outcome.actions[0]));

    // A table without rows takes no keys; its button still reads.
    w.unit().map = std::make_shared<core::Map>();
    // Without a new revision the cached rows of the old map would remain, and Enter would still
    // find a table to act on.
    ++w.revision;
    in = {};
    in.key_enter = true;
    EXPECT_TRUE(nothing_asked(w.run(RegisterKind::Holding, in)));
    in.read_clicked = true;
    EXPECT_EQ(w.run(RegisterKind::Holding, in).outcome.commands.size(), 1u);
}

TEST(RegistersStep, ANotationOtherThanTheFramesIsSet) {
    TcpUnitWorld w;
    RegistersInput in;
    in.notation_picked = core::AddressNotation::Protocol;  // the one in force
    EXPECT_TRUE(nothing_asked(w.run(RegisterKind::Holding, in)));
    in.notation_picked = core::AddressNotation::Modicon;
    const RegistersStep s = w.run(RegisterKind::Holding, in);
    ASSERT_EQ(s.outcome.actions.size(), 1u);
    // std::get throws if the action holds another alternative, so this line checks the type of the
    // action as well as its value.
    EXPECT_EQ(std::get<action::SetNotation>(s.outcome.actions[0]).notation, core::AddressNotation::Modicon);
}

TEST(RegistersStep, ClicksSelectAndTheCopyToastNamesTheAddress) {
    TcpUnitWorld w;
    w.notation = core::AddressNotation::Modicon;
    w.run(RegisterKind::Holding);
    RegistersInput in;
    // Row 3 is flow, the highest address in the holding table. In a four-row table, the 4 used
    // further down is the first row number out of range; it has to leave both the selection and
    // the redraw flag alone.
    in.row_clicked = 3;
    RegistersStep s = w.run(RegisterKind::Holding, in);
    EXPECT_EQ(w.state.selection, kFlow);
    EXPECT_TRUE(s.redraw);
    EXPECT_FALSE(w.state.reveal_selection);  // a pointer click does not scroll
    EXPECT_TRUE(nothing_asked(s));
    in.row_clicked = 4;  // past the rows
    EXPECT_FALSE(w.run(RegisterKind::Holding, in).redraw);
    EXPECT_EQ(w.state.selection, kFlow);

    in = {};
    in.address_copied = true;
    s = w.run(RegisterKind::Holding, in);
    ASSERT_TRUE(s.outcome.toast);
    EXPECT_EQ(s.outcome.toast->title, "Address copied");
    // Flow is at protocol address 5, so Modicon numbering gives 40001 + 5 = 40006, and a Float32
    // takes two registers, up to 40007. The literal is split because a hex escape takes in every
    // hex digit after it: joined, the digits of 40007 would become part of the dash's last byte.
    EXPECT_EQ(s.outcome.toast->body,
              "40006\xE2\x80\x93"
              "40007");
    EXPECT_EQ(s.outcome.toast->icon, ui::Glyph::Copy);
}

// ---- The write review ----

TEST(RegistersStep, ReviewOpensWithTheTypedTextOrTheCurrentValue) {
    struct Case {
        const char* what;
        std::size_t row;  // of the holding table: setpoint, temp, unread, flow
        std::size_t column;
        std::optional<std::string> typed;
        std::optional<std::string> value;  // none: no review
    };
    const std::size_t value = column_index(RegisterColumn::Value);
    // Typed text is passed on untrimmed, so " 12 " keeps its spaces, but text of spaces alone
    // counts as none and gives way to the current value. A register that was never read starts at
    // "0". The cases without a value are a register that is not writable and columns other than
    // Value.
    const std::vector<Case> cases = {
        {"the current value", 0, value, std::nullopt, "-10"},
        {"the typed text as typed", 0, value, " 12 ", " 12 "},
        {"a blank typed text", 0, value, "  ", "-10"},
        {"a float with its decimals", 3, value, std::nullopt, "1.5"},
        {"never read", 2, value, std::nullopt, "0"},
        {"not writable", 1, value, std::nullopt, std::nullopt},
        {"another column", 0, column_index(RegisterColumn::Name), std::nullopt, std::nullopt},
        {"the raw column", 0, column_index(RegisterColumn::RawHex), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        TcpUnitWorld w;
        w.run(RegisterKind::Holding);
        const std::size_t index = w.row_register(c.row);
        // The texts are keyed by register index, not by row: row 3 of the table is flow, index 2.
        // Using the row as the key would give the text to another register.
        if (c.typed) w.state.value_texts[index] = *c.typed;
        RegistersInput in;
        in.row_double_clicked = std::pair{c.row, c.column};
        const RegistersStep s = w.run(RegisterKind::Holding, in, 5);
        // A double-click selects its row whether or not a review opens, so this is checked before
        // the cases part.
        EXPECT_EQ(w.state.selection, index) << c.what;
        EXPECT_TRUE(s.outcome.commands.empty()) << c.what;
        // Opening a review sends nothing and uses up no request id: the 5 that went in comes back
        // unchanged.
        EXPECT_EQ(s.last_request_id, 5u) << c.what;
        if (!c.value) {
            EXPECT_FALSE(s.review) << c.what;
            continue;
        }
        // In order: the connection's id, the register's index, the unit, the text to start with,
        // and whether the review opens as already sent. The index is the one from the map, not the
        // row that was clicked.
        EXPECT_EQ(s.review, (WriteReviewOpening{"plc", index, 1, *c.value, false})) << c.what;
    }
}

TEST(RegistersStep, NoReviewOnAConnectionThatTakesNoWritesNorForCoils) {
    // The two passes are the two reasons to refuse: first a read-only profile, then a simulator
    // transport. Each pass asks in both ways at once, by a double-click on the value and by the
    // inspector's write request.
    for (const bool read_only : {true, false}) {
        TcpUnitWorld w;
        if (read_only)
            w.conn.profile.read_only = true;
        else
            w.conn.profile.transport = engine::SimulatorTransport{};
        w.run(RegisterKind::Holding);
        RegistersInput in;
        in.row_double_clicked = std::pair{std::size_t{0}, column_index(RegisterColumn::Value)};
        in.write_requested = true;
        EXPECT_FALSE(w.run(RegisterKind::Holding, in).review) << read_only;
    }
    TcpUnitWorld w;
    w.run(RegisterKind::Coil);
    RegistersInput in;
    in.row_double_clicked = std::pair{std::size_t{0}, column_index(RegisterColumn::Value)};
    // Pump is writable and the connection takes writes, so it is the kind that stops this
    // double-click. A coil gets its review through a pick on a live plant instead.
    EXPECT_FALSE(w.run(RegisterKind::Coil, in).review);
}

TEST(RegistersStep, TheInspectorsWriteAndThePresetsOpenTheReview) {
    TcpUnitWorld w;
    w.run(RegisterKind::Holding);
    w.state.selection = kFlow;
    RegistersInput in;
    // A write request names no row; it is about the selected register, here flow with its reading
    // of 1.5.
    in.write_requested = true;
    EXPECT_EQ(w.run(RegisterKind::Holding, in).review, (WriteReviewOpening{"plc", kFlow, 1, "1.5", false}));

    struct Case {
        WritePreset preset;
        bool as_sent;
    };
    for (const Case c : {Case{WritePreset::Open, false}, Case{WritePreset::OpenAsSent, true}}) {
        TcpUnitWorld p;
        // Set before any frame has run. The start of the first frame selects setpoint, and the
        // step after it uses the preset on that selection, which is why the review names
        // kSetpoint.
        p.state.write_preset = c.preset;
        const RegistersStep s = p.run(RegisterKind::Holding);
        EXPECT_EQ(s.review, (WriteReviewOpening{"plc", kSetpoint, 1, "-10", c.as_sent}));
        EXPECT_EQ(p.state.write_preset, WritePreset::None);
        // The preset went back to None when it was used. If it stayed set, the review would open
        // again on each following frame.
        EXPECT_FALSE(p.run(RegisterKind::Holding).review);  // once
    }

    // A table without rows keeps the preset for the first frame that has some.
    TcpUnitWorld empty;
    // No revision is raised here, unlike in a test that swaps the map later, because no frame has
    // cached rows yet.
    empty.unit().map = std::make_shared<core::Map>();
    empty.state.write_preset = WritePreset::Open;
    EXPECT_FALSE(empty.run(RegisterKind::Holding).review);
    EXPECT_EQ(empty.state.write_preset, WritePreset::Open);
}

// ---- The inspector ----

TEST(RegistersFrameStart, TheInspectorsHeadAndTheValuePrefilledUntilEdited) {
    struct Case {
        const char* what;
        RegisterKind kind;
        std::size_t selected;
        bool read_only;
        InspectorHead head;
        // None means that no entry is made in value_texts; an empty string means that there is an
        // entry with nothing in it. The register never read has the second: its editor starts
        // blank, although a review opened on it by double-click starts at "0".
        std::optional<std::string> text;  // the value text prepared for the editor
    };
    const std::vector<Case> cases = {
        {"a writable holding register",
         RegisterKind::Holding,
         kSetpoint,
         false,
         {"Register", "0 \xC2\xB7 setpoint", "0", "Double-click the value to write"},
         "-10"},
        {"a holding register that is not writable",
         RegisterKind::Holding,
         kTemp,
         false,
         {"Register", "1 \xC2\xB7 temp", "1", "Read with FC03"},
         std::nullopt},
        {"on a read-only connection",
         RegisterKind::Holding,
         kSetpoint,
         true,
         {"Register", "0 \xC2\xB7 setpoint", "0", "Read with FC03"},
         std::nullopt},
        {"an input register",
         RegisterKind::Input,
         kPressure,
         false,
         {"Register", "0 \xC2\xB7 pressure", "0", "Read with FC04"},
         std::nullopt},
        {"a coil",
         RegisterKind::Coil,
         kPump,
         false,
         {"Coil", "0 \xC2\xB7 pump", std::nullopt, ""},
         std::nullopt},
        {"a writable holding register never read",
         RegisterKind::Holding,
         kUnread,
         false,
         {"Register", "4 \xC2\xB7 unread", "4", "Double-click the value to write"},
         ""},
    };
    for (const Case& c : cases) {
        TcpUnitWorld w;
        w.conn.profile.read_only = c.read_only;
        w.state.selection = c.selected;
        // Only the start runs here, without a step, so the head, the selected row and the
        // prefilled text are all shown to be ready before anything is drawn.
        RegistersFrame f = w.frame(c.kind);
        begin_registers_frame(w.state, f);
        // An assertion that ends the test, because the next line dereferences the optional.
        ASSERT_TRUE(f.selected_row) << c.what;
        EXPECT_EQ(w.row_register(*f.selected_row), c.selected) << c.what;
        EXPECT_EQ(f.inspector, c.head) << c.what;
        // Looked up with find, since operator[] would insert an empty text and blur the difference
        // between no entry and an empty one.
        const auto text = w.state.value_texts.find(c.selected);
        EXPECT_EQ(text != w.state.value_texts.end() ? std::optional(text->second) : std::nullopt, c.text)
            << c.what;
    }

    // Typed into, the text is the user's: it is never prefilled again, and the frame is drawn anew.
    TcpUnitWorld w;
    RegistersFrame f = w.frame(RegisterKind::Holding);
    begin_registers_frame(w.state, f);
    EXPECT_EQ(w.state.value_texts[kSetpoint], "-10");
    w.state.value_texts[kSetpoint].clear();  // the user empties the field while it is drawn
    RegistersInput typed;
    // This flag is what makes the step put the selected register into edited_values. An empty text
    // alone would not show whether the user cleared it, and the next start could fill in "-10"
    // again.
    typed.value_typed = true;
    EXPECT_TRUE(registers_step(w.state, f, typed, 0, w.ports()).redraw);
    EXPECT_TRUE(w.state.edited_values.contains(kSetpoint));
    w.run(RegisterKind::Holding);
    EXPECT_EQ(w.state.value_texts[kSetpoint], "");
}

TEST(RegistersStep, AWriteRequestOpensTheReviewOnlyForAValueThatParses) {
    TcpUnitWorld w;
    w.run(RegisterKind::Holding);
    RegistersInput in;
    in.write_requested = true;
    w.state.value_texts[kSetpoint] = "ten";  // no number
    // Marked as edited by hand, as the step does for typing, so that the start of the next frame
    // leaves "ten" in place instead of the current reading. The mark also covers the "12" set
    // later.
    w.state.edited_values.insert(kSetpoint);
    EXPECT_FALSE(w.run(RegisterKind::Holding, in).review);
    EXPECT_FALSE(value_text_parse(w.state, w.map().registers[kSetpoint], 1, kSetpoint).ok());
    w.state.value_texts[kSetpoint] = "12";
    EXPECT_TRUE(value_text_parse(w.state, w.map().registers[kSetpoint], 1, kSetpoint).ok());
    EXPECT_EQ(w.run(RegisterKind::Holding, in).review,
              (WriteReviewOpening{"plc", kSetpoint, 1, "12", false}));
    // The parse is kept for the text it was made of.
    EXPECT_EQ(w.state.write_parse_cache.text, "12");
    // The review built from an opening starts with request 0 even when the opening says as sent;
    // building it takes no id.
    EXPECT_EQ(write_review_of(WriteReviewOpening{"plc", kSetpoint, 1, "12", true}).request, 0u);
}

// Without a desktop the export goes straight to the recordings folder.
TEST(RegistersStep, OpenSimulatorAndAPickedIntervalAndTheExport) {
    testing::NoDesktop desktop;
    // A reference into `desktop`, so that object has to live as long as the paths made from it are
    // used.
    const testing::TempDir& dir = desktop.dir;
    TcpUnitWorld w;
    w.store.folders.config = dir.path();
    w.store.folders.recordings = dir.path() / "recordings";
    engine::ConnectionProfile saved = w.conn.profile;
    // The saved profile is a copy with the same id, plus a device for unit 1. The step has to find
    // both in the store to save the picked interval; the connection's own profile lists no device.
    saved.devices = {engine::DeviceProfile{1}};
    w.store.profiles = {saved};
    w.run(RegisterKind::Holding);

    RegistersInput in;
    in.simulator_opened = true;
    in.interval_picked = 250u;
    const RegistersStep s = w.run(RegisterKind::Holding, in);
    EXPECT_TRUE(w.state.open_simulator);
    const auto sent = of_type<engine::cmd::SetUnitInterval>(s.outcome.commands);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].interval_ms, 250u);
    // One pick does two things: the command changes the running unit, and the saved device keeps
    // the value for later.
    EXPECT_EQ(w.store.profiles[0].devices[0].interval_ms, 250u);
    RegistersFrame f = w.frame(RegisterKind::Holding);
    // run() builds its frames without a store, so this frame is made by hand. The unit's status
    // still says 1000, as no engine handles the command here, and the 250 shown can only come from
    // the saved profile.
    f.store = &w.store;
    begin_registers_frame(w.state, f);
    EXPECT_EQ(f.interval_ms, 250u);  // the toolbar shows the interval as saved

    RegistersInput export_in;
    export_in.export_clicked = true;
    w.run(RegisterKind::Holding, export_in);
    ASSERT_TRUE(w.state.pending_export.has_value());
    EXPECT_EQ(w.state.export_rows, w.state.row_cache.rows.size());
    // The step only starts the export and leaves it pending in the state; polling collects the
    // result as a toast. Its body is the path of the file, which is why the folder can be compared
    // below.
    const std::optional<PendingToast> done = poll_readings_export(w.state);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(std::filesystem::path(done->body).parent_path(), dir.path() / "recordings");
}

// ---- Coil writes ----

TEST(RegistersStep, ACoilPickIsSentReviewedOrIgnored) {
    struct Case {
        const char* what;
        bool read_only = false, simulator = false, live_plant = false;
        std::size_t coil = kPump;
        // Unscoped inside Case, so the table and the switch name the results as Case::Sent and so
        // on.
        enum { Sent, Reviewed, Ignored } result;
    };
    const std::vector<Case> cases = {
        {"a writable coil", false, false, false, kPump, Case::Sent},
        {"on a live plant", false, false, true, kPump, Case::Reviewed},
        {"on a read-only connection", true, false, false, kPump, Case::Ignored},
        {"on a simulator", false, true, false, kPump, Case::Ignored},
        {"a coil that is not writable", false, false, false, kHeater, Case::Ignored},
    };
    for (const Case& c : cases) {
        TcpUnitWorld w;
        w.conn.profile.read_only = c.read_only;
        w.conn.profile.live_plant = c.live_plant;
        if (c.simulator) w.conn.profile.transport = engine::SimulatorTransport{};
        // Selected before the first frame, since a coil pick carries only ON or OFF and applies to
        // the selected register. Left alone, the frame would select pump, and the heater case
        // would test the wrong coil.
        w.state.selection = c.coil;
        w.run(RegisterKind::Coil);
        RegistersInput in;
        in.coil_picked = true;
        const RegistersStep s = w.run(RegisterKind::Coil, in, 41);
        const auto writes = of_type<engine::cmd::WriteRegister>(s.outcome.commands);
        switch (c.result) {
            case Case::Sent:
                ASSERT_EQ(writes.size(), 1u) << c.what;
                EXPECT_EQ(writes[0].conn, "plc") << c.what;
                EXPECT_EQ(writes[0].unit, 1) << c.what;
                EXPECT_EQ(writes[0].reg, c.coil) << c.what;
                // The step is given 41 as the last id used and takes the next one, 42. The same
                // number goes into the command, into last_request_id and into coil_write, which is
                // how the outcome is matched to this write later.
                EXPECT_EQ(writes[0].request_id, 42u) << c.what;
                EXPECT_EQ(writes[0].words, std::vector<std::uint16_t>{1}) << c.what;
                EXPECT_EQ(s.last_request_id, 42u) << c.what;
                EXPECT_EQ(w.state.coil_write, (CoilWrite{c.coil, 42, 1, CoilWrite::Status::Sent})) << c.what;
                EXPECT_FALSE(s.review) << c.what;
                break;
            case Case::Reviewed:
                EXPECT_TRUE(writes.empty()) << c.what;
                // A reviewed pick sends nothing yet, so the id stays at 41 and coil_write stays
                // None. The wanted state travels as the text "1" in the opening.
                EXPECT_EQ(s.last_request_id, 41u) << c.what;
                EXPECT_EQ(s.review, (WriteReviewOpening{"plc", c.coil, 1, "1", false})) << c.what;
                EXPECT_EQ(w.state.coil_write.status, CoilWrite::Status::None) << c.what;
                break;
            case Case::Ignored:
                EXPECT_TRUE(nothing_asked(s)) << c.what;
                EXPECT_EQ(s.last_request_id, 41u) << c.what;
                EXPECT_EQ(w.state.coil_write.status, CoilWrite::Status::None) << c.what;
                break;
        }
    }
}

// A coil switched OFF in one frame; the outcome recorded under its request id.
struct CoilWorld : TcpUnitWorld {
    CoilWorld() {
        state.selection = kValve;
        run(RegisterKind::Coil);
        RegistersInput in;
        // False is a pick of OFF, not the lack of one; an input left at its defaults picks
        // nothing. Valve reads 1, so this is a real change.
        in.coil_picked = false;
        // With 6 as the last id the write gets 7, the number that outcome() below uses.
        run(RegisterKind::Coil, in, 6);
    }
    void outcome(engine::WriteOutcome o) {
        engine::WriteOutcomeEntry e;
        e.request_id = 7;
        e.outcome = std::move(o);
        conn.write_outcomes.push_back(std::move(e));
        // Raised as a publish would, so that the next frame sees a changed connection.
        ++revision;
    }
};

TEST(RegistersStep, TheCoilToastComesOnceWithTheOutcome) {
    struct Case {
        const char* what;
        std::uint8_t unit;
        engine::WriteOutcome outcome;
        std::string title, body;
        ui::Glyph icon;
    };
    // The title comes from the outcome: an arrow and the new state when written, "not switched"
    // when not. The body names the function code and the unit. The broadcast case carries no words
    // read back and still counts as written.
    const std::vector<Case> cases = {
        {"written", 1, engine::write_outcome::Written{std::vector<std::uint16_t>{0}, 4000},
         "valve \xE2\x86\x92 OFF", "FC05 to unit 1", ui::Glyph::CircleCheck},
        {"failed", 1, engine::write_outcome::NotWritten{"exception 02"}, "valve not switched OFF",
         "FC05 to unit 1", ui::Glyph::CircleX},
        {"broadcast", 0, engine::write_outcome::Written{std::nullopt, 0}, "valve \xE2\x86\x92 OFF",
         "FC05 to unit 0", ui::Glyph::CircleCheck},
    };
    for (const Case& c : cases) {
        CoilWorld w;
        // Changed after the constructor sent its write to unit 1, so the unit in the toast's body
        // is taken from the frame that reports the outcome.
        w.unit().unit = c.unit;
        ASSERT_EQ(w.state.coil_write.request_id, 7u) << c.what;
        // Not reported yet: no toast.
        EXPECT_FALSE(w.run(RegisterKind::Coil).outcome.toast) << c.what;
        w.outcome(engine::write_outcome::Pending{});
        EXPECT_FALSE(w.run(RegisterKind::Coil).outcome.toast) << c.what;
        // Takes out the pending entry first, so that a single entry carries id 7 when the final
        // outcome is added.
        w.conn.write_outcomes.clear();
        w.outcome(c.outcome);
        const RegistersStep s = w.run(RegisterKind::Coil);
        ASSERT_TRUE(s.outcome.toast) << c.what;
        EXPECT_EQ(s.outcome.toast->title, c.title) << c.what;
        EXPECT_EQ(s.outcome.toast->body, c.body) << c.what;
        EXPECT_EQ(s.outcome.toast->icon, c.icon) << c.what;
        EXPECT_EQ(w.state.coil_write.status, CoilWrite::Status::Reported) << c.what;
        // The outcome is still in the connection's list; the Reported status is what keeps the
        // toast from coming again.
        EXPECT_FALSE(w.run(RegisterKind::Coil).outcome.toast) << c.what;
    }
}

TEST(RegistersStep, TheCoilToastWaitsWhileAnotherRowIsSelected) {
    CoilWorld w;
    w.state.selection = kPump;
    w.outcome(engine::write_outcome::Written{std::nullopt, 2000});
    EXPECT_FALSE(w.run(RegisterKind::Coil).outcome.toast);
    // Still Sent, not Reported: the outcome has been neither shown nor dropped, so selecting valve
    // again is enough to bring the toast.
    EXPECT_EQ(w.state.coil_write.status, CoilWrite::Status::Sent);
    w.state.selection = kValve;
    EXPECT_TRUE(w.run(RegisterKind::Coil).outcome.toast);
}

TEST(RegistersStep, ASecondPickReplacesTheFirstWrite) {
    CoilWorld w;
    RegistersInput in;
    in.coil_picked = true;
    // The last id is now 7, so this write becomes 8 and takes the place of 7 in coil_write. The
    // state follows one coil write at a time.
    const RegistersStep s = w.run(RegisterKind::Coil, in, 7);
    EXPECT_EQ(s.last_request_id, 8u);
    EXPECT_EQ(w.state.coil_write, (CoilWrite{kValve, 8, 1, CoilWrite::Status::Sent}));
    // The first write's outcome is no longer followed.
    w.outcome(engine::write_outcome::Written{std::nullopt, 2000});
    EXPECT_FALSE(w.run(RegisterKind::Coil).outcome.toast);
}

// ---- Pure parts ----

TEST(RegistersStep, SelectedRowOfARegister) {
    // A local type with nothing but register_index: that member is all the function needs from a
    // row.
    struct Row {
        std::uint64_t register_index;
    };
    const std::vector<Row> rows{{4}, {9}, {2}};
    // The last argument is the number of registers in the map. Index 9 is found at position 1 of
    // the rows; with a map of 10 it is the highest valid index, and with a map of 9 it is already
    // out of range.
    EXPECT_EQ(selected_row_of(std::optional<std::size_t>(9), rows, 10), 1u);
    EXPECT_EQ(selected_row_of(std::optional<std::size_t>(2), rows, 10), 2u);
    EXPECT_EQ(selected_row_of(std::optional<std::size_t>(3), rows, 10), std::nullopt);
    EXPECT_EQ(selected_row_of(std::nullopt, rows, 10), std::nullopt);
    // An index past the map selects nothing, even when a row still carries it.
    EXPECT_EQ(selected_row_of(std::optional<std::size_t>(9), rows, 9), std::nullopt);
}

TEST(RegistersStep, CoilClickRoute) {
    engine::ConnStatus conn;
    conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    core::Register coil;
    coil.kind = RegisterKind::Coil;
    coil.writable = true;
    EXPECT_EQ(coil_click_route(conn, coil), CoilClickRoute::Send);
    conn.profile.live_plant = true;
    EXPECT_EQ(coil_click_route(conn, coil), CoilClickRoute::Review);
    // live_plant is still set from the step before, so this also shows the order of the checks:
    // read-only wins over the review.
    conn.profile.read_only = true;
    EXPECT_EQ(coil_click_route(conn, coil), CoilClickRoute::Ignore);
    conn.profile.read_only = false;
    // The plant is still marked live here too, and a simulator ignores the click all the same
    // instead of opening a review.
    conn.profile.transport = engine::SimulatorTransport{};
    EXPECT_EQ(coil_click_route(conn, coil), CoilClickRoute::Ignore);
    // Back to a transport that takes writes, so that the register alone decides the last two
    // checks: first a coil that is not writable, then a writable register that is not a coil.
    conn.profile.transport = engine::TcpTransport{"10.0.0.5", 502, std::nullopt};
    coil.writable = false;
    EXPECT_EQ(coil_click_route(conn, coil), CoilClickRoute::Ignore);
    coil.writable = true;
    coil.kind = RegisterKind::Discrete;
    EXPECT_EQ(coil_click_route(conn, coil), CoilClickRoute::Ignore);
}

}  // namespace
}  // namespace korvel::app
