#include "ui/kit/toast.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <vector>

#include "ui/kit/inspector_panel.hpp"
#include "ui/kit/ui.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/text_sections.hpp"

namespace korvel::ui {
namespace {

using testing::FakeShell;
using testing::kEllipsis;

Toast toast_at(double created) {
    Toast t;
    t.title = "Unit added";
    t.created = created;
    return t;
}

TEST(Toast, EaseCurve) {
    EXPECT_NEAR(toast_ease(0.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(toast_ease(1.0f), 1.0f, 1e-4f);
    EXPECT_GT(toast_ease(0.5f), 0.75f);  // ease: fast start, slow end
    EXPECT_LT(toast_ease(0.25f), toast_ease(0.5f));
}

TEST(Toast, Phases) {
    struct Case {
        double now;
        bool clear;
        bool redraw_now;
        std::optional<double> after;
        float p_min, p_max;
    };
    const Case cases[] = {
        {10.0, false, true, std::nullopt, 0.0f, 0.01f},  // age 0: slide-in starts
        {10.2, false, true, std::nullopt, 0.5f, 0.95f},  // half-way through the slide-in
        {11.0, false, false, 3.0, 1.0f, 1.0f},           // shown: a redraw when the fade is due
        {14.0, false, false, 0.0, 1.0f, 1.0f},           // remaining 0: still shown
        {14.1, false, true, std::nullopt, 0.5f, 0.7f},   // half-way through the fade: 1 - ease(0.25)
        {14.21, true, true, std::nullopt, 0.0f, 0.0f},   // past 4.2 s: gone
    };
    for (const Case& c : cases) {
        Toast t = toast_at(10.0);
        const ToastStep s = toast_step(t, c.now, false);
        EXPECT_EQ(s.clear, c.clear) << c.now;
        EXPECT_EQ(s.redraw_now, c.redraw_now) << c.now;
        EXPECT_EQ(s.redraw_after.has_value(), c.after.has_value()) << c.now;
        if (s.redraw_after && c.after) {
            EXPECT_NEAR(*s.redraw_after, *c.after, 1e-9) << c.now;
        }
        EXPECT_GE(s.opacity, c.p_min) << c.now;
        EXPECT_LE(s.opacity, c.p_max) << c.now;
    }
}

// A toast raised at the end of a long frame (work of 13 s) is not counted as shown during it: it stays
// its whole time from the first frame after.
TEST(Toast, TheClockStartsAfterTheFrameThatRaisedIt) {
    Toast t;
    t.title = "Could not import the CSV";
    const ToastStep raised = toast_step(t, 10.0, false);
    EXPECT_TRUE(raised.hidden);
    EXPECT_TRUE(raised.redraw_now);
    EXPECT_FALSE(raised.clear);
    const ToastStep first = toast_step(t, 23.0, false);  // the next frame, after the long one
    EXPECT_FALSE(first.hidden);
    EXPECT_FALSE(first.clear);
    EXPECT_LT(first.opacity, 0.01f);  // sliding in
    EXPECT_DOUBLE_EQ(*t.created, 23.0);
    EXPECT_FALSE(toast_step(t, 26.9, false).clear);
    EXPECT_TRUE(toast_step(t, 27.21, false).clear);
}

TEST(Toast, PointerStopsTheClockInEveryPhase) {
    Toast t = toast_at(0.0);
    // Held over the toast for a minute from second 1, then moved away: the rest of its 4 s remain.
    EXPECT_FALSE(toast_step(t, 1.0, true).redraw_after);  // no timed redraw while paused
    EXPECT_EQ(toast_step(t, 61.0, true).opacity, 1.0f);
    ToastStep s = toast_step(t, 61.0, false);
    EXPECT_DOUBLE_EQ(*t.created, 60.0);
    ASSERT_TRUE(s.redraw_after);
    EXPECT_NEAR(*s.redraw_after, 3.0, 1e-9);
    EXPECT_TRUE(toast_step(t, 64.2, false).clear);

    // Paused during the fade: the opacity stands still until the pointer leaves.
    Toast f = toast_at(0.0);
    const float at_fade = toast_step(f, 4.1, true).opacity;
    EXPECT_EQ(toast_step(f, 30.0, true).opacity, at_fade);
    EXPECT_FALSE(toast_step(f, 30.05, false).clear);
    EXPECT_TRUE(toast_step(f, 30.2, false).clear);
}

TEST(Toast, CardHeight) {
    EXPECT_EQ(toast_card_height(0), 40.0f);
    EXPECT_EQ(toast_card_height(1), 59.0f);   // ceil(15.95 + 42.85)
    EXPECT_EQ(toast_card_height(4), 107.0f);  // ceil(63.8 + 42.85)
}

// One unit of width per code point.
float code_points(std::string_view s) {
    float n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) n += 1;
    return n;
}

TEST(Toast, BodyRows) {
    struct Case {
        const char* what;
        std::string text;
        int max_rows;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"empty", "", 4, {}},
        {"fits", "one two", 4, {"one two"}},
        {"whole words per row", "one two three four", 4, {"one two", "three four"}},
        {"exactly the width", "abcdefghij klm", 4, {"abcdefghij", "klm"}},
        {"blanks at the row ends dropped", "one    two  three   ", 4, {"one    two", "three"}},
        {"a word wider than a row is cut",
         "abcdefghijklmnopqrstuvwxyz",
         4,
         {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"line breaks", "a\n\nb\n", 4, {"a", "", "b"}},
        {"the last row cut with an ellipsis", "1\n2\n3\n4\n5", 4, {"1", "2", "3", "4" + kEllipsis}},
        {"a full last row makes room for the ellipsis",
         "aaaaaaaaaa bbbbbbbbbb",
         1,
         {"aaaaaaaaa" + kEllipsis}},
        {"the ellipsis never splits a character", "ééééééééééé ü", 1, {"ééééééééé" + kEllipsis}},
        {"wide characters cut whole", "ééééééééééééé", 4, {"éééééééééé", "ééé"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toast_body_rows(c.text, 10, c.max_rows, code_points), c.want) << c.what;
}

// One frame of the kit with the toast in it.
void toast_frame(Kit& kit, ShellServices& shell, std::optional<Toast>& slot) {
    kit.begin_frame(false);
    show_toast(kit, shell, slot);
    kit.end_frame();
}

TEST(Toast, ShowToastAgesAndClearsTheSlot) {
    testing::HeadlessGui gui;
    FakeShell shell;
    Kit kit(&shell);
    std::vector<PaintOp> ops;
    kit.record(&ops, nullptr);
    std::optional<Toast> slot;
    gui.frame(0.1, [&] { toast_frame(kit, shell, slot); });  // an empty slot does nothing
    EXPECT_EQ(shell.repaints, 0);

    gui.frame(0.2, [&] {
        slot = Toast{"Unit added", "A body of ten lines\n2\n3\n4\n5\n6\n7\n8\n9\n10", Glyph::None,
                     ImGui::GetTime(), std::nullopt};
        toast_frame(kit, shell, slot);
    });
    EXPECT_TRUE(slot);
    EXPECT_GT(shell.repaints, 0);  // sliding in
    ops.clear();
    gui.frame(2.0, [&] { toast_frame(kit, shell, slot); });
    ASSERT_TRUE(shell.after);
    EXPECT_NEAR(*shell.after, 2.2, 0.01);
    // Fully in: the card at the bottom-right corner, its title and its rows through the kit's painter.
    const ThemeColors& t = current_theme();
    bool card = false, title = false, row = false;
    for (const PaintOp& op : ops) {
        if (op.kind == PaintKind::Fill && op.color == t.fill_card && op.opacity == 1.0f) {
            card = true;
            EXPECT_EQ(op.rect.x + op.rect.width, 1440 - 16);
        }
        title = title || (op.kind == PaintKind::Text && op.text == "Unit added" && op.color == t.text);
        row = row || (op.kind == PaintKind::Text && op.text == "2" && op.color == t.text_muted);
    }
    EXPECT_TRUE(card);
    EXPECT_TRUE(title);
    EXPECT_TRUE(row);
    ops.clear();
    gui.frame(4.5, [&] { toast_frame(kit, shell, slot); });
    EXPECT_TRUE(ops.empty());
    EXPECT_FALSE(slot);
}

TEST(Toast, CardRisesAboveWhatItKeepsClearOf) {
    // A card 40 px high at x 1068 … 1424 whose top would be 724.
    const struct {
        const char* what;
        std::vector<Rect> clear;
        float top;
    } cases[] = {
        {"nothing to keep clear of", {}, 724},
        {"a row under the card", {Rect{1060, 720, 380, 24}}, 720 - 8 - 40},
        {"a row just below the gap", {Rect{1060, 772, 380, 24}}, 724},
        {"a row beside the card", {Rect{0, 720, 1060, 24}}, 724},
        {"a row and the footer under it", {Rect{1060, 752, 380, 40}, Rect{1200, 700, 100, 20}}, 700 - 8 - 40},
        {"stacked rows, in any order", {Rect{1100, 660, 50, 40}, Rect{1100, 715, 50, 30}}, 660 - 8 - 40},
        {"never above the ceiling", {Rect{1060, 10, 380, 780}}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toast_card_top(724, 40, 1068, 1424, c.clear, 8, 0), c.top) << c.what;
}

// An inspector's footer at the window's bottom-right corner: the toast shows above it.
TEST(Toast, ShowsAboveAnInspectorsFooter) {
    testing::HeadlessGui gui;
    FakeShell shell;
    Kit kit(&shell);
    std::vector<PaintOp> ops;
    kit.record(&ops, nullptr);
    std::optional<Toast> slot;
    bool copied = false;
    Rect footer;
    const auto frame = [&] {
        kit.begin_frame(false);
        {
            HostWindow host(kit, "toast-footer", Rect{0, 0, 1440, 900});
            show_inspector(
                host.ui(), host.ui().id("panel"), "Frame", std::nullopt, std::nullopt, copied,
                [](Ui& body) {
                    body.allocate_rect(Size{body.available_width(), 24});
                },
                [&](Ui& row) {
                    footer = row.allocate_rect(Size{80, 28});
                });
        }
        show_toast(kit, shell, slot);
        kit.end_frame();
    };
    gui.frame(0.1, frame);
    gui.frame(0.2, frame);  // the footer measured
    slot = Toast{"Unit added", "", Glyph::None, ImGui::GetTime(), std::nullopt};
    ops.clear();
    gui.frame(1.5, frame);
    std::optional<Rect> card;
    for (const PaintOp& op : ops)
        if (op.kind == PaintKind::Fill && op.color == current_theme().fill_card && op.opacity == 1.0f)
            card = op.rect;
    ASSERT_TRUE(card.has_value());
    ASSERT_GT(footer.y, 800);                                    // the footer is at the bottom
    EXPECT_LE(card->y + card->height, footer.y - 7 - 8 + 0.5f);  // over the footer strip and its margin
    EXPECT_EQ(card->x + card->width, 1440 - 16);
}

TEST(Toast, NewToastReplacesAFadingOne) {
    testing::HeadlessGui gui;
    FakeShell shell;
    Kit kit(&shell);
    std::optional<Toast> slot = toast_at(0.0);
    gui.frame(4.1, [&] { toast_frame(kit, shell, slot); });
    ASSERT_TRUE(slot);
    slot = Toast{"Second", "", Glyph::None, 4.1, std::nullopt};
    const ToastStep s = toast_step(*slot, 4.1, false);
    EXPECT_LT(s.opacity, 0.01f);  // its own slide-in starts from the beginning
}

}  // namespace
}  // namespace korvel::ui
