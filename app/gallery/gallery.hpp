#pragma once
// The gallery's pages: each draws a set of the widget kit's elements into a window of its own size.
// A page is one entry in gallery_pages().
#include <span>
#include <string_view>

#include "ui/kit/painter.hpp"
#include "ui/kit/services.hpp"

namespace korvel::gallery {

struct Size {
    float width = 0, height = 0;
};

struct GalleryPage {
    std::string_view name;  // the screenshots are <name>-dark.png and <name>-light.png
    Size size;              // of the window the page is drawn in, in points
    void (*draw)(ui::Painter&, const ui::Rect&);
};

std::span<const GalleryPage> gallery_pages();

// The window shell of the gallery: it draws a fixed number of frames, so redraw requests are dropped.
ui::ShellServices& gallery_shell();

void draw_painter_page(ui::Painter& p, const ui::Rect& area);
void draw_text_page(ui::Painter& p, const ui::Rect& area);
void draw_toast_page(ui::Painter& p, const ui::Rect& area);
void draw_regions_page(ui::Painter& p, const ui::Rect& area);

}  // namespace korvel::gallery
