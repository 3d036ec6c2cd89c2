// The live-plant confirmation: the prompt names the connection and the expected text, and the typed
// text matches only when it is that text, blanks around it aside.
#include "ui/views/device/live_plant.hpp"

#include <gtest/gtest.h>

#include "model/fixture/fixture.hpp"
#include "ui/kit/text_field.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

struct Block {
    engine::ConnStatus conn;
    std::string expected = "setpoint";
    std::string buffer;
    LivePlantConfirmation last;
    Block() {
        conn.profile = app::fixture_connection("linea", "Cold rooms, line A", "Plant", "#D6453D",
                                               engine::TcpTransport{});
        conn.profile.live_plant = true;
    }
    void draw(Ui& ui) {
        last = live_plant_confirm(ui, conn, expected, buffer);
        if (!focused) {
            request_text_focus(ui.kit(), last.field.id);
            focused = true;
        }
    }
    bool focused = false;
};

TEST(LivePlantConfirm, MatchesTheTrimmedTextCaseSensitively) {
    KitHarness h;
    Block b;
    h.scene([&](Ui& ui) { b.draw(ui); });
    h.frames(3);  // the field takes the focus asked for
    EXPECT_FALSE(b.last.matches);
    EXPECT_FALSE(h.texts("Cold rooms, line A").empty());
    EXPECT_FALSE(h.texts(" is a live plant. Type ").empty());
    EXPECT_FALSE(h.texts("setpoint").empty());
    EXPECT_FALSE(h.texts(" to confirm.").empty());
    h.type("SETPOINT");
    EXPECT_EQ(b.buffer, "SETPOINT");
    EXPECT_FALSE(b.last.matches);
}

TEST(LivePlantConfirm, BlanksAroundTheTypedTextDoNotMatter) {
    KitHarness h;
    Block b;
    h.scene([&](Ui& ui) { b.draw(ui); });
    h.frames(3);
    h.type(" setpoint  ");
    EXPECT_EQ(b.buffer, " setpoint  ");
    EXPECT_TRUE(b.last.matches);
}

// Enter before the name is complete: the field keeps the focus and its text, and the typing goes on.
TEST(LivePlantConfirm, EnterWithAWrongNameLeavesTheTypingInTheField) {
    KitHarness h;
    Block b;
    h.scene([&](Ui& ui) { b.draw(ui); });
    h.frames(3);
    h.type("setp");
    h.key(ImGuiKey_Enter);
    EXPECT_TRUE(b.last.field.has_focus);
    EXPECT_EQ(b.buffer, "setp");
    h.type("oint");
    EXPECT_EQ(b.buffer, "setpoint");
    EXPECT_TRUE(b.last.matches);
}

TEST(LivePlantConfirm, AnEmptyExpectedTextAsksForTheConnectionsName) {
    KitHarness h;
    Block b;
    b.expected.clear();
    h.scene([&](Ui& ui) { b.draw(ui); });
    h.frame();
    EXPECT_FALSE(b.last.matches);  // a blank buffer never confirms
    int named = 0;
    for (const PaintOp& op : h.texts("Cold rooms, line A")) named += op.font_size > 12.2f;  // the mono run
    EXPECT_EQ(named, 1);
    h.frames(2);
    h.type("Cold rooms, line A");
    EXPECT_TRUE(b.last.matches);
}

TEST(LivePlantConfirm, BoxIsTheDangerColourAtAlphaTwenty) {
    EXPECT_EQ(dark_theme.fill_danger, (Color32{18, 8, 8, 20}));
    EXPECT_EQ(light_theme.fill_danger, (Color32{16, 4, 4, 20}));
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        KitHarness h;
        Block b;
        h.scene([&](Ui& ui) { b.draw(ui); });
        h.frame();
        int boxes = 0;
        for (const PaintOp& op : h.ops_of(PaintKind::Fill))
            boxes += op.color == theme->fill_danger && op.radius == 6;
        EXPECT_EQ(boxes, 1);
    }
    set_dark_mode(true);
}

}  // namespace
}  // namespace korvel::ui
