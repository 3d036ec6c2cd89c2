#pragma once
// The areas a tab's tables are laid out in at the window sizes people use, and the check that a table's
// answer columns lie whole in view there, read back from what a frame drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrome/regions.hpp"
#include "model/saved/settings.hpp"
#include "model/workbench/window_geometry.hpp"
#include "ui/kit/grid_cells.hpp"
#include "ui/support/kit_harness.hpp"

namespace korvel::ui::testing {

struct TabArea {
    const char* what;
    Rect rect;  // where the tab's body is drawn
};

// The editor area beside the activity bar and the side panel at its default width, in a window of
// `window` (the tab strip's height is left to the tab: only the width matters here).
inline Rect editor_beside_side_panel(Size window) {
    const Rect work{0, 0, window.width, window.height};
    const float side = app::side_panel_width(std::nullopt, app::Settings{}.sidebar_width,
                                             window.width - app::activity_bar_width);
    const app::ChromeRegions regions = app::chrome_regions(work, side);
    return regions.editor;
}

// At 1440 × 900 and 1280 × 800 with the side panel open, and one of two panes side by side in a
// 1280 × 800 window with the side panel closed.
inline std::array<TabArea, 3> tab_areas() {
    const Rect wide = editor_beside_side_panel(Size{1440, 900});
    const Rect usual = editor_beside_side_panel(Size{1280, 800});
    const Rect pane{usual.x, usual.y, 620, usual.height};
    return {{{"1440 x 900", wide}, {"1280 x 800", usual}, {"a 620 px pane", pane}}};
}

// A table header's text `title`, drawn whole (not cut short) and inside the header band's clip, which is
// the table's visible width.
inline void expect_header_in_view(const FrameDriver& h, std::string_view title) {
    bool drawn = false;
    for (const PaintOp& op : h.texts(title)) {
        if (op.clip.height > grid_metrics::kHeaderHeight + 0.5f) continue;  // not a table header
        drawn = true;
        EXPECT_GE(op.rect.x, op.clip.x) << '"' << title << '"';
        EXPECT_LE(op.rect.x + op.rect.width, op.clip.x + op.clip.width + 0.5f)
            << '"' << title << "\" ends at " << op.rect.x + op.rect.width
            << ", the table's visible edge is at " << op.clip.x + op.clip.width;
    }
    EXPECT_TRUE(drawn) << "no table header \"" << title << "\" drawn whole";
}

// A tab drawn by `draw` in `area`, in a harness of its own, for two frames: the headers `titles` lie in
// view, and `more` checks what else it wants of the frame.
inline void expect_headers_in_area(const TabArea& area, std::initializer_list<std::string_view> titles,
                                   const std::function<void(Ui&)>& draw,
                                   const std::function<void(const KitHarness&)>& more = {}) {
    SCOPED_TRACE(area.what);
    KitHarness h;
    h.scene([&](Ui& ui) {
        Ui tab = ui.child(area.rect, Flow::TopDown, 1);
        draw(tab);
    });
    h.frames(2);
    for (std::string_view title : titles) expect_header_in_view(h, title);
    if (more) more(h);
}

// A text drawn whole inside its clip and inside `area`'s width (a column head that is no grid's).
inline void expect_text_in_view(const FrameDriver& h, std::string_view text, const Rect& area) {
    const std::vector<PaintOp> drawn = h.texts(text);
    ASSERT_FALSE(drawn.empty()) << "no text \"" << text << '"';
    for (const PaintOp& op : drawn) {
        const float left = std::max(op.clip.x, area.x);
        const float right = std::min(op.clip.x + op.clip.width, area.x + area.width);
        EXPECT_GE(op.rect.x, left) << '"' << text << '"';
        EXPECT_LE(op.rect.x + op.rect.width, right + 0.5f)
            << '"' << text << "\" ends at " << op.rect.x + op.rect.width << " of " << right;
    }
}

// An item (a button in a row) whose rect lies whole inside `area`'s width.
inline void expect_item_in_view(const FrameDriver& h, std::string_view label, const Rect& area) {
    const ItemRecord& it = h.require(label);
    EXPECT_GE(it.rect.x, area.x) << '"' << label << '"';
    EXPECT_LE(it.rect.x + it.rect.width, area.x + area.width + 0.5f)
        << '"' << label << "\" ends at " << it.rect.x + it.rect.width << " of " << area.x + area.width;
}

}  // namespace korvel::ui::testing
