// The registers view: its pure layout parts (strip fit, times) and the view in
// frames over the demo world, its clicks and keys carried through the model step:
// selecting rows by pointer and keys, the kind tabs, the notation popup,
// Poll/Pause and Read now, coil writes, a selection made from outside, and the
// empty table.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/fixture/fixture.hpp"
#include "model/views/device/register_rows.hpp"
#include "support/temp_dir.hpp"
#include "ui/kit/grid_cells.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/toast.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/device/registers_view.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;
using testing::Views;

TEST(RegistersView, StatusStripDropsItemsInOrder) {
    StripWidths w;
    w.count = 60;
    w.summary = 200;
    w.response = 50;
    w.time = 70;
    w.notation = 150;
    w.export_button = 100;
    const float full = 150 + 60 + 200 + 50 + 70 + 16;  // 546
    const struct {
        float x;
        bool summary, response, time, notation, label;
    } cases[] = {
        {full + 108, true, true, true, true, true},
        {full + 107, true, true, true, true, false},
        {full + 32, true, true, true, true, false},
        {full + 31, true, true, false, true, false},
        {full - 70 + 32, true, true, false, true, false},
        {full - 70 + 31, true, false, false, true, false},
        {150 + 60 + 200 + 16 + 32, true, false, false, true, false},
        {150 + 60 + 200 + 16 + 31, false, false, false, true, false},
        {150 + 60 + 16 + 32, false, false, false, true, false},
        {150 + 60 + 16 + 31, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        w.strip = c.x + 22;
        const StripFit f = fit_status_strip(w);
        EXPECT_EQ(f.summary, c.summary) << c.x;
        EXPECT_EQ(f.response, c.response) << c.x;
        EXPECT_EQ(f.time, c.time) << c.x;
        EXPECT_EQ(f.notation, c.notation) << c.x;
        EXPECT_EQ(f.export_label, c.label) << c.x;
    }
}

TEST(RegistersView, ResponseAndDataTime) {
    engine::ConnStatus conn;
    conn.link = engine::link_state::Connected{};
    engine::UnitStatus u;
    u.state = engine::unit_state::Polled{};
    u.stats.avg_us = 1001;
    EXPECT_EQ(response_text(conn, u), "2 ms");
    u.stats.avg_us = 1000;
    EXPECT_EQ(response_text(conn, u), "1 ms");
    u.state = engine::unit_state::BackingOff{3, 0};
    EXPECT_EQ(response_text(conn, u), "no reply");
    // A closed link says so, whatever the unit's last state and times.
    conn.link = engine::link_state::Disconnected{};
    u.state = engine::unit_state::Polled{};
    EXPECT_EQ(response_text(conn, u), "offline");

    // 10:00:05 local, data 65 s old.
    EXPECT_EQ(app::write_time_of_day(36005, 900'000'000, 835'000'000), "09:59:00");
    // Newer than the status: age 0; a day wraps.
    EXPECT_EQ(app::write_time_of_day(86400 * 3 + 59, 1, 5), "00:00:59");
    EXPECT_EQ(app::write_time_of_day(30, 100'000'000, 0), "23:58:50");
}

TEST(RegistersView, NotationControlSetsTheNotation) {
    KitHarness h;
    core::AddressNotation n = core::AddressNotation::Protocol;
    h.scene([&](Ui& ui) { notation_popup_body(n, ui); });
    h.frame();
    ASSERT_NE(h.item("Protocol (0-based)"), nullptr);
    ASSERT_NE(h.item("1-based"), nullptr);
    h.click("4xxxx");
    EXPECT_EQ(n, core::AddressNotation::Modicon);
    h.click("1-based");
    EXPECT_EQ(n, core::AddressNotation::OneBased);
}

// ---- The view in frames over the demo world ----

struct RegistersWorld : Views {
    app::testing::TempDir dir;
    app::DeviceViewState state;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    bool polling = true;
    std::size_t conn_index = 0, unit_index = 0;
    core::RegisterKind kind = core::RegisterKind::Holding;

    explicit RegistersWorld(std::string_view conn_id = "bench", std::uint8_t unit = 10) {
        status = app::build_fixture();
        store.folders.config = dir.path();
        for (std::size_t c = 0; c < status.connections.size(); ++c) {
            if (status.connections[c].profile.id != conn_id) continue;
            conn_index = c;
            for (std::size_t u = 0; u < status.connections[c].units.size(); ++u)
                if (status.connections[c].units[u].unit == unit) unit_index = u;
        }
        store.profiles.push_back(conn().profile);
        state.connection = std::string(conn_id);
        state.unit = unit;
    }
    engine::ConnStatus& conn() { return status.connections[conn_index]; }
    engine::UnitStatus& unit() { return conn().units[unit_index]; }
    const core::Map& map() { return *unit().map; }
    void draw(Ui& ui) {
        ViewContext ctx{current_theme(), status, store,           queue,    actions,
                        toast,           modal,  last_request_id, notation, polling};
        show_registers_view(ui, ctx, state, conn(), unit(), map(), state.kind.value_or(kind));
    }
    // The index of the first register of `k` in the map, and of the n-th.
    std::size_t register_of(core::RegisterKind k, std::size_t n = 0) {
        for (std::size_t i = 0; i < map().registers.size(); ++i)
            if (map().registers[i].kind == k && n-- == 0) return i;
        ADD_FAILURE() << "no such register";
        return 0;
    }
    std::size_t rows() const { return state.row_cache.rows.size(); }
    std::size_t row_register(std::size_t row) const {
        return static_cast<std::size_t>(state.row_cache.rows.at(row).register_index);
    }
};

struct ViewHarness : KitHarness {
    explicit ViewHarness(RegistersWorld& w, Size display = Size{1440, 900}) : KitHarness(display) {
        scene([&w](Ui& ui) { w.draw(ui); });
        frame();
    }
};

TEST(RegistersViewFrames, OpensOnTheFirstRowWithTheInspector) {
    RegistersWorld w;
    ViewHarness h(w);
    ASSERT_GT(w.rows(), 2u);
    EXPECT_EQ(w.state.selection, w.row_register(0));
    EXPECT_FALSE(h.texts("Register").empty());
}

TEST(RegistersViewFrames, KeysMoveTheSelectionAndEnterReadsNow) {
    RegistersWorld w;
    ViewHarness h(w);
    h.key(ImGuiKey_UpArrow);  // already on the first row
    EXPECT_EQ(w.state.selection, w.row_register(0));
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(w.state.selection, w.row_register(1));
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(w.state.selection, w.row_register(2));
    h.key(ImGuiKey_UpArrow);
    EXPECT_EQ(w.state.selection, w.row_register(1));
    EXPECT_TRUE(w.queue.empty());
    h.key(ImGuiKey_Enter);
    ASSERT_EQ(w.queue.size(), 1u);
    const auto& read = std::get<engine::cmd::ReadUnitNow>(w.queue[0]);
    EXPECT_EQ(read.conn, "bench");
    EXPECT_EQ(read.unit, 10);

    // The last row stays the last.
    w.state.selection = w.row_register(w.rows() - 1);
    h.frame();
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(w.state.selection, w.row_register(w.rows() - 1));

    // No key acts while a modal is open.
    w.modal = app::modal::Transfer{};
    h.key(ImGuiKey_UpArrow);
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(w.state.selection, w.row_register(w.rows() - 1));
    EXPECT_EQ(w.queue.size(), 1u);
}

TEST(RegistersViewFrames, DownPastTheLastVisibleRowScrollsTheTableWithTheAnimation) {
    RegistersWorld w;
    ViewHarness h(w, Size{1440, 420});  // a window too low for the whole table
    // The selected row's fill, and the clip it was painted in (the table's viewport).
    const Color32 selection = grid_selection_color(current_theme());
    auto selected_fill = [&]() -> std::optional<PaintOp> {
        for (const PaintOp& op : h.ops_of(PaintKind::Fill))
            if (op.color == selection && op.rect.height == 24) return op;
        return std::nullopt;
    };
    auto shown_whole = [](const PaintOp& op) {
        return op.rect.y >= op.clip.y && op.rect.y + 24 <= op.clip.y + op.clip.height;
    };
    // Down until the selection passes the rows in view.
    std::optional<PaintOp> fill = selected_fill();
    ASSERT_TRUE(fill && shown_whole(*fill));
    std::size_t moves = 0;
    while (fill && shown_whole(*fill)) {
        ASSERT_LT(moves, w.rows() - 1) << "the table fits the view";
        h.key(ImGuiKey_DownArrow);
        ++moves;
        fill = selected_fill();
    }
    EXPECT_EQ(w.state.selection, w.row_register(moves));

    // The table does not jump: over the next frames the row climbs into view a little at a time,
    // until its bottom meets the viewport's.
    std::vector<float> tops;
    for (int i = 0; i < 40; ++i) {
        h.frame();
        fill = selected_fill();
        if (!fill) continue;
        if (tops.empty() || fill->rect.y != tops.back()) tops.push_back(fill->rect.y);
        if (shown_whole(*fill) && fill->rect.y + 24 == fill->clip.y + fill->clip.height) break;
    }
    ASSERT_TRUE(fill);
    EXPECT_FLOAT_EQ(fill->rect.y + 24, fill->clip.y + fill->clip.height);
    EXPECT_GE(tops.size(), 3u);
    for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_LT(tops[i], tops[i - 1]) << i;
}

TEST(RegistersViewFrames, HomeEndAndThePageKeysMoveTheSelection) {
    RegistersWorld w;
    ViewHarness h(w, Size{1440, 420});  // a window too low for the whole table
    const std::size_t last = w.rows() - 1;
    h.key(ImGuiKey_End);
    EXPECT_EQ(w.state.selection, w.row_register(last));
    h.key(ImGuiKey_Home);
    EXPECT_EQ(w.state.selection, w.row_register(0));
    // A page is the rows in view: more than one, fewer than the table.
    h.key(ImGuiKey_PageDown);
    std::size_t page = 0;
    for (std::size_t i = 0; i <= last; ++i)
        if (w.state.selection == w.row_register(i)) page = i;
    EXPECT_GT(page, 1u);
    EXPECT_LT(page, last);
    h.key(ImGuiKey_PageDown);
    EXPECT_EQ(w.state.selection, w.row_register(std::min(2 * page, last)));
    h.key(ImGuiKey_PageUp);
    EXPECT_EQ(w.state.selection, w.row_register(std::min(2 * page, last) - page));
    h.key(ImGuiKey_PageUp);
    h.key(ImGuiKey_PageUp);
    EXPECT_EQ(w.state.selection, w.row_register(0));

    // None of them acts while a modal is open.
    w.modal = app::modal::Transfer{};
    h.key(ImGuiKey_End);
    h.key(ImGuiKey_PageDown);
    EXPECT_EQ(w.state.selection, w.row_register(0));
}

// ---- Layout: the inspector beside the table or under it ----

// A header text of the table: the one on the row of "addr".
std::optional<PaintOp> header_text(const KitHarness& h, std::string_view title) {
    const auto addr = h.texts("addr");
    if (addr.empty()) return std::nullopt;
    for (const PaintOp& op : h.texts(title))
        if (op.rect.y == addr.front().rect.y) return op;
    return std::nullopt;
}

bool inside_clip(const PaintOp& op) {
    return op.rect.x >= op.clip.x && op.rect.x + op.rect.width <= op.clip.x + op.clip.width;
}

// The view's own width decides, not the window's: beside the inspector the table must show its columns
// up to the unit, else the inspector goes under it; a table narrower than all its columns lets the
// columns that describe the register go before the value is pushed out of sight.
TEST(RegistersViewFrames, TheInspectorGoesUnderATableThatCouldNotShowItsValueBesideIt) {
    const struct {
        float pane;
        bool beside;
        bool order_column;
    } cases[] = {
        {1440, true, true},   // a wide window
        {972, false, true},   // 1280 px with the explorer docked
        {486, false, false},  // one of two columns there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        RegistersWorld w;
        KitHarness h(Size{1440, 800});
        h.scene([&](Ui& ui) {
            Ui pane = ui.child(Rect{0, 0, c.pane, 800}, Flow::TopDown, 0x9A4Eu, true);
            w.draw(pane);
        });
        h.frames(3);
        EXPECT_EQ(h.item("Drag to resize - double-click to reset") != nullptr, c.beside);
        const auto addr = header_text(h, "addr");
        const auto value = header_text(h, "value");
        const auto unit = header_text(h, "unit");
        ASSERT_TRUE(addr && value && unit);
        EXPECT_TRUE(inside_clip(*addr));
        EXPECT_TRUE(inside_clip(*value));
        EXPECT_TRUE(inside_clip(*unit));
        EXPECT_EQ(header_text(h, "order").has_value(), c.order_column);
        const auto title = h.texts("Register");
        ASSERT_FALSE(title.empty());
        if (c.beside) {
            EXPECT_GT(title.front().rect.x, unit->rect.x);
        } else {
            EXPECT_GT(title.front().rect.y, addr->rect.y + 100);
        }
    }
}

// A double-click on the value of a table that left some columns out still opens the write review.
TEST(RegistersViewFrames, DoubleClickOnTheValueOfANarrowTableOpensTheReview) {
    RegistersWorld w;
    KitHarness h(Size{1440, 800});
    h.scene([&](Ui& ui) {
        Ui pane = ui.child(Rect{0, 0, 486, 800}, Flow::TopDown, 0x9A4Eu, true);
        w.draw(pane);
    });
    h.frames(2);
    std::optional<std::size_t> row;
    for (std::size_t i = 0; i < w.rows() && !row; ++i)
        if (w.map().registers[w.row_register(i)].writable) row = i;
    ASSERT_TRUE(row.has_value());
    const auto value = header_text(h, "value");
    const auto name = h.texts(w.map().registers[w.row_register(*row)].name);
    ASSERT_TRUE(value && !name.empty());
    const Point at{value->rect.x + value->rect.width / 2, name.back().rect.y + name.back().rect.height / 2};
    h.move_to(at);
    h.press();
    h.release();
    h.press();
    h.release();
    ASSERT_TRUE(w.modal.has_value());
    EXPECT_TRUE(std::holds_alternative<app::WriteReview>(*w.modal));
}

// A toast raised while the inspector's "Write…" sits at the bottom of the window rises above it.
TEST(RegistersViewFrames, TheToastKeepsClearOfTheWriteButton) {
    const std::string write = "Write\xE2\x80\xA6";
    // Where the button is, from a first window: the inspector's body starts at the top whatever the
    // window's height.
    Rect button;
    std::optional<std::size_t> writable;
    {
        RegistersWorld w;
        ViewHarness h(w);
        for (std::size_t i = 0; i < w.rows() && !writable; ++i)
            if (w.map().registers[w.row_register(i)].writable) writable = w.row_register(i);
        ASSERT_TRUE(writable.has_value());
        w.state.selection = writable;
        h.frames(3);
        button = h.require(write).rect;
    }
    // A window whose bottom edge is 44 px under the button, where a toast would cover it.
    RegistersWorld w;
    w.state.selection = writable;
    std::optional<Toast> slot;
    const float height = std::ceil(button.y + button.height + 44);
    KitHarness h(Size{1440, height});
    h.scene([&](Ui& ui) {
        w.draw(ui);
        show_toast(h.kit(), h.shell(), slot);
    });
    h.frames(3);
    ASSERT_EQ(h.require(write).rect, button);
    slot = Toast{"Address copied", "", Glyph::None, ImGui::GetTime(), std::nullopt};
    h.wait(1.0);  // past the slide-in
    const ThemeColors& t = current_theme();
    std::optional<Rect> card;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.color == t.fill_card && op.radius == 8) card = op.rect;
    ASSERT_TRUE(card.has_value());
    EXPECT_LE(card->y + card->height, button.y) << "the card covers the button";
    EXPECT_EQ(card->x + card->width, 1440 - 16);  // still at the right edge
}

TEST(RegistersViewFrames, APointerClickSelectsARowAndLeavesTheKeysToTheTable) {
    RegistersWorld w;
    ViewHarness h(w);
    const std::string& name = w.map().registers[w.row_register(3)].name;
    const auto texts = h.texts(name);
    ASSERT_FALSE(texts.empty()) << name;
    const PaintOp& cell = texts.back();
    h.move_to(Point{cell.rect.x + 2, cell.rect.y + cell.rect.height / 2});
    h.press();
    h.release();
    EXPECT_EQ(w.state.selection, w.row_register(3));
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(w.state.selection, w.row_register(4));
}

TEST(RegistersViewFrames, PollPauseAndReadNow) {
    RegistersWorld w;
    ViewHarness h(w);
    h.click("Pause");
    ASSERT_EQ(w.actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<app::action::TogglePolling>(w.actions[0]));
    w.polling = false;
    h.frame();
    EXPECT_NE(h.item("Poll"), nullptr);
    h.click("Read now");
    ASSERT_EQ(w.queue.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<engine::cmd::ReadUnitNow>(w.queue[0]));
}

TEST(RegistersViewFrames, KindTabsSwitchTheTableAndSelectItsFirstRow) {
    RegistersWorld w("irr", 1);
    ViewHarness h(w);
    h.click("Coils");
    h.frame();
    EXPECT_EQ(w.state.kind, core::RegisterKind::Coil);
    EXPECT_EQ(w.state.selection, w.register_of(core::RegisterKind::Coil));
    EXPECT_FALSE(h.texts("Coil").empty());
    EXPECT_FALSE(h.texts("coils").empty());
}

TEST(RegistersViewFrames, NotationPopupQueuesSetNotation) {
    RegistersWorld w;
    ViewHarness h(w);
    h.click("Address notation");
    h.click("Protocol (0-based)");  // the notation in force: nothing
    EXPECT_TRUE(w.actions.empty());
    h.click("Address notation");
    h.click("4xxxx");
    ASSERT_EQ(w.actions.size(), 1u);
    EXPECT_EQ(std::get<app::action::SetNotation>(w.actions[0]).notation, core::AddressNotation::Modicon);
}

TEST(RegistersViewFrames, IntervalChangeQueuesSetUnitInterval) {
    RegistersWorld w;
    ViewHarness h(w);
    h.click("every");
    h.click("2 s");
    ASSERT_EQ(w.queue.size(), 1u);
    EXPECT_EQ(std::get<engine::cmd::SetUnitInterval>(w.queue[0]).interval_ms, 2000u);
}

TEST(RegistersViewFrames, IntervalSentEvenWhenTheSaveFails) {
    RegistersWorld w;
    app::testing::spit(w.dir / "blocked", "x");
    w.store.folders.config = w.dir / "blocked";
    ViewHarness h(w);
    h.click("every");
    h.click("2 s");
    ASSERT_TRUE(w.toast.has_value());
    EXPECT_EQ(w.toast->title, "Interval not saved");
    ASSERT_EQ(w.queue.size(), 1u);
    EXPECT_EQ(std::get<engine::cmd::SetUnitInterval>(w.queue[0]).interval_ms, 2000u);
    h.frame();
    EXPECT_FALSE(h.texts("2 s").empty());
}

// A coil pick reported by the inspector is routed like a click on ON.
void pick_coil(RegistersWorld& w, KitHarness& h, std::size_t reg) {
    w.state.selection = reg;
    w.state.kind = core::RegisterKind::Coil;
    h.frame();
    h.click("ON");
}

// The demo world's coils are on read-only connections: the irrigation PLC, made writable here.
void make_coils_writable(RegistersWorld& w, bool live_plant) {
    w.conn().profile.read_only = false;
    w.conn().profile.live_plant = live_plant;
}

TEST(RegistersViewFrames, CoilClickOffALivePlantWritesOnce) {
    RegistersWorld w("irr", 1);
    make_coils_writable(w, false);
    ViewHarness h(w);
    std::optional<std::size_t> coil;
    for (std::size_t i = 0; i < w.map().registers.size(); ++i) {
        const core::Register& r = w.map().registers[i];
        if (r.kind == core::RegisterKind::Coil && r.writable && !w.unit().values[i].words[0]) coil = i;
    }
    ASSERT_TRUE(coil.has_value());
    pick_coil(w, h, *coil);
    ASSERT_EQ(w.queue.size(), 1u);
    const auto& write = std::get<engine::cmd::WriteRegister>(w.queue[0]);
    EXPECT_EQ(write.conn, "irr");
    EXPECT_EQ(write.unit, 1);
    EXPECT_EQ(write.reg, *coil);
    EXPECT_EQ(write.request_id, 1u);
    EXPECT_EQ(write.words, std::vector<std::uint16_t>{1});
    EXPECT_EQ(w.last_request_id, 1u);
    EXPECT_EQ(w.state.coil_write, (app::CoilWrite{*coil, 1, 1, app::CoilWrite::Status::Sent}));

    // The outcome comes: one toast, once.
    engine::WriteOutcomeEntry done;
    done.request_id = 1;
    done.outcome = engine::write_outcome::Written{std::vector<std::uint16_t>{0xFF00}, 4000};
    w.conn().push_write_outcome(done);
    h.frame();
    ASSERT_TRUE(w.toast.has_value());
    EXPECT_EQ(w.toast->title, w.map().registers[*coil].name + " \xE2\x86\x92 ON");
    EXPECT_EQ(w.toast->body, "FC05 to unit 1");
    EXPECT_EQ(w.state.coil_write.status, app::CoilWrite::Status::Reported);
    w.toast.reset();
    h.frame();
    EXPECT_FALSE(w.toast.has_value());
    EXPECT_EQ(w.queue.size(), 1u);
}

TEST(RegistersViewFrames, CoilClickOnALivePlantOpensTheReviewInstead) {
    RegistersWorld w("irr", 1);
    make_coils_writable(w, true);
    ViewHarness h(w);
    std::optional<std::size_t> coil;
    for (std::size_t i = 0; i < w.map().registers.size(); ++i) {
        const core::Register& r = w.map().registers[i];
        if (r.kind == core::RegisterKind::Coil && r.writable && !w.unit().values[i].words[0]) coil = i;
    }
    ASSERT_TRUE(coil.has_value());
    pick_coil(w, h, *coil);
    EXPECT_TRUE(w.queue.empty());
    EXPECT_EQ(w.last_request_id, 0u);
    EXPECT_EQ(w.state.coil_write.status, app::CoilWrite::Status::None);
}

TEST(RegistersViewFrames, ASelectionFromOutsideSelectsAndRevealsThatRegister) {
    RegistersWorld w("irr", 1);
    ViewHarness h(w);
    // The last coil, as the palette would set it: the table switches to coils and
    // shows it.
    std::size_t last_coil = 0;
    for (std::size_t i = 0; i < w.map().registers.size(); ++i)
        if (w.map().registers[i].kind == core::RegisterKind::Coil) last_coil = i;
    w.state.selection = last_coil;
    w.state.reveal_selection = true;
    h.frame();
    EXPECT_EQ(w.state.kind, core::RegisterKind::Coil);
    EXPECT_FALSE(w.state.reveal_selection);
    EXPECT_EQ(w.row_register(w.rows() - 1), last_coil);
    EXPECT_FALSE(h.texts(w.map().registers[last_coil].name).empty());
    EXPECT_FALSE(h.texts("Coil").empty());
}

TEST(RegistersViewFrames, AStaleIndexIsNoSelection) {
    RegistersWorld w;
    ViewHarness h(w);
    w.state.selection = w.map().registers.size() + 5;
    h.frame();
    EXPECT_TRUE(h.texts("Register").empty());  // no inspector
    // Double-click on the value column opens nothing, Down starts at the first
    // row.
    h.key(ImGuiKey_DownArrow);
    EXPECT_EQ(w.state.selection, w.row_register(0));
}

TEST(RegistersViewFrames, AnEmptyTableSaysSoInTheTextColour) {
    for (const bool dark : {true, false}) {
        set_dark_mode(dark);
        RegistersWorld w;
        w.unit().map = std::make_shared<core::Map>();
        ViewHarness h(w);
        const auto label = h.texts("No registers of this kind in the map");
        ASSERT_EQ(label.size(), 1u) << dark;
        EXPECT_EQ(label[0].color, current_theme().text) << dark;
        EXPECT_TRUE(h.texts("Register").empty()) << dark;
        // The buttons still act.
        h.click("Read now");
        EXPECT_EQ(w.queue.size(), 1u) << dark;
    }
    set_dark_mode(true);
}

}  // namespace
}  // namespace korvel::ui
