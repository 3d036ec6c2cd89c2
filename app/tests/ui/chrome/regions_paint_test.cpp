/*
 * Draws the window's fixed regions into a recording backend and compares what was painted with
 * exact expected values, in the dark and the light theme. Each test derives the regions from a
 * work area and a side panel width, passes them to draw_chrome_regions, then reads the recorded
 * operations back by kind or by text. Fills are compared as one complete ordered list, so an
 * extra, missing or reordered rectangle fails. The theme is shared state set before each test, so
 * the expected colours must come from the same parameter.
 */
#include <gtest/gtest.h>

#include "model/chrome/regions.hpp"
#include "ui/chrome/regions.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/gui_fixture.hpp"
#include "ui/support/paint_records.hpp"

namespace korvel::ui {
namespace {

using testing::HeadlessGui;

struct Fill {
    Rect rect;
    Color32 color;
    float opacity;
};

// Compares by position, so the paint order is part of the expectation: a line listed after its bar
// must also be painted after it. A wrong count ends only this helper, before any indexing; the
// calling test goes on.
void expect_fills(const RecordingBackend& rec, const std::vector<Fill>& want) {
    const std::vector<PaintOp> fills = testing::recorded(rec, PaintKind::Fill);
    ASSERT_EQ(fills.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(fills[i].rect, want[i].rect) << i;
        EXPECT_EQ(fills[i].color, want[i].color) << i;
        EXPECT_FLOAT_EQ(fills[i].opacity, want[i].opacity) << i;
        EXPECT_EQ(fills[i].radius, 0) << i;
    }
}

class RegionsPaint : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { set_dark_mode(GetParam()); }
    // Goes back to dark whatever the parameter was, so the light run does not leak its theme into
    // tests that run later in the same process.
    void TearDown() override { set_dark_mode(true); }
    HeadlessGui gui_;
};

TEST_P(RegionsPaint, DockedSidePanel) {
    const ThemeColors& t = GetParam() ? dark_theme : light_theme;
    // The bars take 40 px at the top and 26 at the bottom, so the status bar starts at 800 - 26 =
    // 774 and the activity bar is 774 - 40 = 734 high.
    const Rect work{0, 0, 1200, 800};
    RecordingBackend rec;
    Painter p(rec);
    draw_chrome_regions(p, work, app::chrome_regions(work, 300.0f), {});
    expect_fills(rec, {
                          {work, t.fill_base, 1},
                          {{0, 0, 1200, 40}, t.fill_panel, 1},  // toolbar and its lower line
                          {{0, 39, 1200, 1}, t.fill_chrome, 1},
                          {{0, 774, 1200, 26}, t.fill_panel, 1},  // status bar and its upper line
                          {{0, 774, 1200, 1}, t.fill_chrome, 1},
                          {{0, 40, 40, 734}, t.fill_panel, 1},   // activity bar and its right line
                          {{39, 40, 1, 734}, t.fill_chrome, 1},  // the side panel draws its own frame
                      });
    EXPECT_TRUE(testing::recorded(rec, PaintKind::Text).empty());
}

TEST_P(RegionsPaint, FloatingSidePanelLeftToItsFrameAndCrumbs) {
    const ThemeColors& t = GetParam() ? dark_theme : light_theme;
    const Rect work{0, 0, 900, 600};
    const app::ChromeRegions regions = app::chrome_regions(work, 280.0f);
    // The rest of the test is about a floating panel, so it stops here if this work area and width
    // would dock it instead.
    ASSERT_TRUE(regions.side_panel_floats);
    std::vector<app::StatusCrumb> crumbs(2);
    crumbs[0].text = "Plant A";
    crumbs[0].emphasised = true;
    crumbs[1].separator = 1;
    crumbs[1].text = "unit 1";
    // Narrow on purpose: the limit shows up below as the 20 px width of this crumb's clip, while
    // the first crumb, which sets none, gets 960.
    crumbs[1].max_width = 20;
    RecordingBackend rec;
    Painter p(rec);
    draw_chrome_regions(p, work, regions, crumbs);
    expect_fills(rec, {
                          {work, t.fill_base, 1},
                          {{0, 0, 900, 40}, t.fill_panel, 1},
                          {{0, 39, 900, 1}, t.fill_chrome, 1},
                          {{0, 574, 900, 26}, t.fill_panel, 1},
                          {{0, 574, 900, 1}, t.fill_chrome, 1},
                          {{0, 40, 40, 534}, t.fill_panel, 1},
                          {{39, 40, 1, 534}, t.fill_chrome, 1},
                      });
    // The crumbs: the first in `text`, a faint separator, the next muted and clipped to its width.
    const float ty = 581;
    ImFont* f = font(Family::Proportional, 12);
    const std::vector<PaintOp> first = testing::texts(rec, "Plant A");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].a, (Point{12, ty}));
    EXPECT_EQ(first[0].color, t.text);
    EXPECT_EQ(first[0].font, f);
    EXPECT_EQ(first[0].font_size, 12);
    EXPECT_EQ(first[0].clip, (Rect{12, ty, 960, 16}));
    const std::vector<PaintOp> slash = testing::texts(rec, "/");
    ASSERT_EQ(slash.size(), 1u);
    // Positions chain from measured widths, with 8 px on both sides of the slash, so the checks
    // hold for whatever width the font gives.
    EXPECT_FLOAT_EQ(slash[0].a.x, 12 + first[0].rect.width + 8);
    EXPECT_EQ(slash[0].color, t.text_faint);
    // The separator is drawn under the base clip, which shows that the first crumb's clip was
    // popped before it.
    EXPECT_EQ(slash[0].clip, rec.base_clip());
    const std::vector<PaintOp> second = testing::texts(rec, "unit 1");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(second[0].a.x, slash[0].a.x + slash[0].rect.width + 8);
    EXPECT_EQ(second[0].color, t.text_muted);
    EXPECT_EQ(second[0].clip, (Rect{second[0].a.x, ty, 20, 16}));
    EXPECT_EQ(rec.clip_depth, 0);
}

// The generator replaces the numeric suffix of the test names with Dark or Light; the names must
// be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Themes, RegionsPaint, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace korvel::ui
