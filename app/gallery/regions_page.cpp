// The window's fixed regions with status-bar crumbs: docked side panel on a wide window, floating on a
// narrow one.
#include <limits>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/chrome/regions.hpp"
#include "model/chrome/status_crumbs.hpp"
#include "model/workbench/window_geometry.hpp"
#include "ui/chrome/regions.hpp"

namespace korvel::gallery {

void draw_regions_page(ui::Ui& ui) {
    const ui::Rect area = ui.max_rect();
    // The side panel's width when nothing was saved or dragged.
    const float side =
        app::side_panel_width(std::nullopt, std::numeric_limits<float>::quiet_NaN(), area.width);
    const std::vector<app::StatusCrumb> crumbs = {
        {0, 960, "Line 3 PLC", true},
        {1, 960, "Unit 17", false},
        {1, 140, "Holding registers 40001 to 40012 of the cold room", false},
    };
    ui::draw_chrome_regions(ui.painter(), area, app::chrome_regions(area, side), crumbs);
}

}  // namespace korvel::gallery
