// The activity bar in three states side by side: the side panel hidden (the pointer rests on Register
// maps, showing its hover and tip), Explorer shown, and Problems shown.
#include <vector>

#include "gallery/gallery.hpp"
#include "model/actions/actions.hpp"
#include "ui/chrome/activity_bar.hpp"

namespace korvel::gallery {

// Over the Register maps item of the first bar.
const ui::Point kActivityBarPagePointer{20, 55};

void draw_activity_bar_page(ui::Ui& ui) {
    const ui::Rect area = ui.max_rect();
    ui.painter().fill(area, ui.theme().fill_base);
    struct Bar {
        bool open;
        app::ExplorerPanel shown;
    };
    const Bar bars[] = {{false, app::ExplorerPanel::Explorer},
                        {true, app::ExplorerPanel::Explorer},
                        {true, app::ExplorerPanel::Problems}};
    std::vector<app::AppAction> ignored;
    float x = area.x;
    int salt = 1;
    for (const Bar& b : bars) {
        ui::Ui strip = ui.child(ui::Rect{x, area.y, 40, area.height}, ui::Flow::TopDown, salt++);
        ui::show_activity_bar(strip, b.open, b.shown, ignored);
        x += 200;
    }
}

}  // namespace korvel::gallery
