#include "ui/views/device/register_inspector.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/device/registers_step.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

constexpr std::size_t kSetpoint = 3;  // cold-room-controller: int16, writable, -50 … 50 °C

// A device of the demo world with its inspector drawn 380 px wide; the last frame's signals are kept.
struct InspectorScene {
    app::StatusSnapshot world = app::build_fixture();
    app::DeviceViewState state;
    std::size_t conn_index = 0;
    std::size_t unit_index = 0;
    std::size_t register_index = 0;
    core::RegisterKind kind = core::RegisterKind::Holding;
    int requests = 0;
    int clicks = 0;
    bool simulator_opened = false;
    std::optional<bool> last_click;
    bool enter_seen_after = false;  // anything after the body saw an Enter press in a frame

    engine::ConnStatus& conn() { return world.connections[conn_index]; }
    engine::UnitStatus& unit() { return conn().units[unit_index]; }

    // The row the registers view hands the inspector: from the unit's rows as they stand; an empty row
    // for an index the map does not have.
    app::RegisterRow row() {
        app::RegisterRowCache cache;
        app::rebuild_register_rows(cache, 0, core::AddressNotation::Protocol, kind, unit(), unit().map,
                                   conn().link);
        for (const app::RegisterRow& r : cache.rows)
            if (r.register_index == register_index) return r;
        return {};
    }

    // The setpoint's editor, emptied, with `typed` typed into it.
    void type_setpoint(KitHarness& h, const char* typed) {
        register_index = kSetpoint;
        state.value_texts[kSetpoint] = "";
        state.edited_values.insert(kSetpoint);
        attach(h);
        h.click("new value");
        h.type(typed);
    }

    void attach(KitHarness& h) {
        h.scene([this](Ui& ui) {
            Ui col = ui.child(Rect{0, 0, 380, 900}, Flow::TopDown, 7);
            const app::RegisterRow shown = row();
            // As the registers view's frame does before drawing.
            if (register_index < unit().map->registers.size())
                app::begin_value_editor(state, conn(), unit().map->registers[register_index], register_index,
                                        shown);
            const InspectorInput in{current_theme(),
                                    conn(),
                                    unit(),
                                    *unit().map,
                                    register_index,
                                    kind,
                                    core::AddressNotation::Protocol,
                                    shown,
                                    world.changed_at,
                                    std::int64_t{20000} * 86400 + 12 * 3600};
            const InspectorOutput out =
                kind == core::RegisterKind::Coil || kind == core::RegisterKind::Discrete
                    ? show_register_read_with(col, in, state)
                    : register_inspector_body(col, in, state);
            if (out.write_requested) ++requests;
            if (out.open_simulator) simulator_opened = true;
            if (out.coil_click) {
                ++clicks;
                last_click = out.coil_click;
            }
            const int enter = ImGui::GetKeyIndex(ImGuiKey_Enter);
            if (ImGui::IsKeyPressed(enter) || col.kit().focus().keys().enter) enter_seen_after = true;
        });
        h.frame();
    }
};

TEST(RegisterInspector, TypedValueAndEnterRequestTheWriteOnceAndNothingElse) {
    KitHarness h;
    InspectorScene s;  // bench, unit 10
    s.register_index = kSetpoint;
    s.attach(h);
    // The field is prefilled with the current value.
    EXPECT_FALSE(s.state.value_texts[kSetpoint].empty());
    s.state.value_texts[kSetpoint].clear();
    s.state.edited_values.insert(kSetpoint);
    h.click("new value");
    h.type("12");
    EXPECT_EQ(s.state.value_texts[kSetpoint], "12");
    EXPECT_EQ(s.requests, 0);
    h.key(ImGuiKey_Enter);
    h.frames(3);
    EXPECT_EQ(s.requests, 1);
    EXPECT_FALSE(s.enter_seen_after);
    EXPECT_EQ(s.clicks, 0);
    EXPECT_FALSE(s.simulator_opened);
    // The parse of the typed text is kept.
    ASSERT_TRUE(s.state.write_parse_cache.result.has_value());
    EXPECT_TRUE(s.state.write_parse_cache.result->ok());
    EXPECT_EQ(s.state.write_parse_cache.text, "12");
}

TEST(RegisterInspector, WriteButtonRequestsTheWrite) {
    KitHarness h;
    InspectorScene s;
    s.register_index = kSetpoint;
    s.attach(h);
    ASSERT_TRUE(h.require("Write\xE2\x80\xA6").enabled);
    h.click("Write\xE2\x80\xA6");
    EXPECT_EQ(s.requests, 1);
    EXPECT_EQ(h.texts("Write").size(), 1u);
    EXPECT_EQ(h.texts("FC06 \xC2\xB7 single register").size(), 1u);
}

TEST(RegisterInspector, AnInvalidValueShowsTheErrorAndRequestsNothing) {
    KitHarness h;
    InspectorScene s;
    s.type_setpoint(h, "999");
    const auto parsed = app::parse_write_value(s.unit().map->registers[kSetpoint], s.unit().unit, "999");
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(h.texts(parsed.error()).size(), 1u);
    EXPECT_EQ(h.texts(parsed.error())[0].color, current_theme().danger);
    EXPECT_FALSE(h.require("Write\xE2\x80\xA6").enabled);
    h.key(ImGuiKey_Enter);
    h.frames(2);
    EXPECT_EQ(s.requests, 0);
}

// A number with more decimals than the register's step (the setpoint: 0.1 °C) is written rounded: the
// preview line says so, and to what.
TEST(RegisterInspector, ThePreviewSaysAValueIsRoundedToTheStep) {
    KitHarness h;
    InspectorScene s;
    s.type_setpoint(h, "5.57");
    const auto said = h.texts(" \xC2\xB7 rounded to 5.6 (step 0.1)");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].color, current_theme().warning);
    EXPECT_TRUE(h.require("Write\xE2\x80\xA6").enabled);
    h.key(ImGuiKey_Backspace);
    EXPECT_TRUE(h.texts(" \xC2\xB7 rounded to 5.6 (step 0.1)").empty());  // 5.5 is on the step
}

// The named bits stand in two columns: a left row's state keeps clear of the right row's bit number.
TEST(RegisterInspector, BitNameColumnsKeepAGap) {
    KitHarness h;
    InspectorScene s;
    s.register_index = 5;  // cold-room-controller: status, eight named bits
    s.attach(h);
    h.frames(2);
    ASSERT_EQ(h.texts("Bits").size(), 1u);
    std::vector<PaintOp> states, numbers;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        if (op.text == "on" || op.text == "off") states.push_back(op);
        // The names' bit numbers, not the strip's small ones.
        const bool number = !op.text.empty() && op.text.find_first_not_of("0123456789") == std::string::npos;
        if (number && op.font_size > 10 && op.rect.y > h.texts("Bits")[0].rect.y) numbers.push_back(op);
    }
    ASSERT_EQ(states.size(), 8u);
    std::size_t pairs = 0;
    for (const PaintOp& st : states) {
        for (const PaintOp& n : numbers) {
            const bool same_row =
                std::abs((n.rect.y + n.rect.height / 2) - (st.rect.y + st.rect.height / 2)) < 3;
            if (!same_row || n.rect.x < st.rect.x) continue;
            EXPECT_GE(n.rect.x - (st.rect.x + st.rect.width), 16) << st.text << " before bit " << n.text;
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 4u);  // each of the four rows has a state on the left and a number on the right
}

TEST(RegisterInspector, ABlankValueShowsNoErrorAndTheTypeWideHeading) {
    KitHarness h;
    InspectorScene s;
    s.register_index = 11;  // energy_total, float32, not writable: no editor
    s.attach(h);
    EXPECT_TRUE(h.texts("new value").empty());
    EXPECT_EQ(h.texts("Byte order").size(), 1u);
    EXPECT_EQ(h.texts("Bits").size(), 1u);

    s.register_index = kSetpoint;
    s.state.value_texts[kSetpoint] = "  ";
    s.state.edited_values.insert(kSetpoint);
    h.frames(2);
    EXPECT_EQ(s.state.value_texts[kSetpoint], "  ");  // an edited text is never prefilled again
    EXPECT_FALSE(h.require("Write\xE2\x80\xA6").enabled);
    EXPECT_EQ(h.texts("FC06 \xC2\xB7 single register").size(), 1u);
    EXPECT_TRUE(h.ops_of(PaintKind::Text).size() > 0);
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        EXPECT_NE(op.color, current_theme().danger) << op.text;
}

TEST(RegisterInspector, ARegisterNeverReadShowsTheNoteAndNoPrefill) {
    KitHarness h;
    InspectorScene s;
    s.register_index = kSetpoint;
    s.unit().values[kSetpoint] = engine::ValueSlot{};
    s.attach(h);
    EXPECT_EQ(h.texts("Not read yet.").size(), 1u);
    EXPECT_TRUE(h.texts("Decode").empty());
    EXPECT_TRUE(h.texts("Validity").empty());
    EXPECT_TRUE(s.state.value_texts[kSetpoint].empty());
}

TEST(RegisterInspector, ReadOnlyAndSimulatorConnectionsShowTheirNotes) {
    {
        KitHarness h;
        InspectorScene s;
        s.conn_index = 3;  // irr: read-only
        s.kind = core::RegisterKind::Coil;
        s.register_index = 7;  // valve_1, a writable coil
        s.attach(h);
        EXPECT_EQ(h.texts("Irrigation PLC is read-only.").size(), 1u);
        EXPECT_EQ(h.item("ON"), nullptr);
    }
    {
        KitHarness h;
        InspectorScene s;
        s.conn_index = 1;  // the simulator
        s.register_index = kSetpoint;
        s.attach(h);
        EXPECT_EQ(h.texts("Edit values in the Simulator tab.").size(), 1u);
        EXPECT_TRUE(h.texts("new value").empty());
        EXPECT_FALSE(s.simulator_opened);
        h.click("Open Simulator");
        EXPECT_TRUE(s.simulator_opened);
        EXPECT_EQ(s.requests, 0);
    }
}

TEST(RegisterInspector, CoilSwitchReportsTheClickAndIgnoresItWhileAWriteIsPending) {
    KitHarness h;
    InspectorScene s;
    s.conn_index = 3;
    s.conn().profile.read_only = false;
    s.kind = core::RegisterKind::Coil;
    s.register_index = 7;
    s.unit().values[7].present = true;
    s.unit().values[7].count = 1;
    s.unit().values[7].words[0] = 0;  // OFF
    s.attach(h);
    EXPECT_EQ(h.texts("FC01 Read coils, packed 8 per byte, LSB first").size(), 1u);
    h.click("ON");
    EXPECT_EQ(s.clicks, 1);
    EXPECT_EQ(s.last_click, true);

    // The last coil write has no outcome yet: a pick is ignored, and its status row says so.
    s.state.coil_write = app::CoilWrite{7, 99, 1, app::CoilWrite::Status::Sent};
    h.frame();
    EXPECT_EQ(h.texts("Sending FC05 to unit 1\xE2\x80\xA6").size(), 1u);
    h.click("ON");
    EXPECT_EQ(s.clicks, 1);

    // Once it is written, picks count again.
    engine::WriteOutcomeEntry done;
    done.request_id = 99;
    done.unit = 1;
    done.address = 0;
    done.function_code = 5;
    done.words = {1};
    done.outcome = engine::write_outcome::Written{std::vector<std::uint16_t>{1}, 2500};
    s.conn().write_outcomes.push_back(done);
    h.frame();
    EXPECT_EQ(h.texts("Unit 1 echoed the request \xC2\xB7 3 ms \xC2\xB7 read back ON").size(), 1u);
    h.click("ON");
    EXPECT_EQ(s.clicks, 2);
}

TEST(RegisterInspector, DiscreteInputsHaveNoWriteSection) {
    KitHarness h;
    InspectorScene s;
    s.conn_index = 3;
    s.conn().profile.read_only = false;
    auto map = std::make_shared<core::Map>(*s.unit().map);
    map->registers[7].kind = core::RegisterKind::Discrete;
    s.unit().map = map;
    s.kind = core::RegisterKind::Discrete;
    s.register_index = 7;
    s.attach(h);
    // The function's text wraps in the 380 px column: its first row names the function.
    int fc02 = 0;
    for (const PaintOp& op : h.ops_of(PaintKind::Text)) {
        if (op.text.starts_with("FC02 Read discrete inputs")) ++fc02;
        EXPECT_FALSE(op.text.starts_with("FC01")) << op.text;
    }
    EXPECT_EQ(fc02, 1);
    EXPECT_TRUE(h.texts("Write").empty());
    EXPECT_EQ(h.item("ON"), nullptr);
}

TEST(RegisterInspector, WritesThisSessionListAMatchingWriteOnceAndNeverACoilWrite) {
    KitHarness h;
    InspectorScene s;
    s.register_index = kSetpoint;  // holding register at address 3 of unit 10
    auto add = [&](std::uint8_t unit, std::uint8_t fc, std::vector<std::uint16_t> words, std::uint64_t id) {
        engine::WriteOutcomeEntry e;
        e.request_id = id;
        e.unit = unit;
        e.address = 3;
        e.function_code = fc;
        e.words = std::move(words);
        e.at_us = s.world.changed_at;
        e.outcome = engine::write_outcome::Written{std::nullopt, 1000};
        s.conn().write_outcomes.push_back(std::move(e));
    };
    s.attach(h);
    EXPECT_TRUE(h.texts("Writes this session").empty());
    add(10, 6, {0x0005}, 1);
    add(10, 5, {0xABCD}, 2);  // a coil at the same address
    add(21, 6, {0x1234}, 3);  // another unit
    h.frame();
    EXPECT_EQ(h.texts("Writes this session").size(), 1u);
    EXPECT_EQ(h.texts("0x0005").size(), 1u);
    EXPECT_EQ(h.texts("12:00:00").size(), 1u);
    EXPECT_TRUE(h.texts("0xABCD").empty());
    EXPECT_TRUE(h.texts("0x1234").empty());
}

TEST(RegisterInspector, AnIndexOutsideTheMapDrawsNothing) {
    KitHarness h;
    InspectorScene s;
    s.register_index = 5000;
    s.attach(h);
    EXPECT_TRUE(h.ops().empty());
    s.kind = core::RegisterKind::Coil;
    h.frame();
    EXPECT_TRUE(h.ops().empty());
}

}  // namespace
}  // namespace korvel::ui
