// Buttons in frames: what they draw in each state, what they report, focus and cursor.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "ui/kit/button.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// The kinds, their names and the responses and clicks of KindColumn share one index, so a new kind
// must be put at the same place in both arrays and the counts of 4 must grow with it.
constexpr ButtonKind kinds[] = {ButtonKind::Secondary, ButtonKind::Primary, ButtonKind::Ghost,
                                ButtonKind::Danger};
const char* const kind_names[] = {"Secondary", "Primary", "Ghost", "Danger"};

// Finds operations by exact rectangle. This separates a button's own fill and outline from its
// focus ring, whose rectangle is 2 px larger on each side, and from the shapes of other buttons.
std::vector<PaintOp> ops_in(const KitHarness& h, PaintKind kind, const Rect& r) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(kind))
        if (op.rect == r) out.push_back(op);
    return out;
}

// Reads ImGui's current cursor, so the answer belongs to the last frame the harness ran.
bool hand_cursor() {
    return ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand;
}

// One button per kind in a column, with the flags the test sets; the responses of the last frame.
struct KindColumn {
    // The flags are read while drawing. After a test changes one, a frame has to run before
    // anything recorded shows it.
    bool enabled = true;
    bool selected = false;
    bool compact = false;
    std::vector<Response> responses = std::vector<Response>(4);
    // Clicks are summed over all frames, because a response is overwritten by the next frame and a
    // click seen in an earlier one would be lost.
    std::vector<int> clicks = std::vector<int>(4);

    void draw(Ui& ui) {
        for (int i = 0; i < 4; ++i) {
            ButtonSpec spec;
            // The label is also the name by which the tests find the button in the harness, so it
            // must differ between the buttons.
            spec.label = kind_names[i];
            spec.kind = kinds[i];
            spec.enabled = enabled;
            spec.selected = selected;
            spec.compact = compact;
            responses[i] = show_button(ui, spec);
            if (responses[i].clicked) ++clicks[i];
        }
    }
};

TEST(ShowButton, FourKindsNormalHoveredPressedAndSelected) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        KitHarness h;
        KindColumn col;
        h.scene([&](Ui& ui) { col.draw(ui); });
        // Parks the pointer away from the column, so that the first check sees the buttons without
        // a hover.
        h.move_to(Point{700, 700});
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(::testing::Message() << kind_names[i] << " dark " << theme->dark);
            const Rect r = h.require(kind_names[i]).rect;
            EXPECT_FLOAT_EQ(r.height, 28);
            const ButtonColors normal = button_colors(*theme, kinds[i], false);
            const ButtonColors hot = button_colors(*theme, kinds[i], true);
            // A failed ASSERT in here leaves only this lambda, and the test goes on with its next
            // step. The hand flag is separate from the colours, since a selected button is hot
            // without the hand.
            auto check = [&](const ButtonColors& want, bool hand) {
                const auto fills = ops_in(h, PaintKind::Fill, r);
                ASSERT_EQ(fills.size(), want.fill ? 1u : 0u);
                if (want.fill) {
                    EXPECT_EQ(fills[0].color, *want.fill);
                }
                const auto strokes = ops_in(h, PaintKind::Stroke, r);
                ASSERT_EQ(strokes.size(), want.outline ? 1u : 0u);
                if (want.outline) {
                    EXPECT_EQ(strokes[0].color, *want.outline);
                }
                const auto label = h.texts(kind_names[i]);
                ASSERT_EQ(label.size(), 1u);
                EXPECT_EQ(label[0].color, want.text);
                EXPECT_FLOAT_EQ(label[0].opacity, 1.0f);
                EXPECT_EQ(hand_cursor(), hand);
            };
            check(normal, false);
            h.move_to(kind_names[i]);
            check(hot, true);
            h.press();
            EXPECT_TRUE(col.responses[i].pressed);
            check(hot, true);
            // Held down and dragged off the button it stays hot.
            h.move_to(Point{700, 700});
            check(hot, true);
            // The press began on the button but ends away from it, so the hot look goes and no
            // click is counted.
            h.release();
            check(normal, false);
            EXPECT_EQ(col.clicks[i], 0);
        }
        // Selected: the hot look without the pointer, and no hand cursor.
        col.selected = true;
        h.frame();
        for (int i = 0; i < 4; ++i) {
            const Rect r = h.require(kind_names[i]).rect;
            const ButtonColors hot = button_colors(*theme, kinds[i], true);
            const auto fills = ops_in(h, PaintKind::Fill, r);
            // All four kinds have a fill when hot, even Secondary and Ghost, so one fill is
            // expected for each and its colour can be read without a check.
            ASSERT_EQ(fills.size(), 1u) << kind_names[i];
            EXPECT_EQ(fills[0].color, *hot.fill);
            EXPECT_EQ(h.texts(kind_names[i]).at(0).color, hot.text);
        }
        EXPECT_FALSE(hand_cursor());
    }
    // The light theme comes last in the loop, and the tests that follow expect dark colours.
    set_dark_mode(true);
}

TEST(ShowButton, DisabledButtonNeitherClicksNorFocusesFadesAndShowsNoHand) {
    KitHarness h;
    KindColumn col;
    col.enabled = false;
    h.scene([&](Ui& ui) { col.draw(ui); });
    h.frame();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kind_names[i]);
        const ItemRecord& item = h.require(kind_names[i]);
        EXPECT_FALSE(item.enabled);
        EXPECT_FALSE(item.focusable);
        // The click is sent like one to an enabled button. It has to be the button that ignores
        // it, which the unchanged count shows.
        h.click(kind_names[i]);
        EXPECT_EQ(col.clicks[i], 0);
        h.move_to(kind_names[i]);
        EXPECT_TRUE(col.responses[i].hovered);  // it still senses the pointer
        EXPECT_FALSE(hand_cursor());
        // Every shape at 45 %, in the normal colours.
        const ButtonColors normal = button_colors(dark_theme, kinds[i], false);
        // The column is disabled as a whole, so all text in the frame must be faded, while other
        // shapes count only when they have this button's rectangle.
        for (const PaintOp& op : h.ops())
            if (op.kind == PaintKind::Text || op.rect == item.rect) {
                EXPECT_FLOAT_EQ(op.opacity, 0.45f);
            }
        const auto fills = ops_in(h, PaintKind::Fill, item.rect);
        ASSERT_EQ(fills.size(), normal.fill ? 1u : 0u);
        if (normal.fill) {
            EXPECT_EQ(fills[0].color, *normal.fill);
        }
        EXPECT_EQ(h.texts(kind_names[i]).at(0).color, normal.text);
    }
    // With no button able to take the focus, Tab has nowhere to go and Enter reaches no button.
    h.key(ImGuiKey_Tab);
    h.key(ImGuiKey_Enter);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(col.responses[i].has_focus);
        EXPECT_EQ(col.clicks[i], 0);
    }
    // A disabled selected button keeps the selected look, faded.
    col.selected = true;
    h.frame();
    const Rect r = h.require("Primary").rect;
    // Disabling stops the hover look but not the selected one: the fill is the hot primary colour,
    // with the fade on top.
    EXPECT_EQ(ops_in(h, PaintKind::Fill, r).at(0).color, dark_theme.primary_hover);
    EXPECT_FLOAT_EQ(ops_in(h, PaintKind::Fill, r).at(0).opacity, 0.45f);
}

TEST(ShowButton, InADisabledAreaItFadesTakesNoClickAndShowsNoTip) {
    KitHarness h;
    Response text_button, icon_only;
    h.scene([&](Ui& root) {
        Ui area = root.child(Rect{0, 0, 400, 200}, Flow::TopDown, 5);
        // Only the area is disabled here; the specs keep their own enabled flag. The buttons must
        // take the state of the Ui they are drawn in.
        area.set_enabled(false);
        ButtonSpec spec;
        spec.label = "Save";
        spec.kind = ButtonKind::Primary;
        text_button = show_button(area, spec);
        spec.label = "Rescan";
        spec.icon = std::string(icon::refresh_cw);
        spec.icon_only = true;
        icon_only = show_button(area, spec);
    });
    h.frame();
    h.click("Save");
    EXPECT_FALSE(text_button.clicked);
    h.move_to("Save");
    EXPECT_FALSE(hand_cursor());
    const Rect r = h.require("Save").rect;
    // The pointer is on the button at this point, and the fill is still the normal primary colour
    // and not the hover one.
    EXPECT_EQ(ops_in(h, PaintKind::Fill, r).at(0).color, dark_theme.primary);
    EXPECT_FLOAT_EQ(ops_in(h, PaintKind::Fill, r).at(0).opacity, 0.45f);
    h.move_to("Rescan");
    h.wait(0.6);
    // This differs from a button disabled by its own flag, which does show its tip after the same
    // wait. An icon-only button doesn't draw its label, so any text found here would be the tip.
    EXPECT_TRUE(h.texts("Rescan").empty());
}

TEST(ShowButton, ClicksByPointerEnterAndSpace) {
    KitHarness h;
    KindColumn col;
    h.scene([&](Ui& ui) { col.draw(ui); });
    h.frame();
    h.click("Ghost");
    EXPECT_EQ(col.clicks, (std::vector<int>{0, 0, 1, 0}));
    // A press on one button released on another is no click.
    h.move_to("Primary");
    h.press();
    h.move_to("Danger");
    h.release();
    EXPECT_EQ(col.clicks, (std::vector<int>{0, 0, 1, 0}));

    // The press gave Primary the focus; Tab moves it on to Ghost.
    h.move_to(Point{900, 800});
    h.key(ImGuiKey_Tab);
    // The keys below go to whichever button has the focus, so the counts would mean nothing if it
    // were not on Ghost.
    ASSERT_TRUE(col.responses[2].has_focus);
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(col.clicks, (std::vector<int>{0, 0, 2, 0}));
    h.key(ImGuiKey_Space);
    EXPECT_EQ(col.clicks, (std::vector<int>{0, 0, 3, 0}));
}

TEST(ShowButton, FocusRingAfterTabNotAfterAClick) {
    KitHarness h;
    KindColumn col;
    h.scene([&](Ui& ui) { col.draw(ui); });
    h.frame();
    // Matches colour, width and radius as well as the rectangle, so that no other stroke is taken
    // for the ring. It looks up the button again on each call and so uses the latest frame.
    auto ring_of = [&](const char* label) {
        const FocusRing want = focus_ring(h.require(label).rect);
        std::vector<PaintOp> out;
        for (const PaintOp& op : ops_in(h, PaintKind::Stroke, want.rect))
            if (op.color == dark_theme.primary && op.width == 2 && op.radius == want.radius)
                out.push_back(op);
        return out;
    };
    h.click("Secondary");
    // A click does give the focus but shows no ring. Focus and ring are therefore checked apart,
    // here and after the second click.
    EXPECT_TRUE(col.responses[0].has_focus);
    EXPECT_TRUE(ring_of("Secondary").empty());
    h.key(ImGuiKey_Tab);
    ASSERT_TRUE(col.responses[1].has_focus);
    // Tab moves the focus one button on and turns the ring on, and only the button that now has
    // the focus shows it.
    EXPECT_EQ(ring_of("Primary").size(), 1u);
    EXPECT_TRUE(ring_of("Secondary").empty());
    // The ring lies outside the button.
    const Rect r = h.require("Primary").rect;
    const Rect ring = ring_of("Primary").at(0).rect;
    // The ring is 2 px wide and lies wholly outside, so its rectangle starts 2 px earlier and is 4
    // px larger in both directions.
    EXPECT_EQ(ring, (Rect{r.x - 2, r.y - 2, r.width + 4, r.height + 4}));
    // A pointer press ends keyboard navigation.
    h.click("Primary");
    EXPECT_TRUE(col.responses[1].has_focus);
    EXPECT_TRUE(ring_of("Primary").empty());
}

TEST(ShowButton, RegularCompactAndIconOnlySizes) {
    KitHarness h;
    std::vector<Response> r(5);
    h.scene([&](Ui& ui) {
        ButtonSpec spec;
        spec.label = "Open folder";
        spec.icon = std::string(icon::plus);
        r[0] = show_button(ui, spec);
        // The spec is reused, so what was set before stays: the second button still has the plus
        // icon, the third is compact and icon-only, and the fourth is icon-only at the regular
        // size.
        spec.compact = true;
        spec.label = "Try now";
        r[1] = show_button(ui, spec);
        spec.label = "Rescan";
        spec.icon_only = true;
        r[2] = show_button(ui, spec);
        spec.compact = false;
        spec.label = "Copy";
        spec.icon = std::string(icon::copy);
        spec.enabled = false;
        r[3] = show_button(ui, spec);
        // A new spec is needed here, because the old one is icon-only by now and would drop the
        // shortcut.
        ButtonSpec with_key;
        with_key.label = "New";
        with_key.shortcut = "Ctrl N";
        r[4] = show_button(ui, with_key);
    });
    h.frame();
    ButtonSpec open_folder;
    open_folder.label = "Open folder";
    open_folder.icon = std::string(icon::plus);
    // Laying out the same spec by itself gives the label's width, which depends on the font and
    // can't be written as a number.
    const ButtonLayout regular = button_layout(open_folder);
    EXPECT_EQ(r[0].rect.height, 28);
    // Both paddings are 20, the default icon is 14, and one gap of 6 stands between icon and
    // label.
    EXPECT_FLOAT_EQ(r[0].rect.width, 20 + 14 + 6 + regular.label->width);
    EXPECT_EQ(r[1].rect.height, 24);
    EXPECT_FLOAT_EQ(h.texts("Try now").at(0).font_size, 12);
    EXPECT_FLOAT_EQ(h.texts("Open folder").at(0).font_size, 13);
    EXPECT_EQ((Size{r[2].rect.width, r[2].rect.height}), (Size{24, 24}));
    EXPECT_EQ((Size{r[3].rect.width, r[3].rect.height}), (Size{28, 28}));
    // Icon-only: neither label nor shortcut drawn; the glyph centred.
    EXPECT_TRUE(h.texts("Rescan").empty());
    EXPECT_TRUE(h.texts("Copy").empty());
    const PaintOp glyph = h.texts(icon::copy).at(0);
    EXPECT_NEAR(glyph.rect.x + glyph.rect.width / 2, r[3].rect.x + 14, 1e-3);
    // The shortcut badge after the label.
    const PaintOp sc = h.texts("Ctrl N").at(0);
    // The badge's text must start to the right of the label's start.
    EXPECT_GT(sc.a.x, h.texts("New").at(0).a.x);
    EXPECT_EQ(sc.color, dark_theme.text);

    // The icon-only label is the hover tip, also on a disabled button.
    for (const char* label : {"Rescan", "Copy"}) {
        h.move_to(label);
        h.wait(0.6);
        const auto tip = h.texts(label);
        // The button doesn't draw this label itself, so the single text found is the tip.
        ASSERT_EQ(tip.size(), 1u) << label;
        EXPECT_EQ(tip[0].color, dark_theme.text);
        EXPECT_FLOAT_EQ(tip[0].font_size, 12);
    }
}

TEST(ShowButton, OutOfViewRespondsButPaintsNothing) {
    KitHarness h;
    Response r;
    h.scene([&](Ui& root) {
        Ui view = root.child(Rect{0, 0, 300, 60}, Flow::TopDown, 1, true);
        // Pushes the button to y 100, below the view's height of 60, so that no part of it is
        // visible.
        view.add_space(100);
        ButtonSpec spec;
        spec.label = "Delete";
        spec.kind = ButtonKind::Danger;
        r = show_button(view, spec);
    });
    h.frame();
    EXPECT_EQ(r.rect.y, 100);
    EXPECT_EQ(r.rect.height, 28);
    // The button still takes its place and reports its rectangle, so the layout doesn't depend on
    // what is in view. Only the painting is left out, and with nothing else in the scene no
    // operation remains.
    EXPECT_TRUE(h.ops().empty());
}

TEST(IconButton, GlyphSizeRadiusColourAndTip) {
    KitHarness h;
    h.scene([&](Ui& ui) {
        ui.set_spacing(40, 40);
        // The second text isn't drawn on the button. It is the tip, and also the name by which the
        // harness finds it.
        icon_button(ui, icon::x, "Close", 20);
        icon_button(ui, icon::copy, "Copy", 24);
        icon_button(ui, icon::plus, "New connection (Ctrl N)", 28);
    });
    h.frame();
    struct Case {
        const char* hover;
        std::string_view glyph;
        float size, glyph_size, radius;
    };
    const Case cases[] = {{"Close", icon::x, 20, 12, 4},
                          {"Copy", icon::copy, 24, 14, 6},
                          {"New connection (Ctrl N)", icon::plus, 28, 16, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hover);
        const ItemRecord& item = h.require(c.hover);
        EXPECT_EQ((Size{item.rect.width, item.rect.height}), (Size{c.size, c.size}));
        EXPECT_TRUE(item.focusable);
        // The case before leaves the pointer on its button, so it's moved away first to see this
        // one in its normal look.
        h.move_to(Point{900, 800});
        PaintOp g = h.texts(c.glyph).at(0);
        EXPECT_FLOAT_EQ(g.font_size, c.glyph_size);
        EXPECT_EQ(g.font, font(Family::Icons, c.glyph_size));
        EXPECT_EQ(g.color, dark_theme.text_muted);
        EXPECT_TRUE(ops_in(h, PaintKind::Fill, item.rect).empty());
        // The glyph is centred in the square, so for size 20 its middle lies 10 px from the left
        // edge.
        EXPECT_NEAR(g.rect.x + g.rect.width / 2, item.rect.x + c.size / 2, 1e-3);

        h.move_to(c.hover);
        g = h.texts(c.glyph).at(0);
        EXPECT_EQ(g.color, dark_theme.text);
        const auto fill = ops_in(h, PaintKind::Fill, item.rect);
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(fill[0].color, dark_theme.fill_hover);
        EXPECT_FLOAT_EQ(fill[0].radius, c.radius);
        EXPECT_TRUE(ops_in(h, PaintKind::Stroke, item.rect).empty());
        // Hovering gives an icon button a fill, but neither the outline nor the hand cursor that
        // text buttons can have.
        EXPECT_FALSE(hand_cursor());
        // The tip must not appear at once, only after the pointer has rested on the button for a
        // while.
        EXPECT_TRUE(h.texts(c.hover).empty());
        h.wait(0.6);
        EXPECT_EQ(h.texts(c.hover).size(), 1u);
    }
    // Keyboard focus shows the ring.
    h.move_to(Point{900, 800});
    // Nothing has the focus yet, so the first Tab goes to the first button drawn. Its ring is 24
    // px square around a button of 20.
    h.key(ImGuiKey_Tab);
    const FocusRing ring = focus_ring(h.require("Close").rect);
    const auto strokes = ops_in(h, PaintKind::Stroke, ring.rect);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].color, dark_theme.primary);
}

TEST(IconButton, DisabledIsFadedIgnoresClicksAndKeepsItsTip) {
    KitHarness h;
    int clicks = 0;
    h.scene([&](Ui& ui) {
        // The last argument is the enabled flag. The click is counted from the returned response,
        // so the count shows what a caller would see.
        if (icon_button(ui, icon::plus, "Every connection is connected", 28, false).clicked) ++clicks;
    });
    h.frame();
    const ItemRecord& item = h.require("Every connection is connected");
    EXPECT_FALSE(item.enabled);
    EXPECT_FALSE(item.focusable);
    h.click("Every connection is connected");
    EXPECT_EQ(clicks, 0);
    const PaintOp g = h.texts(icon::plus).at(0);
    EXPECT_EQ(g.color, dark_theme.text_muted);
    EXPECT_FLOAT_EQ(g.opacity, 0.45f);
    // The click left the pointer on the button, so this shows that a disabled one has no hover
    // fill. The tip below appears for the same reason, without another move.
    EXPECT_TRUE(ops_in(h, PaintKind::Fill, item.rect).empty());
    h.wait(0.6);
    EXPECT_EQ(h.texts("Every connection is connected").size(), 1u);
}

TEST(Paragraph, WrapsAcrossTheAvailableWidthAtOnePointFourFiveLines) {
    KitHarness h(Size{400, 600});
    Response r;
    std::string text;
    // Repeats the sentence until it needs more than three rows at 200 px, so that the distance
    // between rows can be checked.
    for (int i = 0; i < 10; ++i) text += "Exports every saved connection. ";
    h.scene([&](Ui& root) {
        Ui body = root.child(Rect{20, 30, 200, 500}, Flow::TopDown, 7);
        r = show_paragraph(body, text, TextStyleFont{Family::Proportional, 12}, dark_theme.text_muted);
    });
    h.frame();
    EXPECT_EQ(r.rect.x, 20);
    EXPECT_EQ(r.rect.y, 30);
    EXPECT_EQ(r.rect.width, 200);
    const auto runs = h.ops_of(PaintKind::Text);
    ASSERT_GT(runs.size(), 3u);
    // Each row is recorded as one text operation, so their number is the number of rows. A row is
    // 12 * 1.45 = 17.4 px high, and the height is that of all rows together.
    EXPECT_NEAR(r.rect.height, 17.4f * float(runs.size()), 1e-3);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].color, dark_theme.text_muted);
        // A row may be narrower than the paragraph but not wider, though the paragraph itself
        // takes the whole 200 px.
        EXPECT_LE(runs[i].rect.width, 200 + 1e-3);
        EXPECT_FLOAT_EQ(runs[i].a.x, 20);
        // Each row 17.4 px below the last, its glyphs 3 px (the rounded centring) into the row.
        EXPECT_NEAR(runs[i].a.y, 30 + 3 + 17.4f * float(i), 1e-3);
    }
    // Hovering only.
    ASSERT_EQ(h.items().size(), 1u);
    EXPECT_EQ(h.items()[0].rect, r.rect);
    // The paragraph senses the pointer but can't take the focus, so Tab passes over it.
    EXPECT_FALSE(h.items()[0].focusable);
    // This point is inside the paragraph, which starts at (20, 30).
    h.move_to(Point{40, 40});
    EXPECT_TRUE(r.hovered);
}

}  // namespace
}  // namespace korvel::ui
