// The dialog frame: its width and place, its look in both themes, and the ways it closes.
#include "ui/kit/dialog.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// A dialog with a paragraph and one footer button, open until its frame says to close.
struct DialogScene {
    // Cleared by the first frame that reports a close. From then on draw submits nothing, so one
    // dismissal cannot be counted twice.
    bool open = true;
    // Handed to the dialog's context on each draw. The last test clears it to stand for a dialog
    // with another layer above it.
    bool topmost = true;
    int closes = 0;
    DialogCloseBy by = DialogCloseBy::None;
    std::optional<float> height;
    float width = kDialogWidth;
    Rect body_rect;
    void draw(Ui& ui) {
        if (!open) return;
        DialogSpec spec;
        spec.id = "korvel-test-dialog";
        spec.height = height;
        spec.width = width;
        spec.title = text_job("Test dialog", text_style::heading, current_theme().text);
        const DialogFrame f = show_dialog_frame(
            DialogContext{ui.kit(), topmost}, spec,
            [this](Ui& body) {
                // max_rect is the room offered to the body, not what the one-line paragraph fills,
                // so the fixed-height test can compare it with the full space.
                body_rect = body.max_rect();
                show_paragraph(body, "A body of one line.", TextStyleFont{Family::Proportional, 13},
                               current_theme().text_muted);
            },
            [](Ui& footer) { show_button(footer, ButtonSpec{.label = "Apply"}); });
        if (f.close) {
            open = false;
            ++closes;
            by = f.by;
        }
    }
};

TEST(DialogFrame, WidthAndPlace) {
    EXPECT_EQ(dialog_width(448, 1440), 448);
    // The width is cut to the window less 32: 481 leaves 449, so 448 still fits, while 400 leaves
    // 368 and 500 leaves 468.
    EXPECT_EQ(dialog_width(448, 481), 448);
    EXPECT_EQ(dialog_width(448, 400), 368);
    EXPECT_EQ(dialog_width(560, 500), 468);
    const Rect r = dialog_rect(Rect{0, 0, 1000, 800}, 448, 100);
    EXPECT_EQ(r.width, 448);
    // Header, line, padding, body, padding, line and footer add up to 242.
    EXPECT_EQ(r.height, 48 + 1 + 18 + 100 + 18 + 1 + 56);
    EXPECT_EQ(r.x, 276);
    // With the height of 242 the free 558 is halved, which puts the card at 279.
    EXPECT_EQ(r.y, std::round(0.5f * (800 - r.height)));
    // A body of 400 makes the card 542 high in a window of 200. Centring would put its top at
    // -171, so it is held at 0.
    EXPECT_EQ(dialog_rect(Rect{0, 0, 1000, 200}, 448, 400).y, 0);  // the header stays on screen
}

TEST(DialogFrame, AFixedHeightWindowGivesItsBodyTheWholeRoomBetweenTheSeparators) {
    // The asked height of 640 is cut to 600 - 32 = 568, which leaves 16 above and below. In the
    // larger window below it is kept and centred.
    EXPECT_EQ(fixed_dialog_rect(Rect{0, 0, 900, 600}, 780, 640), (Rect{60, 16, 780, 568}));
    EXPECT_EQ(fixed_dialog_rect(Rect{0, 0, 1440, 900}, 780, 640), (Rect{330, 130, 780, 640}));
    KitHarness h(Size{900, 600});
    DialogScene s;
    s.height = 640;
    s.width = 780;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frames(2);
    // Under the 48 px header and its line, down to the footer's line.
    EXPECT_EQ(s.body_rect, (Rect{60, 16 + 49, 780, 568 - 49 - 57}));
}

TEST(DialogFrame, SaysWhatClosedIt) {
    const struct {
        const char* how;
        DialogCloseBy by;
    } cases[] = {{"Close", DialogCloseBy::CloseButton},
                 {"backdrop", DialogCloseBy::Backdrop},
                 {"escape", DialogCloseBy::Escape}};
    // A closed scene draws nothing more, so each way of closing needs its own harness and scene.
    for (const auto& c : cases) {
        KitHarness h;
        DialogScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frames(2);
        h.dismiss(c.how);
        EXPECT_EQ(s.closes, 1) << c.how;
        EXPECT_EQ(s.by, c.by) << c.how;
    }
}

TEST(DialogFrame, CardOverTheScrimInBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        // The theme is shared state that the drawing reads, so it has to be switched before the
        // frames run.
        set_dark_mode(theme->dark);
        KitHarness h;
        DialogScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frames(2);
        bool card = false, scrim = false, border = false;
        // Other widgets fill rectangles too, so the matches are gathered over the whole frame and
        // nothing is asked about their order.
        for (const PaintOp& op : h.ops_of(PaintKind::Fill)) {
            card = card || (op.color == theme->fill_base && op.rect.width == 448 && op.radius == 10);
            scrim = scrim || (op.color == theme->scrim && op.rect == (Rect{0, 0, 1440, 900}));
        }
        for (const PaintOp& op : h.ops_of(PaintKind::Stroke))
            border = border || (op.color == theme->fill_popup && op.rect.width == 448 && op.radius == 10);
        EXPECT_TRUE(card);
        EXPECT_TRUE(scrim);
        EXPECT_TRUE(border);
        EXPECT_EQ(h.texts("Test dialog").size(), 1u);
        EXPECT_EQ(h.require("Close").rect.width, 28);
        EXPECT_NE(h.item("Apply"), nullptr);
    }
    // The mode outlasts this test, so the dark theme is put back for the tests that run after it.
    set_dark_mode(true);
}

TEST(DialogFrame, ClosesOnItsButtonTheBackdropAndEscape) {
    for (const std::string_view how : {"Close", "escape", "backdrop", "Apply"}) {
        KitHarness h;
        DialogScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frames(2);
        h.dismiss(how);
        // The footer's own button is the caller's to act on.
        EXPECT_EQ(s.open, how == "Apply") << how;
        // At most one, since the three ways of closing count one and Apply counts none.
        EXPECT_LE(s.closes, 1) << how;
    }
}

TEST(DialogFrame, EscapeIsLeftAloneWhileAnotherLayerIsOnTop) {
    KitHarness h;
    DialogScene s;
    s.topmost = false;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.key(ImGuiKey_Escape);
    EXPECT_TRUE(s.open);
}

}  // namespace
}  // namespace korvel::ui
