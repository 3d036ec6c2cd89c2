// Hover tips and status lines in frames: the delay, the placement in the window, the looks.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/popup.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// The tip's frame in the last frame: the fill in `fill_card`.
std::vector<Rect> tip_frames(const KitHarness& h) {
    // Tips are recognised by looks alone, fill colour plus a radius of 6, so a scene that draws
    // another such fill would be counted as a tip as well.
    std::vector<Rect> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.color == current_theme().fill_card && op.radius == 6) out.push_back(op.rect);
    return out;
}

// Edges that touch count as inside, and there is no tolerance: a tip flush with the window's
// border passes, one that sticks out by a fraction of a pixel fails.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// One item at `at` with a tip.
struct TipScene {
    Rect at;
    std::string text;
    TipPlacement placement;
    std::optional<std::string> hint;
    // Read on every draw, so a test sets it before the first frame to try the tip in a disabled
    // area.
    bool area_enabled = true;
    Response r;

    TipScene(Rect a, std::string t, TipPlacement p = tip_default, std::optional<std::string> h = std::nullopt)
        : at(a), text(std::move(t)), placement(p), hint(std::move(h)) {}

    // The item fills the whole of `at`, which lets the tests work out the tip's place from `at`
    // alone. Its label "widget" is the name they pass to `move_to`.
    void draw(Ui& root) {
        Ui scope = root.child(at, Flow::TopDown, 3);
        scope.set_enabled(area_enabled);
        r = scope.allocate(Size{at.width, at.height}, scope.id("w"), Sense::Click, true, "widget");
        if (hint)
            show_hover_tip(r, text, placement, std::string_view(*hint));
        else
            show_hover_tip(r, text, placement);
    }
};

TEST(HoverTip, AppearsOnlyAfterItsDelayBelowTheWidget) {
    KitHarness h;
    TipScene s{Rect{300, 200, 80, 28}, "Scan for serial ports"};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.move_to("widget");
    EXPECT_TRUE(tip_frames(h).empty());
    ASSERT_TRUE(h.shell().after);  // the kit asks for the frame in which the tip becomes due
    // The wait asked for is the whole delay, since the pointer has only just arrived on the
    // widget.
    EXPECT_NEAR(*h.shell().after, Kit::kTipDelay, 1e-6);
    // The two waits bracket the delay: no tip after 0.3 s, a tip after 0.3 + 0.25 = 0.55 s. A
    // delay changed to lie outside that range breaks the test.
    h.wait(0.3);
    EXPECT_TRUE(tip_frames(h).empty());
    EXPECT_TRUE(h.texts("Scan for serial ports").empty());
    h.wait(0.25);
    const auto frames = tip_frames(h);
    ASSERT_EQ(frames.size(), 1u);
    // The widget ends at 200 + 28 = 228 and the tip starts 14 px lower, at 242. Its middle is the
    // widget's, 300 + 80 / 2 = 340.
    EXPECT_FLOAT_EQ(frames[0].y, 228 + 14);
    EXPECT_NEAR(frames[0].x + frames[0].width / 2, 340, 1e-3);
    const auto text = h.texts("Scan for serial ports");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].color, dark_theme.text);
    // Pressing hides it; leaving takes it away.
    h.press();
    EXPECT_TRUE(tip_frames(h).empty());
    h.release();
    h.move_to(Point{1000, 800});
    // Longer than the delay, so a tip still pending from the earlier hover would have had time to
    // show.
    h.wait(1.0);
    EXPECT_TRUE(tip_frames(h).empty());
}

// A tip whose text is made only when due: the same tip as one given its text, and the text is not made
// in a frame that shows no tip.
TEST(HoverTip, TextMadeOnlyWhenTheTipShows) {
    struct Case {
        const char* what;
        bool when_due;
    };
    for (const Case c : {Case{"given", false}, Case{"made when due", true}}) {
        KitHarness h;
        // Counts the calls of the text maker. It starts at 0 for each case and stays there when
        // the text is given directly.
        int made = 0;
        h.scene([&](Ui& ui) {
            Ui scope = ui.child(Rect{300, 200, 80, 28}, Flow::TopDown, 3);
            const Response r = scope.allocate(Size{80, 28}, scope.id("w"), Sense::Click, true, "widget");
            if (!c.when_due) {
                show_hover_tip(r, "Polls every 1 s. Click to pause.");
                return;
            }
            // The callable runs inside the scene's frame, so its count tells in which frames the
            // text was really needed.
            show_hover_tip_when_due(r, [&] {
                ++made;
                return std::string("Polls every 1 s. Click to pause.");
            });
        });
        h.frame();
        h.move_to("widget");
        h.wait(0.3);
        EXPECT_TRUE(tip_frames(h).empty()) << c.what;
        EXPECT_EQ(made, 0) << c.what;
        h.wait(0.25);
        ASSERT_EQ(tip_frames(h).size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(tip_frames(h)[0].y, 228 + 14) << c.what;
        EXPECT_EQ(h.texts("Polls every 1 s. Click to pause.").size(), 1u) << c.what;
        if (c.when_due) {
            // One call over the whole wait: being asked about the tip in earlier frames must not
            // have built the string.
            EXPECT_EQ(made, 1);
        }
        h.move_to(Point{10, 10});
        // Taken after the pointer has left, so the comparison covers just the next frame, whatever
        // the move itself caused.
        const int before = made;
        h.frame();
        EXPECT_TRUE(tip_frames(h).empty()) << c.what;
        EXPECT_EQ(made, before) << c.what;
    }
}

TEST(HoverTip, KeptInsideTheWindowAndAboveAWidgetAtTheBottomEdge) {
    struct Case {
        const char* what;
        Rect at;
        TipPlacement placement;
    };
    // Each widget touches a window edge, for example 1410 + 30 = 1440 and 872 + 28 = 900. The long
    // text makes the tip much wider than the widget, so centring it there or putting it on the
    // preferred side would push it out of the window.
    const Case cases[] = {
        {"right edge", {1410, 300, 30, 28}, tip_default},
        {"left edge", {0, 300, 30, 28}, tip_default},
        {"bottom edge", {600, 872, 80, 28}, tip_default},
        {"beside at the right edge", {1400, 300, 40, 40}, tip_beside},
        {"above at the top edge", {600, 0, 80, 28}, tip_above},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitHarness h;
        TipScene s{c.at, "Export every saved connection to a file", c.placement};
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        h.move_to("widget");
        h.wait(0.6);
        const auto frames = tip_frames(h);
        ASSERT_EQ(frames.size(), 1u);
        const Rect f = frames[0];
        EXPECT_TRUE(inside(f, Rect{0, 0, 1440, 900}));
        // Matches the bottom edge case alone: the tip flips and ends at 872 - 14 = 858, keeping
        // the same gap as below a widget.
        if (c.at.y > 800) {
            EXPECT_FLOAT_EQ(f.y + f.height, c.at.y - 14);  // above
        }
        // With no room to the right of 1440, the tip ends at 1400 - 16 = 1384, and its middle
        // stays level with the widget's at 300 + 20 = 320.
        if (c.placement.side == TipSide::Right) {
            EXPECT_FLOAT_EQ(f.x + f.width, c.at.x - 16);  // fell back to the left
            EXPECT_NEAR(f.y + f.height / 2, c.at.y + c.at.height / 2, 1e-3);
        }
        // The flipped tip starts at 0 + 28 + 10 = 38. This placement has a gap of 10 px, not the
        // 14 px of the default one.
        if (c.placement.side == TipSide::Above) {
            EXPECT_FLOAT_EQ(f.y, c.at.y + c.at.height + 10);
        }
    }
}

TEST(HoverTip, BesideOnTheRightWhereItFits) {
    KitHarness h;
    TipScene s{Rect{0, 100, 40, 40}, "Explorer", tip_beside, std::string("Ctrl B")};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.move_to("widget");
    h.wait(0.6);
    const auto frames = tip_frames(h);
    ASSERT_EQ(frames.size(), 1u);
    // The widget's right edge at 40 plus the gap of 16 px, the same gap as when the tip falls back
    // to the left.
    EXPECT_FLOAT_EQ(frames[0].x, 56);
    const auto hint = h.texts("Ctrl B");
    ASSERT_EQ(hint.size(), 1u);
    EXPECT_EQ(hint[0].color, dark_theme.text_faint);
    const PaintOp text = h.texts("Explorer").at(0);
    // The hint follows the text on the same row, 8 px after the text's measured end.
    EXPECT_NEAR(hint[0].a.x, text.a.x + text.rect.width + 8, 1e-3);
}

TEST(HoverTip, EmptyTextOrDisabledAreaNeverShows) {
    // Variant 0 has an empty text in an enabled area, variant 1 a real text in a disabled one, so
    // each run has a single reason for showing nothing.
    for (int variant = 0; variant < 2; ++variant) {
        KitHarness h;
        TipScene s{Rect{300, 200, 80, 28}, variant == 0 ? "" : "Delete the recording"};
        s.area_enabled = variant == 0;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        h.move_to("widget");
        for (int i = 0; i < 4; ++i) {
            h.wait(0.5);
            EXPECT_TRUE(tip_frames(h).empty()) << variant;
            // The scene draws no text of its own, so any text op at all would have to come from a
            // tip.
            EXPECT_TRUE(h.ops_of(PaintKind::Text).empty()) << variant;
        }
    }
}

TEST(HoverTip, LongTextWrapsInsideANarrowWindow) {
    KitHarness h(Size{320, 400});
    std::string text;
    for (int i = 0; i < 10; ++i) text += "holding registers ";
    TipScene s{Rect{100, 100, 80, 28}, text};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.move_to("widget");
    h.wait(0.6);
    const auto frames = tip_frames(h);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(inside(frames[0], Rect{0, 0, 320, 400}));
    EXPECT_LE(frames[0].width, 320);
    // More than 52.2 px, a height the tip reaches only when the text is broken into several rows.
    EXPECT_GT(frames[0].height, 3 * 17.4f);
    // The text may use the window's width less 9 px on both sides: 320 - 18 = 302. Every row has
    // to end within that, counted from the tip's left edge plus 9.
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        EXPECT_LE(op.a.x + op.rect.width, frames[0].x + 9 + 302 + 1e-3);
}

TEST(HoverTip, PassesTheResponseThrough) {
    KitHarness h;
    // Declared outside the scene so that they keep the responses of the last frame drawn.
    Response in, out;
    h.scene([&](Ui& ui) {
        in = ui.allocate(Size{50, 20}, ui.id("w"), Sense::Click, true, "w");
        out = show_hover_tip(in, "Copy");
    });
    h.frame();
    h.click("w");
    // Checked first, because the comparison after it would also hold if neither response had seen
    // the click.
    EXPECT_TRUE(in.clicked);
    EXPECT_EQ(out.clicked, in.clicked);
    EXPECT_EQ(out.id, in.id);
    EXPECT_EQ(out.rect, in.rect);
}

TEST(HoverTip, GoesInTheFrameThePointerLeavesItsWidget) {
    KitHarness h;
    TipScene s{Rect{300, 200, 80, 28}, "Scan for serial ports"};
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    h.move_to("widget");
    h.wait(0.6);
    ASSERT_EQ(h.texts("Scan for serial ports").size(), 1u);
    // Copied while the tip is showing, since its place is needed after it has gone.
    const Rect tip = tip_frames(h).at(0);
    // Onto the tip itself, then out of the window.
    for (const Point away : {Point{tip.x + tip.width / 2, tip.y + tip.height / 2}, Point{-1, -1}}) {
        h.move_to(away);
        EXPECT_TRUE(h.texts("Scan for serial ports").empty());
        EXPECT_TRUE(tip_frames(h).empty());
        // Resting where the tip was, for longer than the delay, must not bring it back: the tip
        // does not count as part of its widget.
        h.wait(1.0);
        EXPECT_TRUE(h.texts("Scan for serial ports").empty());
        // Shows the tip again, so that the next way of leaving also starts from a visible one.
        h.move_to("widget");
        h.wait(0.6);
    }
}

// The last item of the frame with this label: a popup's content is measured before it is drawn.
const ItemRecord& last_item(const KitHarness& h, std::string_view label) {
    // The search runs on after a match, so a later record with the same label replaces an earlier
    // one.
    const ItemRecord* found = nullptr;
    for (const ItemRecord& it : h.items())
        if (it.label == label) found = &it;
    // Marks the test as failed without stopping it, which is why a record must still be returned.
    // The empty one is static so that the reference outlives the call.
    if (found == nullptr) ADD_FAILURE() << "no item " << label;
    static const ItemRecord none;
    return found != nullptr ? *found : none;
}

// A control that opens a popup shows no tip over it, however long the pointer rests on the control; the
// popup's own rows show theirs. Once the popup is closed, the control's tip shows again.
TEST(HoverTip, NotDrawnOverAnOpenPopupButItsRowsHaveTheirs) {
    KitHarness h;
    WidgetId popup = 0;
    h.scene([&](Ui& ui) {
        // Ids come from the `Ui`, so the popup's id is known to the test only after the first
        // frame.
        popup = ui.id("connections");
        const Response r =
            show_hover_tip(ui.interact(Rect{300, 600, 140, 24}, ui.id("opener"), Sense::Click, true, "opener"),
                           "Manage open connections");
        // Toggled before `show_popup` runs, so a click can take effect in the same frame. The
        // opener's tip has been handled by then, still with the popup's earlier state.
        if (r.clicked) toggle_popup(ui.kit(), popup, r.id);
        show_popup(ui, popup, anchored_popup(r.rect, Side::Above, Side::Below, 4), [](Ui& m) {
            show_hover_tip(m.allocate(Size{200, 28}, m.id("all"), Sense::Click, true, "all"),
                           "Disconnect all");
        });
    });
    h.frame();
    h.click("opener");
    ASSERT_TRUE(popup_open(h.kit(), popup));
    // The pointer still rests on the opener after the click. Four waits make 2 s, well past the
    // delay, so a tip that was merely late would be caught.
    for (int i = 0; i < 4; ++i) {
        h.wait(0.5);
        EXPECT_TRUE(h.texts("Manage open connections").empty());
        EXPECT_TRUE(tip_frames(h).empty());
    }
    h.move_to(testing::FrameDriver::centre(last_item(h, "all").rect));
    h.wait(0.6);
    EXPECT_EQ(h.texts("Disconnect all").size(), 1u);

    // The pointer is back on the opener before the popup closes, so the tip has to return without
    // the pointer entering the control anew.
    h.move_to("opener");
    h.key(ImGuiKey_Escape);
    ASSERT_FALSE(popup_open(h.kit(), popup));
    h.wait(0.6);
    EXPECT_EQ(h.texts("Manage open connections").size(), 1u);
}

TEST(StatusLine, BusySpinnerTurnsAndAsksForFrames) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        // The theme is shared by the whole process, so it is set before the harness and its scene
        // are made.
        set_dark_mode(theme->dark);
        KitHarness h;
        // The scene captures this by reference: changing it later switches the line from busy to
        // done without a new scene.
        bool busy = true;
        TextJob job;
        TextSection s;
        s.text = "Writing 4 registers…";
        s.font = font(Family::Proportional, 12);
        s.size = 12;
        s.color = theme->text_muted;
        job.sections.push_back(s);
        h.scene([&](Ui& root) {
            Ui area = root.child(Rect{40, 50, 400, 30}, Flow::TopDown, 9);
            status_line(area, StatusIcon{std::string(icon::circle_check), theme->success}, busy, job);
        });
        // Cleared first, so the request found after the frame was made by that frame.
        h.shell().after.reset();
        h.frame();
        const auto arcs = h.ops_of(PaintKind::Arc);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_EQ(arcs[0].color, theme->link);
        EXPECT_FLOAT_EQ(arcs[0].radius, 5);                // 14 px across, less the stroke
        EXPECT_TRUE(h.texts(icon::circle_check).empty());  // only the spinner while busy
        ASSERT_TRUE(h.shell().after);
        // A wait of 0 asks for the next frame at once, which keeps the spinner moving without any
        // input.
        EXPECT_FLOAT_EQ(*h.shell().after, 0);
        const auto text = h.texts("Writing 4 registers…");
        ASSERT_EQ(text.size(), 1u);
        // The row starts at 40, then come the 14 px icon square and an 8 px gap: 62.
        EXPECT_FLOAT_EQ(text[0].a.x, 40 + 14 + 8);
        EXPECT_EQ(text[0].color, theme->text_muted);
        // The spinner square and the text are centred on the row.
        EXPECT_NEAR(arcs[0].a.y, 50 + 7 + (std::max(14.0f, 12.0f) - 14) / 2, 1e-3);
        const float start = arcs[0].angle_min;
        h.wait(0.25);
        EXPECT_NE(h.ops_of(PaintKind::Arc).at(0).angle_min, start);

        // Done: the icon in its own colour, no spinner, no frames asked for.
        busy = false;
        h.frame();
        // The frame before this one settles the change to done. The request is cleared after it,
        // so anything found below would come from an idle line.
        h.shell().after.reset();
        h.frame();
        EXPECT_TRUE(h.ops_of(PaintKind::Arc).empty());
        const auto glyph = h.texts(icon::circle_check);
        ASSERT_EQ(glyph.size(), 1u);
        EXPECT_EQ(glyph[0].color, theme->success);
        EXPECT_EQ(glyph[0].font, font(Family::Icons, 14));
        EXPECT_NEAR(glyph[0].rect.x + glyph[0].rect.width / 2, 40 + 7, 1e-3);
        EXPECT_FALSE(h.shell().after);
        // The same 62 as while busy: the text does not shift when the icon takes the spinner's
        // place.
        EXPECT_FLOAT_EQ(h.texts("Writing 4 registers…").at(0).a.x, 40 + 14 + 8);
    }
    // Puts the dark theme back for the tests that follow, several of which compare with
    // `dark_theme` directly.
    set_dark_mode(true);
}

TEST(StatusLine, WithoutIconTheTextStartsTheRowAndRightToLeftEndsIt) {
    KitHarness h;
    TextJob job;
    TextSection s;
    s.text = "Sent";
    s.font = font(Family::Proportional, 12);
    s.size = 12;
    s.color = dark_theme.text;
    job.sections.push_back(s);
    Rect below;
    h.scene([&](Ui& root) {
        Ui area = root.child(Rect{40, 50, 400, 100}, Flow::TopDown, 9);
        status_line(area, std::nullopt, false, job);
        // Placed after the status line in the same top-down area, so its y shows how much height
        // the line took.
        below = area.allocate_rect(Size{10, 10});
        Ui rtl = root.child(Rect{40, 200, 400, 30}, Flow::RightToLeft, 10);
        status_line(rtl, StatusIcon{std::string(icon::info), dark_theme.link}, false, job);
    });
    h.frame();
    const auto texts = h.texts("Sent");
    // In drawing order: the first is the row without an icon, the second the right-to-left one.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FLOAT_EQ(texts[0].a.x, 40);
    // The row takes the text's height in its layout.
    EXPECT_GE(below.y, 50 + 12);
    // Right to left: the icon at the right edge, the text 8 px to its left.
    const PaintOp glyph = h.texts(icon::info).at(0);
    // The area ends at 40 + 400 = 440, so the middle of the 14 px icon is at 433 and the text ends
    // at 440 - 14 - 8 = 418.
    EXPECT_NEAR(glyph.rect.x + glyph.rect.width / 2, 440 - 7, 1e-3);
    EXPECT_NEAR(texts[1].a.x + texts[1].rect.width, 440 - 14 - 8, 0.5);
}

}  // namespace
}  // namespace korvel::ui
