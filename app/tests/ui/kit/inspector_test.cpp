// The inspectors' shared width and its resize handle, and the rows inspector bodies are built from.
#include "ui/kit/inspector.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// NaN compares unequal even to itself, so it serves only as an input here and the expected side
// names the width that replaces it.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
using testing::kInf;

// ---- Pure parts ----

TEST(InspectorWidth, RuleClampsRoundsAndReplacesNonFiniteWidths) {
    // Finite widths are rounded to whole pixels and held between 280 and 640, while NaN and both
    // infinities give 380. So plus infinity gives 380 and not the upper bound, though the finite
    // 1e9 gives 640. The pair 300.5 to 301 pins halves as rounding up, since rounding to even
    // would give 300.
    const struct {
        float in, out;
    } cases[] = {{380, 380},   {300.5f, 301}, {299.4f, 299}, {299.5f, 300}, {kNan, 380}, {kInf, 380},
                 {-kInf, 380}, {279.9f, 280}, {0, 280},      {640.4f, 640}, {1e9f, 640}, {-50, 280}};
    // Results are whole numbers that a float holds exactly, so plain equality is enough. The input
    // is streamed so that a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(inspector_width_rule(c.in), c.out) << c.in;
}

// The inspector sits at the right edge, so its width is the starting width minus the pointer's
// movement, passed through the same limits and rounding. 380 + 500 = 880 is cut to 640, and 300 -
// 100 = 200 is raised to 280.
TEST(InspectorWidth, LiveWidthGrowsWhenThePointerMovesLeft) {
    EXPECT_EQ(inspector_live_width(380, -100), 480);
    EXPECT_EQ(inspector_live_width(380, -500), 640);  // 500 px left
    EXPECT_EQ(inspector_live_width(300, 100), 280);   // 100 px right
    // 380 - 0.4 = 379.6 rounds back to 380, so a movement of less than half a pixel leaves the
    // width alone.
    EXPECT_EQ(inspector_live_width(380, 0.4f), 380);
}

TEST(InspectorWidth, KeyStepsAndHandleGeometry) {
    // A positive step widens the inspector. The first argument stands for the left arrow, in
    // keeping with the drag, where moving left also widens.
    EXPECT_EQ(inspector_key_steps(true, false), 1);
    EXPECT_EQ(inspector_key_steps(false, true), -1);
    EXPECT_EQ(inspector_key_steps(true, true), 0);
    EXPECT_EQ(inspector_key_steps(false, false), 0);
    // The strip straddles the panel's left edge at x = 600: it runs from 596 to 603, 4 px outside
    // the panel and 3 px inside, over the panel's full height.
    EXPECT_EQ(inspector_handle_rect(Rect{600, 40, 380, 500}), (Rect{596, 40, 7, 500}));
    // 960 itself still counts as full width. With edges rounded to 1/32 px, 960.01 becomes 960 and
    // stays full, while 960.04 becomes 960.03125 and does not.
    const struct {
        Rect screen;
        bool full;
    } widths[] = {{{0, 0, 960, 600}, true},
                  {{0, 0, 961, 600}, false},
                  {{0, 0, 960.01f, 600}, true},  // edges rounded to 1/32 px
                  {{0, 0, 960.04f, 600}, false},
                  {{0, 0, 640, 600}, true}};
    for (const auto& w : widths) EXPECT_EQ(inspector_full_width(w.screen), w.full) << w.screen.width;
}

TEST(InspectorField, WrapWidthAndHeight) {
    // Without a hint the text loses 36 px of the row: 26 px before it and 10 px after it, so 300
    // leaves 264.
    EXPECT_FLOAT_EQ(inspector_field_wrap_width(300, std::nullopt), 264);
    // A hint takes its own width and a further 8 px: 264 - 50 - 8 = 206. With a 217 px hint the
    // sum is 39, just under the 40 px minimum.
    EXPECT_FLOAT_EQ(inspector_field_wrap_width(300, 50), 206);
    // A hint wider than the available width less 84 px leaves the text 40 px.
    EXPECT_FLOAT_EQ(inspector_field_wrap_width(300, 217), 40);
    // 20 - 36 would be negative, and the minimum of 40 px keeps the wrap width usable even in a
    // row narrower than that.
    EXPECT_FLOAT_EQ(inspector_field_wrap_width(20, std::nullopt), 40);
    // The row is the text's height and 4 px, but at least 24: 15 + 4 = 19 is raised to 24, and 45
    // + 4 = 49 stands.
    EXPECT_FLOAT_EQ(inspector_field_height(15), 24);
    EXPECT_FLOAT_EQ(inspector_field_height(45), 49);
}

// ---- The width in the kit ----

TEST(InspectorWidth, KeptInTheKitsMemory) {
    KitHarness h;
    Kit& kit = h.kit();
    // Nothing has been stored yet, so the read falls back to the default width.
    EXPECT_EQ(inspector_width(kit), 380);
    kit.memory().get<int>(inspector_width_id) = 500;  // another type under the id reads as absent
    EXPECT_EQ(inspector_width(kit), 380);
    const struct {
        float set, stored;
    } cases[] = {{300.5f, 301}, {299.4f, 299}, {kNan, 380}, {1000, 640}, {100, 280}};
    // The rule is applied on the way in, so what is read back is already whole and within limits.
    // Every row stores a width different from the one before it, so no row passes on a leftover
    // value.
    for (const auto& c : cases) {
        set_inspector_width(kit, c.set);
        EXPECT_EQ(inspector_width(kit), c.stored) << c.set;
    }
    // Setting the width it has stores nothing and asks for no frame.
    kit.memory().forget<float>(inspector_width_id);
    // Drains the requests left by the calls above, so that the next check sees only what the
    // following call asks for.
    kit.repaint().take();
    // With the entry forgotten the width reads as the default 380, so this is no change. The null
    // entry then shows that the setter compares with the width in effect and not with whether one
    // is stored.
    set_inspector_width(kit, 380);
    EXPECT_EQ(kit.memory().find<float>(inspector_width_id), nullptr);
    EXPECT_FALSE(kit.repaint().next().has_value());
    set_inspector_width(kit, 400);
    EXPECT_TRUE(kit.repaint().next().has_value());
}

// A view with an inspector at the right edge of the screen, as wide as the handle says.
struct InspectorView {
    float shown = 0;
    Rect panel;
    void draw(Ui& ui) {
        const Rect screen = ui.kit().screen();
        // The handle passes in the width to show and gets back the panel's rect, from which it
        // places its strip. The panel must therefore be laid out inside the callback, with the
        // width it is given, for panel and handle to agree within a frame.
        inspector_resize_handle(ui, ui.id("test-inspector"), [&](float w) {
            // Width and rect are kept in members so that a test can read them after the frame and
            // aim the pointer at the handle.
            shown = w;
            panel = Rect{screen.x + screen.width - w, 40, w, 600};
            return panel;
        });
    }
};

// The strip runs from 4 px left of the panel's edge to 3 px right of it, so its middle is half a
// pixel left of the edge. The point is valid only for the last drawn frame, since the handle moves
// whenever the width changes.
Point handle_centre(const InspectorView& v) {
    return Point{v.panel.x - 0.5f, v.panel.y + 300};
}

// A harness with the inspector as its scene, already drawn once so that the panel's rect is known
// before a test aims at it. The scene holds a pointer to this object, so a fixture must stay where
// it was built: a copy's scene would still draw into the first one's view.
struct HandleFixture {
    KitHarness h;
    InspectorView view;
    HandleFixture() {
        h.scene([this](Ui& ui) { view.draw(ui); });
        h.frame();
    }
    // Reads the raw entry: null means that no width was ever written, which inspector_width hides
    // by falling back to 380.
    const float* stored() { return h.kit().memory().find<float>(inspector_width_id); }
    // Leaves the button down, so the caller can look at the live width before it releases.
    void drag_by(float dx) {
        // The start is taken once, before the press. The panel follows the pointer during the
        // drag, so asking for the centre again halfway would add the panel's own movement to the
        // distance.
        const Point start = handle_centre(view);
        h.move_to(start);
        h.press();
        h.move_to(Point{start.x + dx / 2, start.y});
        h.move_to(Point{start.x + dx, start.y});
    }
};

TEST(InspectorHandle, DragShowsALiveWidthAndStoresItOnceReleased) {
    HandleFixture f;
    EXPECT_EQ(f.view.shown, 380);
    f.drag_by(-500);
    f.h.frame();
    EXPECT_EQ(f.view.shown, 640);  // clamped while dragging
    // The drag changes only what is shown. The stored width stays at 380 until the button goes up.
    EXPECT_EQ(inspector_width(f.h.kit()), 380);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    f.h.release();
    f.h.frame();
    EXPECT_EQ(inspector_width(f.h.kit()), 640);
    EXPECT_EQ(f.view.shown, 640);
    // The drag's state must go with the release, or a later frame could still show a live width in
    // place of the stored one.
    EXPECT_EQ(f.h.kit().memory().find<InspectorDrag>(inspector_drag_id), nullptr);
}

TEST(InspectorHandle, DragRightNarrowsToTheSmallestWidth) {
    HandleFixture f;
    set_inspector_width(f.h.kit(), 300);
    // Draws the panel at 300 first, because the handle has moved and drag_by aims at where it was
    // last drawn.
    f.h.frame();
    f.drag_by(100);
    f.h.frame();
    // 300 - 100 = 200, raised to the minimum of 280.
    EXPECT_EQ(f.view.shown, 280);
    f.h.release();
    f.h.frame();
    EXPECT_EQ(inspector_width(f.h.kit()), 280);
}

TEST(InspectorHandle, DragEndingWhereItStartedStoresNothing) {
    HandleFixture f;
    const Point start = handle_centre(f.view);
    // The button stays down after this, so the move back to the start belongs to the same drag:
    // 380 + 60 = 440, then 380 again.
    f.drag_by(-60);
    f.h.frame();
    EXPECT_EQ(f.view.shown, 440);
    f.h.move_to(start);
    f.h.frame();
    EXPECT_EQ(f.view.shown, 380);
    f.h.release();
    f.h.frame();
    // The width at release equals the one in effect, so not even an entry holding 380 is written.
    EXPECT_EQ(f.stored(), nullptr);
}

TEST(InspectorHandle, PointerLeavingTheWindowShowsTheStoredWidth) {
    HandleFixture f;
    f.drag_by(-100);
    f.h.frame();
    EXPECT_EQ(f.view.shown, 480);
    // Dear ImGui takes this position to mean that there is no mouse. The button is still down, so
    // without special treatment the huge distance would be cut to one of the limits and the panel
    // would jump there.
    f.h.move_to(Point{-FLT_MAX, -FLT_MAX});
    f.h.frame();
    EXPECT_EQ(f.view.shown, 380);
}

TEST(InspectorHandle, DoubleClickResetsTheWidth) {
    HandleFixture f;
    // At 380 a double click stores nothing.
    f.h.move_to(handle_centre(f.view));
    // No wait between the two clicks, so both fall within the double-click time.
    f.h.press();
    f.h.release();
    f.h.press();
    f.h.release();
    f.h.frame();
    EXPECT_EQ(f.stored(), nullptr);

    set_inspector_width(f.h.kit(), 500);
    // The wait also draws the panel at 500, which moves the handle 120 px left, so the centre
    // taken next is the new one. Without the pause the next press could pair with the clicks
    // above.
    f.h.wait(1);  // well past the double-click time
    f.h.move_to(handle_centre(f.view));
    f.h.press();
    f.h.release();
    f.h.frame();
    EXPECT_EQ(inspector_width(f.h.kit()), 500);  // one click does nothing
    // Only one short frame has passed since the click above, so this press completes a double
    // click with it.
    f.h.press();
    f.h.release();
    f.h.frame();
    EXPECT_EQ(inspector_width(f.h.kit()), 380);
}

TEST(InspectorHandle, ArrowKeysOnTheFocusedHandleStepTheWidth) {
    HandleFixture f;
    // Not focused: the arrows do nothing.
    f.h.key(ImGuiKey_LeftArrow);
    EXPECT_EQ(inspector_width(f.h.kit()), 380);
    // A click focuses the handle.
    f.h.move_to(handle_centre(f.view));
    f.h.press();
    f.h.release();
    f.h.key(ImGuiKey_LeftArrow);
    // One step is 16 px: 380 + 16 = 396. The two steps to the right below then give 396 - 32 =
    // 364.
    EXPECT_EQ(inspector_width(f.h.kit()), 396);
    EXPECT_EQ(f.view.shown, 396);
    f.h.key(ImGuiKey_RightArrow);
    f.h.key(ImGuiKey_RightArrow);
    EXPECT_EQ(inspector_width(f.h.kit()), 364);

    // Both in one frame cancel.
    ImGuiIO& io = ImGui::GetIO();
    // Set directly, since both keys have to go down in the same frame. The steps add up to 1 - 1 =
    // 0.
    io.KeysDown[ImGuiKey_LeftArrow] = io.KeysDown[ImGuiKey_RightArrow] = true;
    f.h.frame();
    // Lets go of both keys, so that the presses below count as new ones.
    io.KeysDown[ImGuiKey_LeftArrow] = io.KeysDown[ImGuiKey_RightArrow] = false;
    f.h.frame();
    EXPECT_EQ(inspector_width(f.h.kit()), 364);

    // Clamped at both ends.
    set_inspector_width(f.h.kit(), 280);
    // The handle still has the focus from the click above. 280 - 16 = 264 is raised back to 280,
    // and at the other end 640 + 16 = 656 is cut to 640.
    f.h.key(ImGuiKey_RightArrow);
    EXPECT_EQ(inspector_width(f.h.kit()), 280);
    set_inspector_width(f.h.kit(), 640);
    f.h.key(ImGuiKey_LeftArrow);
    EXPECT_EQ(inspector_width(f.h.kit()), 640);
}

// The fills of the last frame that cover exactly this rect. A larger or smaller fill over the same
// place is not counted, so an empty result means that the element painted no background of its
// own.
std::vector<PaintOp> fills_of(const KitHarness& h, const Rect& r) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.rect == r) out.push_back(op);
    return out;
}

TEST(InspectorHandle, HighlightTipAndCursorInBothThemes) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        // Set before the fixture is built, since its constructor already draws a frame.
        set_dark_mode(theme->dark);
        HandleFixture f;
        const Rect strip = inspector_handle_rect(f.view.panel);
        // At rest the strip is not painted at all, rather than painted in a transparent colour.
        EXPECT_TRUE(fills_of(f.h, strip).empty());
        EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
        f.h.move_to(handle_centre(f.view));
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
        f.h.wait(0.6);  // the highlight has come up and the tip is due
        f.h.frame();
        auto fills = fills_of(f.h, strip);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, scale_color(theme->primary, 0.6f));
        EXPECT_EQ(f.h.texts("Drag to resize - double-click to reset").size(), 1u);
        // Focused: full strength.
        f.h.press();
        f.h.release();
        fills = fills_of(f.h, strip);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, theme->primary);
        // Away and unfocused: it fades out.
        f.h.move_to(Point{100, 100});
        // Moving away ends only the hover. The press on empty space takes the focus too, without
        // which the strip would stay at full strength.
        f.h.press();
        f.h.release();
        f.h.wait(0.3);
        f.h.frame();
        EXPECT_TRUE(fills_of(f.h, strip).empty());
        EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    }
    // The theme is shared by the whole process, so dark mode is put back for the tests that run
    // after this one.
    set_dark_mode(true);
}

TEST(InspectorHandle, NoHandleInAWindowOf960OrLess) {
    // The two sides of the limit: at 960 the inspector takes the full width and there is nothing
    // to resize, one pixel more and the handle is there.
    for (const float width : {960.0f, 961.0f}) {
        SCOPED_TRACE(width);
        KitHarness h(Size{width, 700});
        InspectorView view;
        h.scene([&](Ui& ui) { view.draw(ui); });
        h.frame();
        const bool handle = width > 960;
        // The handle is registered under its tip's text, so the same string finds the item here
        // and the painted tip below.
        EXPECT_EQ(h.item("Drag to resize - double-click to reset") != nullptr, handle);
        // The panel's left edge lies inside the strip, which reaches 3 px into the panel. The wait
        // then gives highlight and tip time to appear if there is a handle.
        h.move_to(Point{view.panel.x, 300});
        h.wait(0.6);
        EXPECT_EQ(h.texts("Drag to resize - double-click to reset").size(), handle ? 1u : 0u);
        EXPECT_EQ(ImGui::GetMouseCursor() == ImGuiMouseCursor_ResizeEW, handle);
        EXPECT_EQ(fills_of(h, inspector_handle_rect(view.panel)).size(), handle ? 1u : 0u);
    }
}

// ---- Rows ----

TEST(InspectorRows, FieldPaintsKeyColonAndValueAndFillsOnHover) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        KitHarness h;
        const Rect body{100, 100, 300, 400};
        Response short_row, long_row;
        h.scene([&](Ui& ui) {
            Ui b = ui.child(body, Flow::TopDown, 1);
            // Without spacing the rows touch, so the second one must start at 100 + 24 = 124.
            b.set_spacing(0, 0);
            short_row = inspector_field(b, "address", "40001", theme->text);
            long_row = inspector_field(b, "description",
                                       "Setpoint of the feed pump's outlet pressure, written by the "
                                       "supervisor every minute and read back by the panel",
                                       theme->code_string);
        });
        h.frame();
        EXPECT_EQ(short_row.rect, (Rect{100, 100, 300, 24}));
        const auto key = h.texts("address");
        ASSERT_EQ(key.size(), 1u);
        EXPECT_EQ(key[0].color, theme->accent_value);
        // The key is indented by 26 px from the row's left edge at 100, the same 26 px that the
        // wrap width leaves out.
        EXPECT_FLOAT_EQ(key[0].a.x, 126);
        EXPECT_NEAR(key[0].a.y, 102, 1);
        EXPECT_EQ(key[0].font, font(Family::Monospace, 12.5f));
        const auto colons = h.texts(":");
        ASSERT_EQ(colons.size(), 2u);
        EXPECT_EQ(colons[0].color, theme->code_dim);
        const auto value = h.texts("40001");
        ASSERT_EQ(value.size(), 1u);
        EXPECT_EQ(value[0].color, theme->text);
        // The first colon is the short row's, as that row is painted first. The value follows 6 px
        // after it.
        EXPECT_NEAR(value[0].a.x, colons[0].a.x + colons[0].rect.width + 6, 0.5);

        // The long value wraps over three lines or more: the row is the text's height and 4 px.
        EXPECT_EQ(long_row.rect.y, 124);
        EXPECT_GE(long_row.rect.height, 3 * 12.5f + 4);
        // Only the long value is painted in this colour, so the lowest edge among these texts is
        // the end of its last line.
        float bottom = 0;
        for (const PaintOp& op : h.ops_of(PaintKind::Text))
            if (op.color == theme->code_string) bottom = std::max(bottom, op.rect.y + op.rect.height);
        EXPECT_NEAR(long_row.rect.y + long_row.rect.height, bottom + 2, 2);

        EXPECT_TRUE(fills_of(h, short_row.rect).empty());
        // A point inside the first row, which spans y 100 to 124. The fill covers that whole row.
        h.move_to(Point{200, 110});
        const auto fills = fills_of(h, short_row.rect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, theme->fill_sunken);
        EXPECT_FALSE(h.require("address").focusable);  // hovering only
    }
    set_dark_mode(true);
}

TEST(InspectorRows, FieldHintSitsRightAndNarrowsTheWrap) {
    KitHarness h;
    const ThemeColors& t = current_theme();
    Response row;
    const std::string hint = "read-only; refreshed on every poll of the bus by the scheduler thread";
    h.scene([&](Ui& ui) {
        Ui b = ui.child(Rect{100, 100, 300, 400}, Flow::TopDown, 1);
        row = inspector_field(b, "k", "ab cd ef gh", t.text, hint);
    });
    h.frame();
    const auto hints = h.texts(hint);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].color, t.text_faint);
    EXPECT_EQ(hints[0].font, font(Family::Proportional, 10.5f));
    // The hint ends 10 px before the row's right edge: 100 + 300 - 10 = 390.
    EXPECT_NEAR(hints[0].rect.x + hints[0].rect.width, 390, 0.5);
    // The hint is wider than 300 − 84 px: the text wraps at 40 px, one word a line.
    EXPECT_GT(hints[0].rect.width, 216);
    int lines = 0;
    // The font tells the field's own text from the hint, which is in the proportional one. None of
    // it may pass the indent of 26 px and the 40 px wrap.
    for (const PaintOp& op : h.ops_of(PaintKind::Text))
        if (op.font == font(Family::Monospace, 12.5f)) {
            EXPECT_LE(op.rect.x + op.rect.width, 126 + 40 + 0.5f) << op.text;
            ++lines;
        }
    EXPECT_GE(lines, 3);
    EXPECT_GT(row.rect.height, 24);
}

TEST(InspectorRows, HeadingsWithAndWithoutTheFirstFlag) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        set_dark_mode(theme->dark);
        KitHarness h;
        Response first, second;
        h.scene([&](Ui& ui) {
            Ui b = ui.child(Rect{100, 100, 300, 400}, Flow::TopDown, 1);
            b.set_spacing(0, 0);
            // The flag marks the first heading of a body, which gets neither the gap above it nor
            // the line.
            first = inspector_heading(b, "Register", std::nullopt, true);
            second = inspector_heading(b, "Decoded", std::string_view("float32, big endian"), false);
        });
        h.frame();
        EXPECT_EQ(first.rect, (Rect{100, 100, 300, 30}));
        // 100 + 30 + 6 = 136: the gap lies outside the heading's rect, which keeps its height of
        // 30.
        EXPECT_EQ(second.rect, (Rect{100, 136, 300, 30}));  // 6 px above it
        const auto lines = h.ops_of(PaintKind::Line);
        ASSERT_EQ(lines.size(), 1u);  // only the second has the top line
        EXPECT_EQ(lines[0].color, theme->fill_subtle);
        // Half a pixel down puts a 1 px line on the centre of pixel row 136, so it is drawn sharp
        // instead of spread over two rows.
        EXPECT_FLOAT_EQ(lines[0].a.y, 136.5f);
        EXPECT_NEAR(lines[0].a.x, 100, 0.5);  // ends on pixel centres
        EXPECT_NEAR(lines[0].b.x, 400, 0.5);
        const auto title = h.texts("Decoded");
        ASSERT_EQ(title.size(), 1u);
        EXPECT_EQ(title[0].color, theme->text_muted);
        EXPECT_EQ(title[0].font, font(Family::InterSemibold, 11));
        EXPECT_FLOAT_EQ(title[0].a.x, 112);
        // The middle of the heading: 136 + 30 / 2 = 151.
        EXPECT_NEAR(title[0].rect.y + title[0].rect.height / 2, 151, 1.5);
        const auto sub = h.texts("float32, big endian");
        ASSERT_EQ(sub.size(), 1u);
        EXPECT_EQ(sub[0].color, theme->text_faint);
        // The title starts at 112 and the subtitle 6 px after its end, hence 118 and the title's
        // width.
        EXPECT_NEAR(sub[0].a.x, 118 + title[0].rect.width, 0.5);
        EXPECT_FALSE(h.require("Register").focusable);
    }
    set_dark_mode(true);
}

TEST(InspectorRows, FooterSpacingAndNotes) {
    KitHarness h;
    const ThemeColors& t = current_theme();
    h.scene([&](Ui& ui) {
        // The callback gets the footer's own row scope. It sets no spacing itself, so the 12 px
        // between the notes come from the footer.
        inspector_footer(ui, Rect{100, 100, 400, 28}, [](Ui& row) {
            inspector_note(row, "Read with FC03");
            inspector_note(row, "Double-click the value to write");
        });
    });
    h.frame();
    const auto a = h.texts("Read with FC03");
    const auto b = h.texts("Double-click the value to write");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].color, t.text_faint);
    EXPECT_EQ(a[0].font, font(Family::Proportional, 11));
    EXPECT_NEAR(b[0].a.x, a[0].a.x + a[0].rect.width + 12, 0.5);
}

// The texts a frame drew: where, in which font and colour, and under which clip.
std::vector<std::string> drawn_texts(const std::vector<PaintOp>& ops) {
    // One string a text, in paint order, so two frames can be compared with a single equality and
    // a failure prints what differs.
    std::vector<std::string> out;
    for (const PaintOp& op : ops) {
        if (op.kind != PaintKind::Text) continue;
        std::ostringstream line;
        line << op.text << " @" << op.a.x << "," << op.a.y << " " << op.rect.width << "x" << op.rect.height
             << " font " << op.font << " " << op.font_size << " #" << op.packed << " clip " << op.clip.x
             << "," << op.clip.y << "," << op.clip.width << "," << op.clip.height;
        out.push_back(line.str());
    }
    return out;
}

TEST(InspectorRows, TextsAreLaidOutAgainOnlyWhenTheirJobChanges) {
    struct Shown {
        std::string value = "12.5 ms";
        float width = 300;
        Color32 color = current_theme().text;
    };
    // The returned scene refers to the caller's object and copies nothing, so a change to it shows
    // in the next frame without setting the scene again. The object has to outlive the frames that
    // draw it.
    const auto scene = [](const Shown& shown) {
        return [&shown](Ui& ui) {
            Ui b = ui.child(Rect{100, 100, shown.width, 400}, Flow::TopDown, 1);
            b.set_spacing(0, 0);
            inspector_heading(b, "Live", std::nullopt, true);
            inspector_field(b, "latency_avg", shown.value, shown.color, std::string_view("last 10 s"));
            inspector_field(b, "retries", "3", current_theme().text);
            inspector_note(b, "Read with FC03");
        };
    };
    Shown shown;
    KitHarness h;
    h.scene(scene(shown));
    h.frame();
    EXPECT_EQ(h.kit().layouts().laid_out(), 5u);  // heading, hint, two rows, note
    ASSERT_FALSE(drawn_texts(h.ops()).empty());

    // The steps build on each other. The last one brings back the first value, but at width 200
    // and in the danger colour, a job that was not laid out before, so it still costs one layout.
    const struct {
        const char* what;
        void (*change)(Shown&);
        std::uint64_t laid_out;  // jobs laid out again
    } steps[] = {
        {"nothing", [](Shown&) {}, 0},
        {"the value", [](Shown& s) { s.value = "13.0 ms"; }, 1},
        {"the value's colour", [](Shown& s) { s.color = current_theme().danger; }, 1},
        // The heading and both rows wrap at the width; the hint and the note do not.
        {"the width", [](Shown& s) { s.width = 200; }, 3},
        {"a value back as it was", [](Shown& s) { s.value = "12.5 ms"; }, 1},
    };
    for (const auto& step : steps) {
        // The counter only grows, so each step is measured as the difference from here.
        const std::uint64_t before = h.kit().layouts().laid_out();
        step.change(shown);
        h.frame();
        EXPECT_EQ(h.kit().layouts().laid_out(), before + step.laid_out) << step.what;
        const std::vector<std::string> drawn = drawn_texts(h.ops());
        h.frame();  // unchanged: nothing is laid out
        EXPECT_EQ(h.kit().layouts().laid_out(), before + step.laid_out) << step.what;
        EXPECT_EQ(drawn_texts(h.ops()), drawn) << step.what;
        // Laid out from nothing, the texts are drawn exactly as from the kept layouts.
        h.kit().layouts().clear();
        h.frame();
        EXPECT_EQ(h.kit().layouts().laid_out(), before + step.laid_out + 5) << step.what;
        EXPECT_EQ(drawn_texts(h.ops()), drawn) << step.what;
    }
    EXPECT_LE(h.kit().layouts().size(), 10u);  // only what the last frames drew is kept
}

}  // namespace
}  // namespace korvel::ui
