// The side panel's frame with a stand-in body, among the window's regions: docked beside the editor
// area in a wide window, floating over it with its shadow in a narrow one. The pointer rests on the
// resize edge, which shows its highlight and tip.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/chrome/regions.hpp"
#include "model/workbench/window_geometry.hpp"
#include "ui/chrome/activity_bar.hpp"
#include "ui/chrome/regions.hpp"
#include "ui/chrome/side_panel.hpp"
#include "ui/kit/fonts.hpp"

namespace korvel::gallery {
namespace {

constexpr float kSavedWidth = 300;

void draw_lines(ui::Painter& p, const ui::Rect& r, ui::Color32 heading, ui::Color32 text, const char* title,
                int rows) {
    p.text(ui::Point{r.x + 12, r.y + 10}, ui::font(ui::text_style::small_semibold),
           ui::text_style::small_semibold.size, heading, title);
    for (int i = 0; i < rows; ++i) {
        const std::string line = "Item " + std::to_string(i + 1);
        p.text(ui::Point{r.x + 24, r.y + 36 + 24 * float(i)}, ui::font(ui::text_style::body),
               ui::text_style::body.size, text, line);
    }
}

}  // namespace

// The edge of a docked or floating panel of the saved width, half way down.
const ui::Point kSidePanelPagePointer{app::activity_bar_width + kSavedWidth, 300};

void draw_side_panel_page(ui::Ui& ui) {
    const ui::Rect area = ui.max_rect();
    const ui::ThemeColors& t = ui.theme();
    const app::ChromeRegions regions = app::chrome_regions(
        area, app::side_panel_width(ui::side_panel_live_width(ui.kit()), kSavedWidth, area.width));
    ui::draw_chrome_regions(ui.painter(), area, regions, {});
    {
        ui::Ui bar = ui.child(regions.activity_bar, ui::Flow::TopDown, 1);
        std::vector<app::AppAction> ignored;
        ui::show_activity_bar(bar, true, app::ExplorerPanel::Explorer, ignored);
    }
    // The editor's content, so that the floating panel's shadow has something to fall on.
    // Floating, the panel covers the editor's left part: the content starts under its right side.
    ui::Rect content = regions.editor;
    if (regions.side_panel_floats) content.x = regions.side_panel->x + regions.side_panel->width - 16;
    draw_lines(ui.painter(), content, t.text_muted, t.text, "editor area", 14);
    (void)ui::show_side_panel(ui.kit(), ui::SidePanelPlace{*regions.side_panel, regions.side_panel_floats},
                              kSavedWidth, area.width, [](ui::Ui& body) {
                                  const ui::ThemeColors& bt = body.theme();
                                  draw_lines(body.painter(), body.max_rect(), bt.text_muted, bt.text,
                                             "EXPLORER", 8);
                              });
}

}  // namespace korvel::gallery
