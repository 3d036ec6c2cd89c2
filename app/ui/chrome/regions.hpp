#pragma once
// The window's fixed regions drawn as plain panels: the background, the toolbar, the status bar with
// its crumbs and the activity bar. The side panel draws its own frame (ui/chrome/side_panel.hpp).
#include <vector>

#include "model/chrome/regions.hpp"
#include "model/chrome/status_crumbs.hpp"

namespace korvel::ui {

class Painter;

void draw_chrome_regions(Painter& painter, const app::Rect& work, const app::ChromeRegions& regions,
                         const std::vector<app::StatusCrumb>& crumbs);

}  // namespace korvel::ui
