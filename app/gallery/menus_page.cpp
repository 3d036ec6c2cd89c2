// An open menu with every kind of row, the pointer on one of them, and a select box with its list
// open over it.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/popup.hpp"

namespace korvel::gallery {

// Where the menus page's pointer rests: on the menu's "Rename" row.
const ui::Point kMenusPagePointer{90, 125};

void draw_menus_page(ui::Ui& page) {
    ui::Ui left = page.child(ui::Rect{20, 20, 300, 380}, ui::Flow::TopDown, 1);
    const ui::WidgetId menu = left.id("menu");
    const ui::Response more =
        ui::show_button(left, ui::ButtonSpec{.label = "More",
                                             .icon = std::string(ui::icon::chevron_down),
                                             .kind = ui::ButtonKind::Ghost});
    ui::open_popup(left.kit(), menu);
    ui::show_popup(
        left, menu, ui::anchored_popup(more.rect, ui::Side::Below, ui::Side::Above, 4), [](ui::Ui& m) {
            ui::menu_heading(m, "Connection");
            ui::menu_item(
                m, {.icon = std::string(ui::icon::copy), .label = "Copy address", .shortcut = "Ctrl C"});
            ui::menu_item(m, {.icon = std::string(ui::icon::pencil), .label = "Rename", .shortcut = "F2"});
            ui::menu_item(m, {.icon = std::string(ui::icon::x), .label = "Close others", .enabled = false});
            ui::menu_separator(m);
            ui::menu_item(m, {.label = "Show raw frames", .checked = true});
            ui::menu_item(m, {.label = "Follow the newest", .checked = false});
            ui::menu_separator(m);
            ui::menu_item(m, {.icon = std::string(ui::icon::trash_2),
                              .label = "Delete connection\xE2\x80\xA6",
                              .danger = true});
        });

    // The select box's list, opened as a click on the box would open it.
    static const std::vector<std::string> intervals{"100 ms", "250 ms", "500 ms", "1 s", "2 s", "5 s"};
    std::size_t index = 3;
    const ui::Rect right{400, 120, 260, 200};
    {
        ui::Ui probe = page.child(right, ui::Flow::TopDown, 2);
        ui::open_popup(page.kit(), ui::select_list_id(probe, probe.auto_id()));
    }
    ui::Ui column = page.child(right, ui::Flow::TopDown, 2);
    ui::select_box(column, "every", intervals, index, 180);
}

}  // namespace korvel::gallery
