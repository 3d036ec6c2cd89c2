// The switch and the checkbox: their geometry, what they paint in each state, and how the pointer and
// the keyboard flip them; the switch's animation is stepped on the harness clock.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ui/kit/button.hpp"
#include "ui/kit/controls.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

using testing::fills_at;
using testing::strokes_at;

// Finds a painted circle by its radius alone, which is enough to tell the knob (7) from its shadow
// (7.5). The exact comparison works because both values are exact floats. The first match in paint
// order wins, and the result is empty when no circle of that radius was painted.
std::optional<PaintOp> circle(const KitHarness& h, float radius) {
    for (const PaintOp& op : h.ops_of(PaintKind::CircleFill))
        if (op.radius == radius) return op;
    return std::nullopt;
}

// Moves all four edges outwards by the same distance, so the centre stays put: a 30 × 18 track
// grown by 2 becomes 34 × 22.
Rect grown(const Rect& r, float by) {
    return Rect{r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

TEST(EaseOutExpo, FastAtFirstAndExactlyOneAtTheEnd) {
    struct Case {
        float t, want;
    };
    // The wanted values lie on 1 - 2^(-10t): t = 0.1 gives 1 - 1/2 and t = 0.5 gives 1 - 1/32. At
    // t = 1 the formula would stop about 0.001 short, so the end has to be a case of its own.
    for (const Case c :
         {Case{0.0f, 0.0f}, Case{0.1f, 0.5f}, Case{0.5f, 1.0f - 1.0f / 32}, Case{1.0f, 1.0f}}) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(ease_out_expo(c.t), c.want, 1e-6);
    }
    EXPECT_EQ(ease_out_expo(1.0f), 1.0f);  // not 1 - 2^-10
    // Just before the end the curve is still about 0.00098 below one. The last step is therefore a
    // small jump, and the curve is not stretched to hide it.
    EXPECT_LT(ease_out_expo(0.9999f), 1.0f - 0.0009f);
}

TEST(SwitchGeometry, TrackKnobAndRowHeight) {
    // The knob's centre sits 11 px from the track's left edge when off and travels 10 px: x = 111
    // + 10t, so 0.5 gives 116. Its y of 60 is the middle of the track, 51 + 18 / 2.
    const SwitchGeometry off = switch_geometry(Point{100, 50}, 0);
    EXPECT_EQ(off.track, (Rect{100, 51, 30, 18}));
    EXPECT_FLOAT_EQ(off.track_radius, 9);
    EXPECT_EQ(off.knob, (Point{111, 60}));
    EXPECT_EQ(off.knob_shadow, (Point{111, 61}));
    EXPECT_FLOAT_EQ(off.knob_radius, 7);
    EXPECT_FLOAT_EQ(off.shadow_radius, 7.5f);
    EXPECT_EQ(switch_geometry(Point{100, 50}, 1).knob, (Point{121, 60}));
    EXPECT_EQ(switch_geometry(Point{100, 50}, 0.5f).knob, (Point{116, 60}));

    EXPECT_FLOAT_EQ(switch_row_height(18.85f, 0), 19);  // never lower than 19
    // Label and hint heights add up and the sum is then held to at least 19: 18.85 alone becomes
    // 19, while 18.85 + 17.4 stays 36.25.
    EXPECT_FLOAT_EQ(switch_row_height(2 * 18.85f, 0), 37.7f);
    EXPECT_FLOAT_EQ(switch_row_height(18.85f, 17.4f), 36.25f);
    // The text gets the width less the 40 px the switch takes up, but at least 60: 400 leaves 360,
    // while 80 would leave 40 and is raised to 60.
    EXPECT_FLOAT_EQ(switch_wrap_width(400), 360);
    EXPECT_FLOAT_EQ(switch_wrap_width(80), 60);
    for (const ThemeColors* t : {&dark_theme, &light_theme}) {
        EXPECT_EQ(switch_track_color(*t, 0), t->outline);
        EXPECT_EQ(switch_track_color(*t, 1), t->primary);
    }
}

// Holds what must outlive a frame, since the harness calls draw again for each one. The response
// is that of the latest frame, and the counter adds up the frames that reported a change, so a
// flip reported twice would show.
struct SwitchScene {
    bool value = false;
    std::string hint = "Writes are refused";
    Response r;
    int changes = 0;
    void draw(Ui& ui) {
        Ui col = ui.child(Rect{40, 40, 400, 300}, Flow::TopDown, 1);
        r = toggle_switch(col, value, "Read-only", hint);
        if (r.changed) ++changes;
    }
};

TEST(ToggleSwitch, ClickFlipsAndTheKnobEasesAcrossInAFifthOfASecondWhileTheTrackFades) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        // The theme is global state, so it is set before the first frame is painted and put back
        // to dark after the loop; other tests here compare with dark_theme without setting it.
        set_dark_mode(theme->dark);
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        KitHarness h;
        SwitchScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        const Rect row = h.require("Read-only").rect;
        // The same offsets as in the geometry test: the track starts 1 px below the row's top and
        // measures 30 × 18.
        const Rect track{row.x, row.y + 1, 30, 18};
        ASSERT_EQ(fills_at(h, track).size(), 1u);
        EXPECT_EQ(fills_at(h, track)[0].color, theme->outline);
        EXPECT_FLOAT_EQ(circle(h, 7)->a.x, row.x + 11);
        EXPECT_EQ(circle(h, 7)->color, theme->text_on_primary);
        EXPECT_EQ(circle(h, 7.5f)->color, (Color32{0, 0, 0, 40}));
        EXPECT_FLOAT_EQ(circle(h, 7.5f)->a.y, circle(h, 7)->a.y + 1);
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);

        h.click("Read-only");
        EXPECT_TRUE(s.value);
        EXPECT_EQ(s.changes, 1);
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);  // no hand over a switch
        // The release frame flipped it; step the clock: one frame's time in, the knob is past half way.
        h.shell().after.reset();
        h.wait(0.015);
        // The knob must be more than 5 of its 10 px across but not there yet. A linear or an
        // instant move would fail one of the two bounds.
        const float x1 = circle(h, 7)->a.x;
        EXPECT_GT(x1, row.x + 11 + 5);
        EXPECT_LT(x1, row.x + 21);
        // Works back from the knob's place to the eased fraction: 7 px of travel would give 0.7.
        // The track must have the colour of that same fraction, so the fade and the movement
        // cannot drift apart.
        const float t1 = (x1 - row.x - 11) / 10;
        EXPECT_EQ(fills_at(h, track).at(0).color, switch_track_color(*theme, t1));
        EXPECT_TRUE(h.shell().after.has_value());  // frames are asked for while it moves
        h.wait(0.15);
        // At rest the knob and the colour must match the end state exactly, which depends on the
        // easing reaching one and not merely coming close.
        EXPECT_FLOAT_EQ(circle(h, 7)->a.x, row.x + 21);
        EXPECT_EQ(fills_at(h, track).at(0).color, theme->primary);

        // Flipping back reverses both.
        h.click("Read-only");
        EXPECT_FALSE(s.value);
        h.wait(0.02);
        EXPECT_LT(circle(h, 7)->a.x, row.x + 21);
        EXPECT_GT(circle(h, 7)->a.x, row.x + 11);
        h.wait(0.2);
        EXPECT_FLOAT_EQ(circle(h, 7)->a.x, row.x + 11);
        EXPECT_EQ(fills_at(h, track).at(0).color, theme->outline);
        // One change per click: the frames drawn during the animation must not report any more.
        EXPECT_EQ(s.changes, 2);
    }
    set_dark_mode(true);
}

TEST(ToggleSwitch, SpaceAndEnterFlipItAndTheRingShowsOnlyForKeyboardFocus) {
    KitHarness h;
    SwitchScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    const Rect row = h.require("Read-only").rect;
    const Rect track{row.x, row.y + 1, 30, 18};
    // Focus has to arrive by keyboard here, because the ring depends on how the focus was gained
    // and not just on having it.
    h.key(ImGuiKey_Tab);
    ASSERT_TRUE(s.r.has_focus);
    ASSERT_TRUE(h.focus_visible());
    // 2 px outside the track grown by 1 px, radius 10 on the stroke's centre line.
    const auto ring = strokes_at(h, grown(track, 2));
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].color, dark_theme.primary);
    // The corner radius grows with the rectangle, 9 + 2 = 11, so the ring runs parallel to the
    // track's round ends.
    EXPECT_FLOAT_EQ(ring[0].radius, 11);
    EXPECT_FLOAT_EQ(ring[0].width, 2);

    h.key(ImGuiKey_Space);
    EXPECT_TRUE(s.value);
    h.key(ImGuiKey_Enter);
    EXPECT_FALSE(s.value);
    EXPECT_EQ(s.changes, 2);

    // Focus from a pointer press: no ring.
    h.click("Read-only");
    EXPECT_TRUE(s.r.has_focus);
    EXPECT_FALSE(h.focus_visible());
    EXPECT_TRUE(strokes_at(h, grown(track, 2)).empty());
}

TEST(ToggleSwitch, RowHeightLabelAndHintPlacement) {
    KitHarness h;
    SwitchScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    Rect row = h.require("Read-only").rect;
    // The row takes the column's full 400 px, not the width of its text, so a click beside the
    // label lands on it too.
    EXPECT_FLOAT_EQ(row.width, 400);
    EXPECT_GT(row.height, 19);
    const PaintOp label = h.texts("Read-only").at(0);
    // The text starts 40 px in: 30 px of track and a gap of 10. The hint below lines up with it.
    EXPECT_FLOAT_EQ(label.a.x, row.x + 40);
    EXPECT_EQ(label.color, dark_theme.text);
    EXPECT_FLOAT_EQ(label.font_size, 13);
    const auto hint = h.texts("Writes are refused");
    ASSERT_EQ(hint.size(), 1u);
    EXPECT_FLOAT_EQ(hint[0].a.x, row.x + 40);
    EXPECT_GT(hint[0].a.y, label.a.y);
    EXPECT_EQ(hint[0].color, dark_theme.text_faint);
    EXPECT_FLOAT_EQ(hint[0].font_size, 12);
    EXPECT_NEAR(row.height, 18.85f + 17.4f, 0.01);

    // No hint: as tall as the label, and never lower than 19.
    s.hint.clear();
    // Another frame is needed before looking again, as the harness reports what the last frame
    // painted.
    h.frame();
    row = h.require("Read-only").rect;
    EXPECT_FLOAT_EQ(row.height, 19);
    EXPECT_TRUE(h.texts("Writes are refused").empty());
}

// Works like the switch's scene, with the enabled and muted flags open to the tests. The font and
// the row height of 20 are handed to the checkbox by its caller.
struct CheckboxScene {
    bool value = false;
    bool enabled = true;
    bool muted = false;
    Response r;
    int changes = 0;
    void draw(Ui& ui) {
        Ui col = ui.child(Rect{40, 40, 400, 300}, Flow::TopDown, 1);
        r = checkbox(col, value, "Select all", TextStyleFont{Family::Proportional, 13}, 20, muted, enabled);
        if (r.changed) ++changes;
    }
};

TEST(Checkbox, ClickAndSpaceFlipItAndTheBoxFollowsInBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        KitHarness h;
        CheckboxScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        const Rect r = h.require("Select all").rect;
        const PaintOp label = h.texts("Select all").at(0);
        EXPECT_FLOAT_EQ(r.height, 20);
        EXPECT_FLOAT_EQ(label.a.x, r.x + 22);
        // Unlike the switch, the checkbox is only as wide as its content: 14 px of box, a gap of 8
        // and the measured label, with half a pixel allowed for rounding.
        EXPECT_NEAR(r.width, label.rect.width + 22, 0.5);
        EXPECT_EQ(label.color, theme->text);
        // The 14 px box is centred in the 20 px row, which leaves (20 - 14) / 2 = 3 px above it.
        const Rect box{r.x, r.y + 3, 14, 14};
        // Unchecked: input fill, 1 px outline, no check mark.
        ASSERT_EQ(fills_at(h, box).size(), 1u);
        EXPECT_EQ(fills_at(h, box)[0].color, theme->fill_input);
        EXPECT_FLOAT_EQ(fills_at(h, box)[0].radius, 3);
        ASSERT_EQ(strokes_at(h, box).size(), 1u);
        EXPECT_EQ(strokes_at(h, box)[0].color, theme->outline);
        EXPECT_TRUE(h.texts(icon::check).empty());

        h.click("Select all");
        EXPECT_TRUE(s.value);
        EXPECT_EQ(s.changes, 1);
        EXPECT_EQ(fills_at(h, box).at(0).color, theme->primary);
        EXPECT_TRUE(strokes_at(h, box).empty());
        // The mark is an icon glyph painted as text, so it is looked up among the texts and has a
        // font size.
        const auto mark = h.texts(icon::check);
        ASSERT_EQ(mark.size(), 1u);
        EXPECT_EQ(mark[0].color, theme->text_on_primary);
        EXPECT_FLOAT_EQ(mark[0].font_size, 12);

        // The click gave it the focus; Space flips it back.
        h.key(ImGuiKey_Space);
        EXPECT_FALSE(s.value);
        EXPECT_EQ(s.changes, 2);
        // Keyboard focus shows a ring around the box grown by 1 px at radius 4.
        h.key(ImGuiKey_Tab);
        ASSERT_TRUE(s.r.has_focus);
        const auto ring = strokes_at(h, grown(box, 2));
        ASSERT_EQ(ring.size(), 1u);
        // The box's radius of 3 plus the 2 px it is grown by.
        EXPECT_FLOAT_EQ(ring[0].radius, 5);
        EXPECT_EQ(ring[0].color, theme->primary);
    }
    set_dark_mode(true);
}

TEST(Checkbox, DisabledIgnoresClicksAndKeysAndIsHalfTransparent) {
    KitHarness h;
    CheckboxScene s;
    s.enabled = false;
    s.muted = true;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // A disabled checkbox is no stop for Tab, so the Space pressed below has nothing to flip.
    EXPECT_FALSE(h.require("Select all").focusable);
    h.click("Select all");
    h.key(ImGuiKey_Tab);
    h.key(ImGuiKey_Space);
    EXPECT_FALSE(s.value);
    EXPECT_EQ(s.changes, 0);
    EXPECT_FALSE(s.r.has_focus);
    // Without this the loop below would pass on a frame that painted nothing.
    ASSERT_FALSE(h.ops().empty());
    for (const PaintOp& op : h.ops()) EXPECT_FLOAT_EQ(op.opacity, 0.5f);
    // The fading is kept in the opacity of the paint operation, so the colour itself is still the
    // plain muted one.
    EXPECT_EQ(h.texts("Select all").at(0).color, dark_theme.text_muted);
}

}  // namespace
}  // namespace korvel::ui
