// A hover tip with its key hint, shown under a button the pointer rests on, and status lines: busy
// with its spinner, and done with an icon.
#include <string>

#include "gallery/gallery.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/lucide_icons.hpp"

namespace korvel::gallery {

// Where the tips page's pointer rests: on the button with the tip.
const ui::Point kTipsPagePointer{60, 34};

void draw_tips_page(ui::Ui& page) {
    ui::Ui ui = page.child(ui::Rect{20, 20, page.max_rect().width - 40, page.max_rect().height - 40},
                           ui::Flow::TopDown, 1);
    ui.set_spacing(8, 16);
    const ui::Response r = ui::show_button(
        ui, ui::ButtonSpec{.label = "Toggle side panel", .icon = std::string(ui::icon::search)});
    ui::show_hover_tip(r, "Show or hide the side panel with the connections and maps", ui::tip_default,
                       "Ctrl B");
    ui.add_space(70);

    ui::TextJob busy;
    busy.sections.push_back(
        ui::text_section("Writing 4 registers to unit 17…", ui::text_style::note, ui.theme().text_muted));
    ui::Ui line1 = ui.child(ui.allocate_rect({ui.available_width(), 20}), ui::Flow::LeftToRight, 2);
    ui::status_line(line1, std::nullopt, true, busy);

    ui::TextJob done;
    done.sections.push_back(
        ui::text_section("Written and read back: 4 registers match", ui::text_style::note, ui.theme().text));
    ui::Ui line2 = ui.child(ui.allocate_rect({ui.available_width(), 20}), ui::Flow::LeftToRight, 3);
    ui::status_line(line2, ui::StatusIcon{std::string(ui::icon::circle_check), ui.theme().success}, false,
                    done);
}

}  // namespace korvel::gallery
