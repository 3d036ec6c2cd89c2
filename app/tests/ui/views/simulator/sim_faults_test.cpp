// The Faults panel: a switch sends the whole record once, with the defaults of a fault switched on;
// number fields are read when they lose the focus and a refused text comes back as the held number;
// the rows put their fields beside or below the switch by the panel's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ui/support/kit_harness.hpp"
#include "model/views/simulator/sim_view.hpp"
#include "ui/views/simulator/sim_faults.hpp"

namespace korvel::ui {
namespace {

using engine::SimFaults;
using testing::KitHarness;

SimFaults panel_delay(std::uint32_t ms, std::uint8_t percent, bool on) {
    SimFaults f;
    f.delay_on = on;
    f.delay_ms = ms;
    f.delay_percent = percent;
    return f;
}

// The simulator view's part around the panel: its frame takes the published row over, the panel
// draws, and the view's step sends what changed.
struct FaultsScene {
    SimFaults published;
    app::SimViewState view{.connection_id = "sim-1", .tab = app::SimTab::Faults};
    app::SimFaultState& state = view.faults;
    std::vector<engine::cmd::SimSetFaults> sent;
    std::vector<std::size_t> per_frame;
    float width = 900;
    SimFaultsPanel panel{"sim-1", 10, core::LineSettings{19200, 8, core::Parity::Even, 1}};

    void draw(Ui& ui) {
        engine::SharedState status;
        engine::SimStatus row;
        row.connection_id = "sim-1";
        row.faults = published;
        status.simulators = {row};
        const app::SimViewFrame f = app::sim_view_frame(view, status, core::AddressNotation::Protocol);
        Ui area = ui.child(Rect{0, 0, width, 880}, Flow::TopDown, 7);
        app::SimViewInput in;
        show_sim_faults(area, state, panel, in.faults);
        const app::SimViewStep step = app::sim_view_step(view, f, in);
        per_frame.push_back(step.outcome.commands.size());
        for (const auto& c : step.outcome.commands) sent.push_back(std::get<engine::cmd::SimSetFaults>(c));
    }
};

const ItemRecord& fault_field_item(const KitHarness& h, std::string_view unit, std::size_t nth) {
    std::vector<const ItemRecord*> found;
    for (const ItemRecord& it : h.items())
        if (it.label == unit) found.push_back(&it);
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) {
        return std::pair(a->rect.y, a->rect.x) < std::pair(b->rect.y, b->rect.x);
    });
    EXPECT_GT(found.size(), nth) << unit;
    static const ItemRecord none;
    return found.size() > nth ? *found[nth] : none;
}

void faults_click_at(KitHarness& h, Point p) {
    h.move_to(p);
    h.press();
    h.release();
}

// Clicks into the field, selects its text and types over it.
void faults_retype(KitHarness& h, const ItemRecord& f, std::string_view text) {
    faults_click_at(h, KitHarness::centre(f.rect));
    ImGui::GetIO().KeyCtrl = true;
    h.key(ImGuiKey_A);
    ImGui::GetIO().KeyCtrl = false;
    h.type(text);
}

std::size_t faults_max_per_frame(const FaultsScene& s) {
    std::size_t m = 0;
    for (std::size_t n : s.per_frame) m = std::max(m, n);
    return m;
}

TEST(SimFaultsPanel, ASwitchSendsTheWholeRecordWithTheDefaultsOnce) {
    KitHarness h;
    FaultsScene s;  // a newly started simulator: every fault off, every number 0
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    EXPECT_EQ(s.state.fault_texts, (std::array<std::string, 4>{"0", "0", "0", "0"}));
    ASSERT_NE(h.item("Silence 1 in 0 requests"), nullptr);
    EXPECT_TRUE(s.sent.empty());

    h.click("Delay 0 ms on 0% of replies");
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].conn, "sim-1");
    EXPECT_EQ(s.sent[0].faults, panel_delay(250, 10, true));
    h.frame();
    EXPECT_NE(h.item("Delay 250 ms on 10% of replies"), nullptr);
    EXPECT_EQ(s.state.fault_texts, (std::array<std::string, 4>{"250", "10", "0", "0"}));

    // The engine applies it; its row comes back equal and changes nothing.
    s.published = s.sent[0].faults;
    h.frames(2);
    EXPECT_EQ(s.sent.size(), 1u);

    // Silence on: N becomes 5, and the command still carries the delay.
    h.click("Silence 1 in 0 requests");
    ASSERT_EQ(s.sent.size(), 2u);
    SimFaults want = panel_delay(250, 10, true);
    want.silence_on = true;
    want.silence_every = 5;
    EXPECT_EQ(s.sent[1].faults, want);

    // The delay off keeps its numbers.
    h.click("Delay 250 ms on 10% of replies");
    ASSERT_EQ(s.sent.size(), 3u);
    want.delay_on = false;
    EXPECT_EQ(s.sent[2].faults, want);

    // Exception 03 fills nothing.
    h.click("Exception 03 Illegal data value on out-of-range writes");
    ASSERT_EQ(s.sent.size(), 4u);
    want.exception_on_out_of_range = true;
    EXPECT_EQ(s.sent[3].faults, want);
    EXPECT_EQ(faults_max_per_frame(s), 1u);
}

TEST(SimFaultsPanel, NumbersAreReadWhenTheFieldLosesTheFocus) {
    KitHarness h;
    FaultsScene s;
    s.published = panel_delay(250, 10, true);
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();

    // Typing alone sends nothing; Enter reads the text, and a refused one shows the held number again.
    faults_retype(h, fault_field_item(h, "ms", 0), "0");
    EXPECT_EQ(s.state.fault_texts[0], "0");
    EXPECT_TRUE(s.sent.empty());
    h.key(ImGuiKey_Enter);
    EXPECT_TRUE(s.sent.empty());
    EXPECT_EQ(s.state.fault_texts[0], "250");

    // A number in range is stored and sent; the text stays as typed.
    faults_retype(h, fault_field_item(h, "ms", 0), "400");
    h.key(ImGuiKey_Enter);
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].faults, panel_delay(400, 10, true));
    EXPECT_EQ(s.state.fault_texts[0], "400");

    // The percent field, left by a click elsewhere: "25%" is read as 25 and keeps its sign.
    const ItemRecord& pct = fault_field_item(h, "%", 0);
    EXPECT_EQ(pct.rect.y, fault_field_item(h, "ms", 0).rect.y);  // the delay row's own
    faults_retype(h, pct, "25%");
    faults_click_at(h, Point{5, pct.rect.y});  // the panel's margin
    ASSERT_EQ(s.sent.size(), 2u);
    EXPECT_EQ(s.sent[1].faults, panel_delay(400, 25, true));
    EXPECT_EQ(s.state.fault_texts[1], "25%");

    // The value already held sends nothing.
    faults_retype(h, fault_field_item(h, "%", 0), "+25");
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(s.sent.size(), 2u);
    EXPECT_EQ(faults_max_per_frame(s), 1u);
}

TEST(SimFaultsPanel, FieldsSitBesideTheSwitchFrom520PxAndBelowItUnder) {
    struct Case {
        float content;  // the rows' width
        bool wide;
    };
    for (const Case c : {Case{520, true}, Case{519, false}, Case{760, true}}) {
        KitHarness h;
        FaultsScene s;
        s.width = c.content + 44;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frames(2);
        const ItemRecord& sw = h.require("Silence 1 in 0 requests");
        const ItemRecord& every = fault_field_item(h, "1 in", 0);
        EXPECT_EQ(every.rect.width, 92);
        EXPECT_EQ(every.rect.height, 30);
        EXPECT_FLOAT_EQ(every.rect.x + every.rect.width, 22 + c.content) << c.content;
        EXPECT_FLOAT_EQ(sw.rect.x, 22 + 4);
        if (c.wide) {
            EXPECT_FLOAT_EQ(every.rect.y, sw.rect.y) << c.content;
            EXPECT_FLOAT_EQ(sw.rect.width, std::max(c.content - 204, 200.0f)) << c.content;
        } else {
            EXPECT_FLOAT_EQ(every.rect.y, sw.rect.y + sw.rect.height) << c.content;
            EXPECT_FLOAT_EQ(sw.rect.width, c.content - 4) << c.content;
        }
        // The delay row's fields from the right edge leftwards, 6 px apart.
        EXPECT_FLOAT_EQ(fault_field_item(h, "ms", 0).rect.x + 92 + 6, fault_field_item(h, "%", 0).rect.x)
            << c.content;
    }
    // Content wider than 760 px is held at 760.
    EXPECT_EQ(sim_faults_content_width(1200), 760);
    EXPECT_EQ(sim_faults_content_width(-5), 0);
    EXPECT_EQ(sim_faults_switch_width(300), 200);
}

TEST(SimFaultsPanel, ShowsTheUnitAndTheReplyGapOfTheLine) {
    KitHarness h;
    FaultsScene s;
    s.panel.unit = 255;
    s.panel.line = core::LineSettings{9600, 8, core::Parity::None, 1};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const auto title = h.texts("Waits t3.5 before replying \xC2\xB7 4.01 ms at 9600 8N1");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].color, dark_theme.text);
    EXPECT_EQ(title[0].font_size, 13);
    // The help text of the first row names the unit's exception reply.
    bool found = false;
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        found = found || op.text.find("Answers FF 86 03") == 0;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace korvel::ui
