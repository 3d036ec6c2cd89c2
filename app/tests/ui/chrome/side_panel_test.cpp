// The side panel's frame: its width rule, docking, the resize edge with its drag, reset, keys,
// highlight and tip, and the committed width saved to settings.json.
#include "ui/chrome/side_panel.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/actions/requests.hpp"
#include "model/chrome/palette.hpp"
#include "model/chrome/regions.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/settings.hpp"
#include "model/saved/state.hpp"
#include "model/workbench/window_geometry.hpp"
#include "support/temp_dir.hpp"
#include "ui/kit/resize_edge.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// A NaN compares unequal even to itself, so the tests pass it in as a bad width or window and
// expect an ordinary number back, never a NaN.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
using testing::kInf;

// ---- Pure parts ----

TEST(SidePanelWidth, ClampRule) {
    // Each expected width follows from one rule: a width that is not finite becomes 300, then it
    // is clamped between 180 and the smaller of 60% of the window and 720, and rounded to a whole
    // pixel. So 900 in a 900 px window gives 540, and 540.5 in 1440 gives 541. Minus infinity also
    // turns into 300 first rather than into the minimum. In a 250 px window 60% is only 150, so
    // the 180 minimum wins.
    const struct {
        float width, window, out;
    } cases[] = {
        {300, 1000, 300},  {kNan, 1000, 300},   {kInf, 1000, 300},   {-kInf, 1000, 300}, {179, 1000, 180},
        {-40, 1000, 180},  {0, 1000, 180},      {900, 1000, 600},    {601, 1000, 600},   {900, 1440, 720},
        {2000, 1200, 720}, {719.4f, 1300, 719}, {540.5f, 1440, 541}, {900, 900, 540},    {900, 200, 180},
        {250, 250, 180},   {336.6f, 1000, 337}, {kNan, 250, 180},    {900, 0, 180},      {900, kInf, 720},
        {900, kNan, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " in " << c.window);
        EXPECT_EQ(side_panel_clamp_width(c.width, c.window), c.out);
        // The application's layout uses the same rule.
        if (std::isfinite(c.window)) {
            // No live width is passed, so the saved width must go through the clamp by itself.
            // Windows that are not finite are compared for the panel's own function only.
            EXPECT_EQ(app::side_panel_width(std::nullopt, c.width, c.window), c.out);
        }
    }
    // At 300 px the 60% share is exactly the 180 minimum, and at 1200 px it is exactly the 720
    // cap. Between them the share decides, as in 960 × 0.6 = 576. A negative window falls back to
    // 180.
    const struct {
        float window, max;
    } maxima[] = {{0, 180}, {300, 180}, {960, 576}, {1000, 600}, {1200, 720}, {1440, 720}, {-5, 180}};
    for (const auto& m : maxima) EXPECT_EQ(side_panel_max_width(m.window), m.max) << m.window;
}

TEST(SidePanelWidth, DockedFromNineHundredSixty) {
    // The limit is inclusive and not rounded: 959.9 still floats while 960 docks.
    const struct {
        float window;
        bool docked;
    } cases[] = {{959, false}, {959.9f, false}, {960, true}, {961, true}, {900, false}, {1440, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(side_panel_docked(c.window), c.docked) << c.window;
        // The regions agree: the floating panel leaves the editor its full width.
        const app::ChromeRegions r = app::chrome_regions(app::Rect{0, 0, c.window, 700}, 300.0f);
        EXPECT_EQ(r.side_panel_floats, !c.docked) << c.window;
        // The panel starts 40 px from the left in both layouts, so a docked panel 300 wide puts
        // the editor at 40 + 300 = 340, and a floating one leaves it at 40.
        EXPECT_EQ(r.editor.x, c.docked ? 340.0f : 40.0f) << c.window;
    }
}

TEST(SidePanelWidth, EdgeStripsAndKeySteps) {
    // The strip that takes the pointer is 6 px wide and centred on the edge, 337 to 343, while the
    // painted highlight is the middle 2 px. Both run from top to bottom, 774 - 40 = 734.
    EXPECT_EQ(side_panel_edge_rect(340, 40, 774), (Rect{337, 40, 6, 734}));
    EXPECT_EQ(side_panel_highlight_rect(340, 40, 774), (Rect{339, 40, 2, 734}));
    // A bottom above the top gives an empty strip, not a height of -10.
    EXPECT_EQ(side_panel_edge_rect(340, 100, 90).height, 0);
    // Both arrows held in one frame cancel out instead of one of them winning.
    const struct {
        bool left, right;
        float step;
    } keys[] = {{false, false, 0}, {true, false, -16}, {false, true, 16}, {true, true, 0}};
    for (const auto& k : keys) EXPECT_EQ(side_panel_key_step_px(k.left, k.right), k.step);
}

// ---- In frames ----

// The panel as the application places it: the regions from the live or saved width, the frame over
// them, and each committed width stored as the saved one.
struct PanelFixture {
    KitHarness h;
    float window_width;
    // Stored unclamped, as a settings file could hold it. Tests write to it directly and then run
    // a frame so that the layout picks it up.
    float saved = side_panel_default_width;
    // Holds each committed width in order, repeats included, so a test can tell a second commit of
    // the same width from no commit.
    std::vector<float> commits;
    int dismissals = 0;  // frames that reported a press beside the panel
    std::optional<Rect> popup;  // a popup in front, drawn before the panel
    // The layout of the last frame drawn. Its panel rect is optional and the helpers below read it
    // without a check, which holds because the constructor already runs one frame.
    app::ChromeRegions regions;
    // Cleared at the start of the panel's part of each frame, so it tells about the last frame and
    // not about an earlier one.
    bool body_ran = false;

    explicit PanelFixture(float width = 1000, float height = 800)
        : h(Size{width, height}), window_width(width) {
        // The scene captures this fixture by address and runs again for each frame, so a fixture
        // has to stay where it was constructed.
        h.scene([this](Ui& ui) {
            Kit& kit = ui.kit();
            if (popup) {
                (void)begin_kit_window("##test-popup", *popup, WindowLayer::Front);
                ImGui::End();
            }
            const app::Rect work{0, 0, window_width, ui.max_rect().height};
            // The layout is computed before the panel handles this frame's input. A drag or a
            // commit therefore moves the panel one frame later, which is why tests run an extra
            // frame before they read the shown width.
            regions = app::chrome_regions(
                work, app::side_panel_width(side_panel_live_width(kit), saved, window_width));
            body_ran = false;
            const SidePanelOutcome out =
                show_side_panel(kit, SidePanelPlace{*regions.side_panel, regions.side_panel_floats}, saved,
                                window_width, [this](Ui& body) {
                                    body_ran = true;
                                    body.painter().fill(body.max_rect(), body.theme().fill_card);
                                });
            if (out.dismissed) ++dismissals;
            // A commit arrives as an optional width, empty in frames without one. Storing it here
            // closes the loop: the next frame lays the panel out from it once no live width is
            // left.
            if (const std::optional<float> c = out.width) {
                saved = *c;
                commits.push_back(*c);
            }
        });
        h.frame();
    }
    // The width as laid out, after clamping, which can differ from the saved one: with 900 saved
    // in a 1000 px window this is 600.
    float shown() const { return regions.side_panel->width; }
    // A point exactly on the panel's right edge, the middle of the 6 px strip, at a height well
    // inside the panel.
    Point edge(float dy = 300) const {
        const Rect& p = *regions.side_panel;
        return Point{p.x + p.width, p.y + dy};
    }
    // Leaves the button held so that tests can look at the drag in progress; the caller has to
    // release it. The start is read once, before the press, because the edge itself moves during
    // the drag and would shift the later targets.
    void drag_by(float dx) {
        const Point start = edge();
        h.move_to(start);
        h.press();
        h.move_to(Point{start.x + dx / 2, start.y});
        h.move_to(Point{start.x + dx, start.y});
    }
    void double_click() {
        h.move_to(edge());
        h.press();
        h.release();
        h.press();
        h.release();
    }
};

TEST(SidePanel, DragShowsALiveWidthAndCommitsItAtTheRelease) {
    PanelFixture f;
    EXPECT_TRUE(f.body_ran);
    EXPECT_EQ(f.shown(), 300);
    f.drag_by(37);
    // The last move changed the live width after its own frame was laid out, so one more frame is
    // needed to show 300 + 37.
    f.h.frame();
    EXPECT_EQ(f.shown(), 337);
    EXPECT_EQ(side_panel_live_width(f.h.kit()), 337.0f);
    EXPECT_TRUE(f.commits.empty());  // nothing saved while dragging
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    f.h.release();
    EXPECT_EQ(f.commits, std::vector<float>{337});
    f.h.frame();
    // The width now comes from the saved value. Had the commit not been stored, the panel would
    // jump back to 300 here.
    EXPECT_EQ(f.shown(), 337);
    EXPECT_EQ(side_panel_live_width(f.h.kit()), std::nullopt);
    // The drag's record must leave the kit's memory at the release, since a record left behind
    // would keep overriding the saved width.
    EXPECT_EQ(f.h.kit().memory().find<SidePanelDrag>(side_panel_drag_id), nullptr);
    EXPECT_EQ(f.commits.size(), 1u);
}

TEST(SidePanel, DragIsClampedByTheWindowWidth) {
    // Starting from 300, a drag of 800 asks for 1100 and stops at the window's maximum, and a drag
    // of -250 asks for 50 and stops at 180. Docked and floating panels share the limits.
    const struct {
        float window, dx, out;
    } cases[] = {{1000, 800, 600}, {1440, 800, 720}, {900, 800, 540}, {1000, -250, 180}, {900, -250, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window << " by " << c.dx);
        PanelFixture f(c.window);
        EXPECT_EQ(f.regions.side_panel_floats, c.window < 960);
        f.drag_by(c.dx);
        f.h.frame();
        EXPECT_EQ(f.shown(), c.out);
        f.h.release();
        EXPECT_EQ(f.commits, std::vector<float>{c.out});
    }
}

// A commit means that a drag ended, not that the width changed, so code that receives one can't
// assume a new value.
TEST(SidePanel, DragEndingWhereItStartedCommitsTheSameWidth) {
    PanelFixture f;
    const Point start = f.edge();
    f.drag_by(60);
    f.h.frame();
    EXPECT_EQ(f.shown(), 360);
    // Going back to the starting point gives exactly 300 again, as the width follows the pointer's
    // distance from the press.
    f.h.move_to(start);
    f.h.frame();
    EXPECT_EQ(f.shown(), 300);
    f.h.release();
    EXPECT_EQ(f.commits, std::vector<float>{300});
}

TEST(SidePanel, DoubleClickResetsTo300) {
    PanelFixture f;
    // Starting from 450 keeps a reset apart from a commit of the current width. The frame after it
    // moves the edge to 40 + 450 = 490, where the clicks must land.
    f.saved = 450;
    f.h.frame();
    EXPECT_EQ(f.shown(), 450);
    f.h.move_to(f.edge());
    f.h.press();
    f.h.release();
    EXPECT_TRUE(f.commits.empty());  // one click does nothing
    // The second press comes at the same spot with no wait between, so it counts as a double
    // click. The two clicks together give one commit.
    f.h.press();
    f.h.release();
    EXPECT_EQ(f.commits, std::vector<float>{300});
    f.h.frame();
    EXPECT_EQ(f.shown(), 300);
}

TEST(SidePanel, ArrowKeysStepTheFocusedEdge) {
    PanelFixture f;
    // Not focused: the arrows do nothing.
    f.h.key(ImGuiKey_RightArrow);
    // Checked before any click, because the click below gives the edge the focus and from then on
    // the arrows belong to it.
    EXPECT_TRUE(f.commits.empty());
    // A click focuses the edge.
    f.h.move_to(f.edge());
    f.h.press();
    f.h.release();
    f.h.key(ImGuiKey_RightArrow);
    // One step is 16 px: 300 + 16 = 316. The two left steps below then give 300 and 284, each
    // committed on its own.
    EXPECT_EQ(f.commits, std::vector<float>{316});
    EXPECT_EQ(f.shown(), 316);
    f.h.key(ImGuiKey_LeftArrow);
    f.h.key(ImGuiKey_LeftArrow);
    EXPECT_EQ(f.commits, (std::vector<float>{316, 300, 284}));
    // With a modifier held the arrows are not the edge's.
    f.h.key(ImGuiKey_RightArrow, true);
    EXPECT_EQ(f.commits.size(), 3u);
    // At the maximum nothing grows; the clamped width is committed.
    f.saved = 600;
    // 600 is the maximum in a 1000 px window, so the step to 616 is clamped back. The last commit
    // before this was 284, so finding 600 proves that a commit took place.
    f.h.frame();
    f.h.key(ImGuiKey_RightArrow);
    EXPECT_EQ(f.commits.back(), 600);
    EXPECT_EQ(f.shown(), 600);
    // A width that is not a number steps from 300.
    f.saved = kNan;
    // The NaN is replaced by 300 before the step is added, giving 300 - 16 = 284. Adding to the
    // NaN itself would leave it a NaN for good.
    f.h.frame();
    f.h.key(ImGuiKey_LeftArrow);
    EXPECT_EQ(f.commits.back(), 284);
}

// Clamping is for display only. Writing 600 back would lose the wider choice, which a larger
// window could still show up to 720.
TEST(SidePanel, SavedWidthBeyondTheMaximumIsShownClampedButKept) {
    PanelFixture f;
    f.saved = 900;
    f.h.frame();
    EXPECT_EQ(f.shown(), 600);
    // Extra frames catch a commit that would come late, without any input.
    f.h.frames(3);
    EXPECT_TRUE(f.commits.empty());
    EXPECT_EQ(f.saved, 900);
}

TEST(SidePanel, NarrowWindowFloatsWithShadowAndSameWidth) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        // The theme switch is shared by the whole process, so it is set before the fixture draws
        // and put back to dark after the loop for the tests that follow.
        set_dark_mode(theme->dark);
        // One width on each side of the docking limit, so that the shadow is the difference under
        // test while the 320 px width stays the same.
        for (const float width : {959.0f, 960.0f}) {
            SCOPED_TRACE(width);
            PanelFixture f(width);
            f.saved = 320;
            f.h.frame();
            const bool floats = width < 960;
            EXPECT_EQ(f.regions.side_panel_floats, floats);
            EXPECT_EQ(f.shown(), 320);
            const Rect panel = *f.regions.side_panel;
            bool shadow = false;
            bool panel_fill = false;
            // The shadow is found by its colour alone, whatever shapes paint it, while the panel's
            // fill must match in kind, rect and colour.
            for (const PaintOp& op : f.h.ops()) {
                shadow = shadow || op.color == theme->shadow.color;
                panel_fill = panel_fill || (op.kind == PaintKind::Fill && op.rect == panel &&
                                            op.color == theme->fill_panel);
            }
            EXPECT_TRUE(panel_fill);
            EXPECT_EQ(shadow, floats);
            if (floats) {
                // The panel's rect moved 12 px down and blurred over 48 px: across its right edge and
                // below its bottom the shade falls smoothly from full to nothing, half way at the edge.
                const float full = float(theme->shadow.color.a) / 255.0f;
                // The bottom carries the shadow's 12 px downward shift and the right edge does
                // not, as the shadow isn't moved sideways.
                const float right = panel.x + panel.width, bottom = panel.y + panel.height + 12;
                const float mid_y = panel.y + panel.height / 2;
                // Sampling starts 30 px inside the edge and runs for 60 px, so the edge lies in
                // the middle and the whole 48 px blur is covered with some room at both ends.
                const auto across = testing::alpha_profile(f.h.ops(), theme->shadow.color,
                                                           Point{right - 30, mid_y}, 1, 0, 60);
                EXPECT_EQ(testing::falloff_fault(across, full), "");
                const auto below = testing::alpha_profile(f.h.ops(), theme->shadow.color,
                                                          Point{panel.x + panel.width / 2, bottom - 30}, 0, 1, 60);
                EXPECT_EQ(testing::falloff_fault(below, full), "");
                EXPECT_NEAR(testing::alpha_at(f.h.ops(), theme->shadow.color, Point{right, mid_y}), 0.5f * full,
                            0.01f);
            }
        }
    }
    set_dark_mode(true);
}

// Floating, a click beside the panel (pressed on what it lies over) closes it as the button goes up; a
// press on the panel, on its edge or on a popup in front does not, even when let go beside it, and a
// docked panel stays whatever is clicked beside it.
TEST(SidePanel, FloatingPanelReportsAClickBesideIt) {
    // With a 900 px window the panel covers x from 40 to 340. The point at 342 is past the panel
    // but inside the edge strip, which reaches 343, and the popup covers 600 to 700 by 200 to 300.
    const struct {
        const char* what;
        float window;
        Point at, let_go;
        int button;
        bool popup;
        int dismissals;
    } cases[] = {
        {"editor, primary button", 900, {600, 300}, {600, 300}, 0, false, 1},
        {"editor, secondary button", 900, {600, 300}, {600, 300}, 1, false, 1},
        {"below the panel", 900, {200, 790}, {200, 790}, 0, false, 1},
        {"on the panel", 900, {200, 300}, {200, 300}, 0, false, 0},
        {"on the panel, let go beside it", 900, {200, 300}, {600, 300}, 0, false, 0},
        {"on the edge's outer half", 900, {342, 300}, {342, 300}, 0, false, 0},
        {"on a popup over the editor", 900, {650, 250}, {650, 250}, 0, true, 0},
        {"docked, in the editor", 1000, {600, 300}, {600, 300}, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PanelFixture f(c.window);
        // The popup is first drawn in the frame of the move below, so it is already in place when
        // the button goes down; ImGui finds the hovered window from those it already knows.
        if (c.popup) f.popup = Rect{600, 200, 100, 100};
        f.h.move_to(c.at);
        f.h.press(c.button);
        // Moving while the button is held separates the place of the press from the place of the
        // release, and only the first may decide.
        f.h.move_to(c.let_go);
        EXPECT_EQ(f.dismissals, 0);  // not while the button is held
        f.h.release(c.button);
        EXPECT_EQ(f.dismissals, c.dismissals);
        // Later frames must not report the same click again.
        f.h.frames(2);
        EXPECT_EQ(f.dismissals, c.dismissals);
    }
}

TEST(SidePanel, FloatingPanelTakesThePointerFromWhatLiesBeneath) {
    PanelFixture f(900);
    ASSERT_TRUE(f.regions.side_panel_floats);
    bool beneath_hovered = false;
    // This scene draws an item before the panel, spanning x from 40 to 640, so it lies partly
    // under the panel and partly beside it. The panel's window has to win the pointer although the
    // item asks first.
    f.h.scene([&](Ui& ui) {
        // The editor's item under the panel, drawn in the window beneath.
        beneath_hovered = ui.interact(Rect{40, 40, 600, 500}, ui.id("beneath"), Sense::Click).hovered;
        const app::Rect work{0, 0, f.window_width, ui.max_rect().height};
        f.regions = app::chrome_regions(work, app::side_panel_width(std::nullopt, f.saved, f.window_width));
        (void)show_side_panel(ui.kit(), SidePanelPlace{*f.regions.side_panel, true}, f.saved, f.window_width,
                              {});
    });
    f.h.frame();
    f.h.move_to(Point{100, 200});  // over the panel
    f.h.frame();
    EXPECT_FALSE(beneath_hovered);
    f.h.move_to(Point{500, 200});  // beside it
    f.h.frame();
    EXPECT_TRUE(beneath_hovered);
}

TEST(SidePanel, PopupsStayAboveThePanelDrawnAfterThem) {
    // The docked and floating panels are both tried, since a popup drawn earlier must stay in
    // front of either.
    for (const bool floating : {true, false}) {
        SCOPED_TRACE(floating ? "floating" : "docked");
        const float width = floating ? 900 : 1000;
        PanelFixture f(width);
        bool popup_hovered = false;
        f.h.scene([&](Ui& ui) {
            // A popup opened by something drawn before the panel, over the panel's edge.
            popup_hovered = begin_kit_window("##test-popup", Rect{300, 200, 100, 100}, WindowLayer::Front);
            ImGui::End();
            const app::Rect work{0, 0, f.window_width, ui.max_rect().height};
            f.regions =
                app::chrome_regions(work, app::side_panel_width(std::nullopt, f.saved, f.window_width));
            (void)show_side_panel(ui.kit(), SidePanelPlace{*f.regions.side_panel, floating}, f.saved,
                                  f.window_width, {});
        });
        f.h.frame();
        // The popup spans x from 300 to 400, so it covers the edge at 340 for y between 200 and
        // 300 and leaves the rest of the edge free. The two points differ only in y.
        f.h.move_to(Point{340, 250});  // the edge, under the popup
        f.h.frame();
        EXPECT_TRUE(popup_hovered);
        EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
        f.h.move_to(Point{340, 500});  // the edge, clear of the popup
        EXPECT_FALSE(popup_hovered);
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
    }
}

// Picks the fills of the last frame whose rect equals the given one exactly. An empty result means
// that nothing was filled there.
std::vector<PaintOp> fills_of(const KitHarness& h, const Rect& r) {
    std::vector<PaintOp> out;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill))
        if (op.rect == r) out.push_back(op);
    return out;
}

TEST(SidePanel, HighlightFadesInAndOutWithTipAndCursor) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        set_dark_mode(theme->dark);
        PanelFixture f;
        const Rect& p = *f.regions.side_panel;
        // Computed once as a value, because p refers to the fixture's regions, which each later
        // frame assigns anew.
        const Rect strip = side_panel_highlight_rect(p.x + p.width, p.y, p.y + p.height);
        EXPECT_TRUE(fills_of(f.h, strip).empty());
        f.h.move_to(f.edge());
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
        // Half of the fade-in, which therefore takes 0.15 s. The colour must be neither the full
        // one nor the one scaled to nothing, which rules out a highlight that just switches on.
        f.h.wait(0.075);  // half way
        auto fills = fills_of(f.h, strip);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NE(fills[0].color, theme->primary);
        EXPECT_NE(fills[0].color, scale_color(theme->primary, 0));
        f.h.wait(0.6);  // fully up, and the tip is due
        f.h.frame();
        fills = fills_of(f.h, strip);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, theme->primary);
        EXPECT_EQ(f.h.texts(resize_edge_tip).size(), 1u);
        // Away (and the focus elsewhere): it fades out.
        f.h.move_to(Point{700, 400});
        EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
        // Longer than the fade, so the strip must be gone entirely and not merely faint. The edge
        // was only hovered, never pressed, so no focus keeps it lit.
        f.h.wait(0.2);
        f.h.frame();
        EXPECT_TRUE(fills_of(f.h, strip).empty());
    }
    set_dark_mode(true);
}

TEST(SidePanel, CommittedWidthIsSavedThroughTheSidePanelResult) {
    PanelFixture f;
    f.drag_by(37);
    f.h.release();
    // Stops the test if there was no commit, as the last element is read below.
    ASSERT_EQ(f.commits, std::vector<float>{337});

    const app::testing::TempDir dir;
    app::Store store;
    // Points the store at a temporary folder, so that the settings file is written there and not
    // into the user's own configuration.
    store.folders.config = dir.path();
    app::WorkbenchState state;
    app::UiState ui_state;
    app::MemorySecretStore secrets;
    app::ActionContext ctx{state, ui_state, store, secrets};
    app::SidePanelResult result;
    result.width = f.commits.back();
    app::apply_side_panel_result(ctx, result);
    // Checked twice: the settings in memory, then the file read back from disk, since updating
    // just one of them would lose the width at the next start or show the old one until then.
    EXPECT_EQ(store.settings.sidebar_width, 337);
    EXPECT_EQ(app::load_settings_file(dir.path() / "settings.json").value().sidebar_width, 337);
}

// ImGui takes a window size of 0 as a request to fit the content, so an empty place needs special
// care. The body must still run and get at least 1 px each way.
TEST(SidePanel, TinyPlacesStillMakeAWindow) {
    KitHarness h(Size{200, 100});
    bool ran = false;
    h.scene([&](Ui& ui) {
        (void)show_side_panel(ui.kit(), SidePanelPlace{Rect{40, 40, 0, 0}, true}, 300, 200, [&](Ui& body) {
            ran = true;
            EXPECT_GE(body.max_rect().width, 1);
            EXPECT_GE(body.max_rect().height, 1);
        });
    });
    h.frame();
    h.frame();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace korvel::ui
