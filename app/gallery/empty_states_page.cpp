// Empty states in four panes: the centred column with and without its icon (180 px tall and less), and
// the measured hint with and without room for its icon.
#include "gallery/gallery.hpp"
#include "ui/kit/empty_state.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/painter.hpp"

namespace korvel::gallery {

// Draws the centred empty state and the measured hint twice each, once in a taller pane and once
// in a shorter one. The views choose by the room they get whether the icon is shown, so the pane
// sizes are what this page tests.
void draw_empty_states_page(ui::Ui& page) {
    const ui::ThemeColors& t = page.theme();
    // The top row is 240 tall. Below it, the empty state gets 150, under its 180 limit for the
    // icon, and the hint gets 110.
    const ui::Rect panes[] = {
        {20, 20, 360, 240}, {400, 20, 360, 240}, {20, 280, 360, 150}, {400, 280, 360, 110}};
    for (const ui::Rect& r : panes) page.painter().stroke(r, t.fill_subtle);
    // Raised before each use, so the four panes get the distinct salts 2 to 5.
    std::uint64_t salt = 1;
    {
        ui::Ui pane = page.child(panes[0], ui::Flow::TopDown, ++salt, true);
        ui::show_empty_state(pane, ui::icon::arrow_left_right, "No frames yet",
                             "Frames appear here as the scheduler polls.");
    }
    {
        ui::Ui pane = page.child(panes[1], ui::Flow::TopDown, ++salt, true);
        ui::show_empty_hint(pane, ui::icon::file_braces, "Fix the JSON on disk",
                            "The map opens here once it parses; the folder is re-read when you come back.");
    }
    {
        ui::Ui pane = page.child(panes[2], ui::Flow::TopDown, ++salt, true);
        ui::show_empty_state(pane, ui::icon::radar, "No scan yet",
                             "Start probes every unit ID in the range with one read; a reply or an exception "
                             "means a device is there. Polling of this line pauses while it runs.");
    }
    {
        ui::Ui pane = page.child(panes[3], ui::Flow::TopDown, ++salt, true);
        ui::show_empty_hint(pane, ui::icon::unplug, "Simulator not available",
                            "This connection has no simulator in the engine.");
    }
}

}  // namespace korvel::gallery
